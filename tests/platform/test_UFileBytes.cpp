// A whole file's bytes: read whole, also for files that report no size (as /proc
// files and pipes do), kept when the file is cut afterwards, and refused with the file named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/UFileBytes.h"

TEST(UFileBytes, ReadsWholeFilesAndNamesTheOnesItCannot)
{
    const std::string dir = ::testing::TempDir();
    const std::string full = dir + "sl2_filebytes_full.bin", empty = dir + "sl2_filebytes_empty.bin";
    std::string content(70000, '\0'); // more than one read buffer and one page
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream(full, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    std::ofstream(empty, std::ios::binary).flush();

    EXPECT_EQ(TFileBytes::Open(full)->View(), content);
    {
        // Another program cutting the file while it is read must not take the
        // bytes away (a mapping would fault on them).
        const auto held = TFileBytes::Open(full);
        std::ofstream(full, std::ios::binary | std::ios::trunc).flush();
        EXPECT_EQ(held->View(), content);
        std::ofstream(full, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    EXPECT_TRUE(TFileBytes::Open(empty)->View().empty());
    // A size of 0 on a file that has bytes: read to its end.
    const auto status = TFileBytes::Open("/proc/self/status");
    EXPECT_EQ(status->View().substr(0, 5), "Name:");

    {
        // A pipe reports no size and fills the first buffer several times over:
        // every byte past each full buffer is kept, in order.
        const std::string fifo = dir + "sl2_filebytes_fifo";
        std::remove(fifo.c_str());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string piped = content + content + content.substr(0, 1234);
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary).write(piped.data(), std::streamsize(piped.size())); });
        const auto bytes = TFileBytes::Open(fifo);
        writer.join();
        EXPECT_EQ(bytes->View(), piped);
        std::remove(fifo.c_str());
    }

    struct TCase {
        std::string Path;
        std::string Message;
    };
    const TCase refused[] = {
        {dir + "sl2_filebytes_missing.bin", "Can not open file \"" + dir + "sl2_filebytes_missing.bin\""},
        {dir, "Can not read file \"" + dir + "\""},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.Path);
        try {
            TFileBytes::Open(c.Path);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
    std::remove(full.c_str());
    std::remove(empty.c_str());
}
