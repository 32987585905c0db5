// The compound-file reader on hand-built containers: what it reads, and how it
// refuses hostile structures (each case small, each refusal a clear message).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/UCompoundFile.h"
#include "support/CfbBuilder.h"

namespace {

using namespace cfbtest;

std::string Filled(size_t n, char c)
{
    return std::string(n, c);
}

// Root with "Workbook" (left: "Sub" storage holding "Inner") as a small tree.
std::vector<TDir> SampleDirs()
{
    return {
        {"Root Entry", 5, kNone, kNone, 1, ""},
        {"Workbook", 2, 2, kNone, kNone, Filled(5000, 'w')},
        {"Sub", 1, kNone, kNone, 3, ""},
        {"Inner", 2, kNone, kNone, kNone, Filled(4200, 'i')},
    };
}

std::string OpenError(const std::string& bytes)
{
    TCompoundFile cf;
    try {
        cf.OpenMemory(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string ReadError(const std::string& bytes, const std::string& path)
{
    TCompoundFile cf;
    try {
        cf.OpenMemory(bytes.data(), bytes.size());
        cf.ReadStream(cf.FindPath(path));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(UCompoundFile, ReadsStreamsStoragesAndNamesCaseInsensitively)
{
    TBuilt f = Build(SampleDirs());
    TCompoundFile cf;
    cf.OpenMemory(f.Bytes.data(), f.Bytes.size());
    EXPECT_EQ(cf.SectorSize(), 512u);
    ASSERT_EQ(cf.Children(TCompoundFile::Root).size(), 2u);
    for (const char* name : {"Workbook", "WORKBOOK", "workbook", "wOrKbOoK"})
        EXPECT_EQ(cf.Find(TCompoundFile::Root, name), 1) << name;
    EXPECT_EQ(cf.Find(TCompoundFile::Root, "Book"), -1);
    EXPECT_EQ(cf.ReadStream(1), Filled(5000, 'w'));
    int32_t sub = cf.Find(TCompoundFile::Root, "sub");
    ASSERT_EQ(sub, 2);
    EXPECT_EQ(cf.Entry(sub).Type, TCompoundFile::etStorage);
    EXPECT_EQ(cf.FindPath("SUB/inner"), 3);
    EXPECT_EQ(cf.EntryPath(3), "Sub/Inner");
    EXPECT_EQ(cf.ReadStream(cf.FindPath("Sub/Inner")), Filled(4200, 'i'));
    EXPECT_THROW(cf.ReadStream(sub), std::runtime_error); // a storage has no bytes
    EXPECT_EQ(TCompoundFile::UpperUnit(u'\u00e9'), u'\u00c9');
    EXPECT_EQ(TCompoundFile::UpperUnit(u'\u0431'), u'\u0411');
}

// Each hostile structure is refused at open or at read with a message naming it.
TEST(UCompoundFile, RefusesHostileStructures)
{
    struct TCase {
        const char* Name;
        std::function<void(std::string&)> Damage;
        const char* Expect; // substring of the message
        bool AtRead;        // refused when the Workbook stream is read
    };
    const size_t fat = 512; // FAT entry i at fat + 4 * i
    const size_t dir = 1024;
    std::vector<TCase> cases = {
        {"short header", [](std::string& b) { b.resize(300); }, "header is shorter than 512 bytes", false},
        {"no signature", [](std::string& b) { b[0] = 'X'; }, "signature is missing", false},
        {"byte order", [](std::string& b) { Put16(b, 28, 0xFEFF); }, "byte-order mark", false},
        {"sector size", [](std::string& b) { Put16(b, 30, 20); }, "neither 512 nor 4096", false},
        {"FAT sector beyond the file", [](std::string& b) { Put32(b, 76, 5000); }, "FAT sector 5000 lies beyond", false},
        {"directory start out of range", [](std::string& b) { Put32(b, 48, 4000); }, "directory chain refers to sector 4000",
         false},
        {"directory chain cycle", [&](std::string& b) { Put32(b, fat + 4, 1); }, "directory chain runs in a cycle", false},
        {"root missing", [&](std::string& b) { b[dir + 66] = 2; }, "not the root storage", false},
        {"directory loop", [&](std::string& b) { Put32(b, dir + 128 + 72, 1); }, "reached twice", false},
        {"stream chain cycle", [&](std::string& b) { Put32(b, fat + 4 * 3, 2); }, "runs in a cycle at sector 2", true},
        {"stream chain out of range", [&](std::string& b) { Put32(b, fat + 4 * 2, 90); }, "refers to sector 90", true},
        {"stream chain too short", [&](std::string& b) { Put32(b, fat + 4 * 3, kEnd); }, "ends after 2 of 10 sectors",
         true},
        {"stream longer than the file", [&](std::string& b) { Put32(b, dir + 128 + 120, 0xFFFFFF00u); },
         "more than the file holds", true},
        {"DIFAT cycle",
         [&](std::string& b) {
             for (int i = 0; i < 109; ++i)
                 Put32(b, 76 + 4 * static_cast<size_t>(i), 0);
             // The DIFAT chain starts at stream sector 2, whose last word points to itself.
             Put32(b, 68, 2);
             Put32(b, 72, 3);
             Put32(b, 3 * 512 + 508, 2);
         },
         "DIFAT chain runs in a cycle", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBuilt f = Build(SampleDirs());
        c.Damage(f.Bytes);
        std::string err = c.AtRead ? ReadError(f.Bytes, "Workbook") : OpenError(f.Bytes);
        EXPECT_NE(err.find(c.Expect), std::string::npos) << err;
        EXPECT_EQ(err.rfind("Damaged compound file: ", 0), 0u) << err;
    }
}

// Storages nested deeper than the reader allows are refused; a cut last sector only
// shortens what it holds.
TEST(UCompoundFile, DeepNestingAndCutFiles)
{
    std::vector<TDir> dirs = {{"Root Entry", 5, kNone, kNone, 1, ""}};
    for (uint32_t i = 1; i <= 70; ++i)
        dirs.push_back({"S" + std::to_string(i), 1, kNone, kNone, i < 70 ? i + 1 : kNone, ""});
    TBuilt deep = Build(dirs);
    EXPECT_NE(OpenError(deep.Bytes).find("nest deeper than 64"), std::string::npos);

    TBuilt f = Build(SampleDirs());
    // Every cut of the file ends in a clean open, or a clean refusal, and never in
    // bytes beyond the cut.
    for (size_t cut = 0; cut <= f.Bytes.size(); cut += 97) {
        std::string part = f.Bytes.substr(0, cut);
        TCompoundFile cf;
        try {
            cf.OpenMemory(part.data(), part.size());
            int32_t k = cf.FindPath("Workbook");
            if (k >= 0) // a cut directory may have lost the entry
                EXPECT_EQ(cf.ReadStream(k), Filled(5000, 'w'));
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Damaged compound file: ", 0), 0u) << e.what();
        }
    }
}

TEST(UCompoundFile, OpensFilesOfBothSectorSizesAndTheMiniStream)
{
    struct TCase {
        const char* File;
        uint32_t SectorSize;
        const char* Stream;
        size_t Size;
    };
    const TCase cases[] = {
        {"cfb_sector4096.xls", 4096, "Workbook", 0},
        {"cfb_sector4096.xls", 4096, "Small", 11},
        {"cfb_ministream.xls", 512, "Workbook", 0},
        {"cfb_upper_workbook.xls", 512, "workbook", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + c.Stream);
        std::string path = std::string(SL2_TEST_DATA_DIR) + "/xls/" + c.File;
        ASSERT_TRUE(TCompoundFile::IsCompoundFile(path));
        TCompoundFile cf;
        cf.OpenFile(path);
        EXPECT_EQ(cf.SectorSize(), c.SectorSize);
        int32_t k = cf.Find(TCompoundFile::Root, c.Stream);
        ASSERT_GE(k, 0);
        std::string bytes = cf.ReadStream(k);
        EXPECT_EQ(bytes.size(), cf.Entry(k).Size);
        if (c.Size)
            EXPECT_EQ(bytes.size(), c.Size);
    }
    EXPECT_FALSE(TCompoundFile::IsCompoundFile(std::string(SL2_TEST_DATA_DIR) + "/xls/plain_biff2.xls"));
}

// A stream whose sectors follow one another is read where it lies; any other
// layout comes as its runs of sectors, or is left to ReadStream; all give the
// same bytes, and a cut or damaged chain is refused the same way.
TEST(UCompoundFile, ReadsContiguousStreamsInPlace)
{
    std::string data(5000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 23);
    const std::vector<TDir> dirs = {{"Root Entry", 5, kNone, kNone, 1, ""}, {"Workbook", 2, kNone, kNone, kNone, data}};
    const TBuilt plain = Build(dirs);
    const uint32_t s0 = plain.StreamStart[1]; // 10 sectors s0 .. s0+9
    // FAT entry of sector s: 512 + 4 * s.
    auto fatAt = [](uint32_t s) { return 512 + 4 * static_cast<size_t>(s); };
    std::string swapped = plain.Bytes; // s0 -> s0+2 -> s0+1 -> s0+3: the same sectors out of order
    Put32(swapped, fatAt(s0), s0 + 2);
    Put32(swapped, fatAt(s0 + 2), s0 + 1);
    Put32(swapped, fatAt(s0 + 1), s0 + 3);
    std::string swappedData = data;
    swappedData.replace(512, 512, data.substr(1024, 512));
    swappedData.replace(1024, 512, data.substr(512, 512));
    std::string looped = plain.Bytes; // the chain returns to its start
    Put32(looped, fatAt(s0 + 4), s0);
    const std::string cut = plain.Bytes.substr(0, plain.Bytes.size() - 512 - 200); // last sector gone, one cut short

    struct TCase {
        const char* Name;
        const std::string* Bytes;
        bool InPlace;
        size_t Pieces; // runs of sectors that follow one another
        std::string Expected; // the stream, or the start of the error
    };
    const TCase cases[] = {
        {"contiguous", &plain.Bytes, true, 1, data},
        {"out of order", &swapped, false, 4, swappedData},
        {"cycle", &looped, false, 0, "Damaged compound file: "},
        {"cut", &cut, false, 0, "Damaged compound file: "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCompoundFile cf;
        cf.OpenMemory(c.Bytes->data(), c.Bytes->size());
        const int32_t k = cf.FindPath("Workbook");
        ASSERT_GE(k, 0);
        std::vector<std::string_view> pieces;
        std::string read, viewError, readError;
        bool inPlace = false;
        try {
            inPlace = cf.StreamPieces(k, pieces) && pieces.size() == 1;
        } catch (const std::runtime_error& e) {
            viewError = e.what();
        }
        try {
            read = cf.ReadStream(k);
        } catch (const std::runtime_error& e) {
            readError = e.what();
        }
        EXPECT_EQ(viewError, readError);
        EXPECT_EQ(inPlace, c.InPlace);
        if (!readError.empty()) {
            EXPECT_EQ(readError.rfind(c.Expected, 0), 0u) << readError;
            continue;
        }
        EXPECT_EQ(read, c.Expected);
        EXPECT_EQ(pieces.size(), c.Pieces);
        std::string joined;
        for (std::string_view p : pieces)
            joined += p;
        EXPECT_EQ(joined, c.Expected);
        if (inPlace) {
            const std::string_view view = pieces[0];
            EXPECT_EQ(std::string(view), c.Expected);
            // The view points into the file's own bytes, which outlive the object.
            std::shared_ptr<const void> owner = cf.BytesOwner();
            cf.Close();
            EXPECT_EQ(std::string(view), c.Expected);
        }
    }
    // Streams in the mini stream are always assembled.
    TCompoundFile mini;
    mini.OpenFile(std::string(SL2_TEST_DATA_DIR) + "/xls/cfb_sector4096.xls");
    std::vector<std::string_view> pieces;
    EXPECT_FALSE(mini.StreamPieces(mini.Find(TCompoundFile::Root, "Small"), pieces));
}
