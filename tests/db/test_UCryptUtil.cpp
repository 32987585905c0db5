#include "db/UCryptUtil.h"

#include "db/DESUnit.h"
#include "platform/MD5Unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Values computed independently with a standard DES from the key rule.
TEST(CryptUtil, KnownValuesAndRoundTrips)
{
    struct TCase {
        std::string Password;
        std::string Hex;
    };
    const std::vector<TCase> cases = {
        {"", ""},
        {"secret", "C8F1B817DCD95C1C"},
        {"12345678", "A3EF00B24250740E"},
        {"123456789", "A3EF00B24250740E01C1D3B62C01915B"},
        {"db2inst1", "558CCEB59A110346"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Password);
        EXPECT_EQ(EncryptPassword(c.Password), c.Hex);
        EXPECT_EQ(DecryptPassword(c.Hex), c.Password);
    }
    EXPECT_EQ(DecryptPassword("c8f1b817dcd95c1c"), "secret"); // lower-case hex too
    for (const std::string& p : {std::string("ends in blanks  "), std::string("in\0side", 7), std::string("\xC3\xA4\xE2\x82\xAC;=\""),
                                 std::string("\xC3\x83\xC2\xA9")}) { // a character past U+00FF; Latin-1 bytes that read as UTF-8
        SCOPED_TRACE(p);
        EXPECT_EQ(DecryptPassword(EncryptPassword(p)), p);
    }
}

// Latin-1 letters are stored one byte each, as saved logons and session files hold
// them; passwords this program stored as UTF-8 bytes still read back.
TEST(CryptUtil, LatinLettersInTheStoredFormat)
{
    struct TCase {
        std::string Password;
        std::string Hex;
    };
    const std::vector<TCase> cases = {
        {"p\xC3\xA4sswort", "3CF3E4292278FE1B"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "9CD881D067ACC33D"},
        {"caf\xC3\xA9", "566912D8CAE1D9AD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Password);
        EXPECT_EQ(EncryptPassword(c.Password), c.Hex);
        EXPECT_EQ(DecryptPassword(c.Hex), c.Password);
    }
    EXPECT_EQ(DecryptPassword("7DDED73DC8D59D467269CCB078EF9A6F"), "p\xC3\xA4sswort");
}

TEST(CryptUtil, BadInput)
{
    try {
        EncryptPassword(std::string("abc\0", 4));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
    }
    try {
        DecryptPassword("0G");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: not a Hex String");
    }
    EXPECT_EQ(DecryptPassword("abc"), "");           // one pair, no complete block
    EXPECT_EQ(DecryptPassword("C8F1B817DCD95C1C0"), "secret"); // odd trailing digit ignored
    EXPECT_EQ(DecryptPassword("C8F1B817DCD95C1C0102"), "secret"); // incomplete block ignored
}

TEST(CryptUtil, StandardPrimitives)
{
    // FIPS 46 worked example.
    TDESCipher des({0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1});
    const uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const uint8_t expected[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    uint8_t out[8], back[8];
    des.EncryptBlock(plain, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(expected, expected + 8));
    des.DecryptBlock(out, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 8), std::vector<uint8_t>(plain, plain + 8));
    // RFC 1321 test suite entries.
    auto hex = [](const std::array<uint8_t, 16>& d) {
        std::string s;
        char buf[3];
        for (uint8_t b : d) {
            snprintf(buf, sizeof buf, "%02x", b);
            s += buf;
        }
        return s;
    };
    EXPECT_EQ(hex(MD5Digest("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex(MD5Digest("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hex(MD5Digest("12345678901234567890123456789012345678901234567890123456789012345678901234567890")),
              "57edf4a22be3c955ac49da2e2107b67a");
    EXPECT_EQ(MD5HexOfString("70592").size(), 32u);
}

} // namespace
