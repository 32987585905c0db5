#include "core/UCrc32.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Crc32, KnownValues)
{
    EXPECT_EQ(Crc32(0, std::string_view()), 0u);
    EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
    EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u);
    // Continuing a running value is the same as one pass over the whole.
    EXPECT_EQ(Crc32(Crc32(0, "1234"), "56789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(0xCBF43926u, std::string_view()), 0xCBF43926u);
}

// Inputs of more than 4 GiB are read in pieces; the result must not depend on
// where the pieces end, including a last piece shorter than the others.
TEST(Crc32, PieceSizeDoesNotChangeTheResult)
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    const uint32_t whole = Crc32(0, bytes.data(), bytes.size());
    for (size_t chunk : {size_t(1), size_t(3), size_t(7), size_t(999), size_t(1000), size_t(1001), size_t(0)}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        EXPECT_EQ(Crc32(0, bytes.data(), bytes.size(), chunk), whole);
        EXPECT_EQ(Crc32(0, "123456789", 9, chunk), 0xCBF43926u);
    }
}

} // namespace
