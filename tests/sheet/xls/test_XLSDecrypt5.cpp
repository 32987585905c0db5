// RC4 decryption of BIFF8 streams and the FILEPASS check.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/MD5Unit.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/XLSDecrypt5.h"
#include "sheet/xls/XLSStream5.h"

namespace {

std::string Hex(const uint8_t* p, size_t n)
{
    static const char* h = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += h[p[i] >> 4];
        s += h[p[i] & 15];
    }
    return s;
}

std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

const uint8_t* U(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

std::string Rec(uint16_t id, const std::string& data)
{
    std::string h{static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(data.size()),
                  static_cast<char>(data.size() >> 8)};
    return h + data;
}

// FILEPASS data of RC4 version 1.1 for a password.
std::string MakeFilePass(const std::string& password, const std::string& salt)
{
    uint8_t h1[16];
    DeriveKeyBase(password, U(salt), h1);
    TRC4 rc4 = MakeBlockKey(h1, 0);
    std::string verifier = Unhex("00112233445566778899aabbccddeeff");
    std::array<uint8_t, 16> hash = MD5Digest(verifier);
    std::string enc = verifier + std::string(reinterpret_cast<const char*>(hash.data()), 16);
    rc4.Crypt(reinterpret_cast<uint8_t*>(enc.data()), 32);
    return std::string("\x01\x00\x01\x00\x01\x00", 6) + salt + enc;
}

const std::string kSalt = Unhex("e8772c1d91c56a37964761b280183217");

std::string Bof8()
{
    return Rec(0x0809, Unhex("00060500bb0dcc07000000000600000000"));
}

struct TSynthetic {
    std::string Plain;     // as decrypted
    std::string Encrypted; // as stored
    size_t AfterFilePass = 0;
};

// A BIFF8 stream: BOF, FILEPASS, records stored in clear, BOUNDSHEET, and enough
// NUMBER and LABEL records of odd lengths to cross several 1024-byte blocks.
// records: how many cell-like records follow BOUNDSHEET; long: records of up to
// 8000 bytes (a stream of megabytes) with records in clear among them.
TSynthetic Synthetic(const std::string& password, int records = 150, bool longRecords = false)
{
    TSynthetic t;
    t.Plain = Bof8() + Rec(0x002F, MakeFilePass(password, kSalt));
    t.AfterFilePass = t.Plain.size();
    std::vector<std::pair<bool, std::string>> recs; // encrypted?, record
    recs.push_back({false, Rec(0x00E1, Unhex("b004"))});
    recs.push_back({true, Rec(0x0085, Unhex("00100000000006") + "Sheet1")});
    recs.push_back({true, Rec(0x0042, Unhex("b004"))});
    for (int i = 0; i < records; ++i) {
        const size_t n = longRecords ? size_t(1 + (i * 7919) % 8000) : size_t(14 + i % 5);
        recs.push_back({true, Rec(0x0203, std::string(n, static_cast<char>('a' + i % 26)))});
        if (longRecords && i % 37 == 0)
            recs.push_back({false, Rec(0x0809, Unhex("00061000bb0dcc07000000000600000000"))});
    }
    recs.push_back({false, Rec(0x0809, Unhex("00061000bb0dcc07000000000600000000"))});
    recs.push_back({true, Rec(0x000A, "")});
    t.Encrypted = t.Plain;
    for (auto& [enc, r] : recs) {
        size_t at = t.Plain.size();
        t.Plain += r;
        std::string stored = r;
        if (enc) {
            TXLSKeyStream ks;
            uint8_t h1[16];
            DeriveKeyBase(password, U(kSalt), h1);
            ks.SetKeyBase(h1);
            size_t skip = r[0] == '\x85' ? 4 : 0; // BOUNDSHEET keeps its offset in clear
            ks.Apply(reinterpret_cast<uint8_t*>(stored.data()) + 4 + skip, stored.size() - 4 - skip, at + 4 + skip);
        }
        t.Encrypted += stored;
    }
    return t;
}

} // namespace

TEST(XLSDecrypt, MD5AndRC4Vectors)
{
    // RFC 1321 appendix A.5.
    const std::pair<const char*, const char*> md5[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto [in, want] : md5) {
        EXPECT_EQ(Hex(MD5Digest(in).data(), 16), want) << in;
        // The same digest fed in pieces of 7 bytes.
        TMD5Context ctx;
        std::string s = in;
        for (size_t i = 0; i < s.size(); i += 7)
            TMD5::Update(ctx, s.data() + i, std::min<size_t>(7, s.size() - i));
        TMD5::Final(ctx);
        EXPECT_EQ(Hex(ctx.Digest, 16), want) << in;
    }
    // RFC 6229: key stream at offsets 0, 16, 240, 1008 and 4096.
    struct TRc4Case {
        const char* Key;
        size_t Offset;
        const char* Stream;
    };
    const TRc4Case rc4[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 1008, "45129048e6a0ed0b56b490338f078da5"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const TRc4Case& c : rc4) {
        std::string key = Unhex(c.Key);
        TRC4 r;
        r.Init(U(key), key.size());
        r.Skip(c.Offset);
        uint8_t out[16] = {};
        r.Crypt(out, 16);
        EXPECT_EQ(Hex(out, 16), c.Stream) << c.Key << " @" << c.Offset;
    }
}

// The published vectors of the Office binary RC4 key derivation: the block-0 key of
// "password1" with its salt, and the verifier that password opens.
TEST(XLSDecrypt, KeyAndVerifierVectors)
{
    uint8_t h1[16];
    DeriveKeyBase("password1", U(kSalt), h1);
    uint8_t buf[64] = {};
    std::memcpy(buf, h1, 5);
    std::array<uint8_t, 16> key = MD5Digest(std::string_view(reinterpret_cast<const char*>(buf), 9));
    EXPECT_EQ(Hex(key.data(), 16), "20bf32ddf540858c513744af0f24e03c");
    std::string verifier = Unhex("c9e997d454973d310bb1ba701426837e");
    std::string hash = Unhex("b1de178f07e989c44dae5e4cf96ac407");
    EXPECT_TRUE(VerifyRC4Password("password1", U(kSalt), U(verifier), U(hash), h1));
    EXPECT_FALSE(VerifyRC4Password("password2", U(kSalt), U(verifier), U(hash), h1));
    // A password is used as its first 31 characters; 20 characters use all 40 bytes.
    std::string p40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    std::string fp = MakeFilePass(p40.substr(0, 31), kSalt);
    EXPECT_TRUE(VerifyRC4Password(p40, U(fp) + 6, U(fp) + 22, U(fp) + 38, h1));
    std::string p20 = "abcdefghijklmnopqrst";
    fp = MakeFilePass(p20, kSalt);
    EXPECT_TRUE(VerifyRC4Password(p20, U(fp) + 6, U(fp) + 22, U(fp) + 38, h1));
    EXPECT_FALSE(VerifyRC4Password(p20.substr(0, 19), U(fp) + 6, U(fp) + 22, U(fp) + 38, h1));
}

// The key stream is indexed by stream offset: any split of a range, a read starting
// on a block boundary, or reads in any order give the same bytes.
TEST(XLSDecrypt, KeyStreamAcrossBlocks)
{
    uint8_t h1[16];
    DeriveKeyBase("x", U(kSalt), h1);
    std::string whole(5000, '\0');
    TXLSKeyStream a;
    a.SetKeyBase(h1);
    a.Apply(reinterpret_cast<uint8_t*>(whole.data()), whole.size(), 0);
    // Block 1 starts at 1024 with a fresh key: its first byte is the first key-stream
    // byte of that block's key.
    TRC4 b1 = MakeBlockKey(h1, 1);
    uint8_t first = 0;
    b1.Crypt(&first, 1);
    EXPECT_EQ(static_cast<uint8_t>(whole[1024]), first);
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::string pieces(5000, '\0');
        TXLSKeyStream k;
        k.SetKeyBase(h1);
        std::vector<std::pair<size_t, size_t>> parts;
        for (size_t at = 0; at < pieces.size();) {
            size_t n = std::min<size_t>(1 + rng() % 1500, pieces.size() - at);
            parts.emplace_back(at, n);
            at += n;
        }
        std::shuffle(parts.begin(), parts.end(), rng);
        for (auto [at, n] : parts)
            k.Apply(reinterpret_cast<uint8_t*>(pieces.data()) + at, n, at);
        ASSERT_EQ(pieces, whole) << "round " << round;
    }
}

// One pass decrypts a stream in place: records in clear stay, BOUNDSHEET keeps its
// first four bytes, records crossing 1024-byte blocks decrypt whole. Reading record by
// record with decryption on gives the same bytes.
TEST(XLSDecrypt, InPlaceAndPerReadDecryption)
{
    TSynthetic t = Synthetic("secret");
    ASSERT_GT(t.Plain.size(), 3000u);
    TXLSErrorManager errors;
    TXc12Manager manager(&errors);
    manager.Password = "secret";

    TXLSStream s;
    s.SetSourceStream(t.Encrypted);
    ASSERT_EQ(s.OpenFile(""), xvExcel97);
    s.Seek(static_cast<int64_t>(t.AfterFilePass), 0);
    std::string fp = MakeFilePass("secret", kSalt);
    EXPECT_EQ(CheckFilePass(s, manager, U(fp), fp.size()), "secret");
    EXPECT_TRUE(s.Encrypted());
    s.DecryptRestInPlace();
    EXPECT_FALSE(s.Encrypted());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Data()), static_cast<size_t>(s.Size())), t.Plain);

    TXLSStream r;
    r.SetSourceStream(t.Encrypted);
    r.OpenFile("");
    r.Seek(static_cast<int64_t>(t.AfterFilePass), 0);
    ASSERT_TRUE(r.SetPassword(U(fp), fp.size(), "secret"));
    std::string back = t.Plain.substr(0, t.AfterFilePass);
    TXLSRecordHeader h;
    while (r.ReadHeader(h) == 4) {
        back += t.Plain.substr(back.size(), 4);
        std::string data(h.Length, '\0');
        if (h.Id == 0x00E1 || h.Id == 0x0809) {
            r.ReadUnencryptedData(data.data(), h.Length);
        } else if (h.Id == 0x0085) {
            r.ReadUnencryptedData(data.data(), 4);
            r.ReadRecordData(data.data() + 4, h.Length - 4);
        } else {
            r.ReadRecordData(data.data(), h.Length);
        }
        back += data;
    }
    EXPECT_EQ(back, t.Plain);
}

// Decryption by workers while the reader goes on gives the bytes of the one-pass
// decryption, whether the reader parses the bytes itself (asking for each record
// first) or reads through the stream; a stream closed mid-way stops its workers.
TEST(XLSDecrypt, BackgroundDecryptionGivesTheSameBytes)
{
    TSynthetic t = Synthetic("secret", 700, true);
    ASSERT_GT(t.Plain.size(), size_t(2) << 20);
    const std::string fp = MakeFilePass("secret", kSalt);
    auto open = [&](TXLSStream& s) {
        s.SetSourceStream(t.Encrypted);
        ASSERT_EQ(s.OpenFile(""), xvExcel97);
        s.Seek(static_cast<int64_t>(t.AfterFilePass), 0);
        ASSERT_TRUE(s.SetPassword(U(fp), fp.size(), "secret"));
        s.DecryptRestInBackground();
        EXPECT_FALSE(s.Encrypted());
    };
    {
        SCOPED_TRACE("parsed in place");
        TXLSStream s;
        open(s);
        const auto* b = s.Data();
        const size_t size = static_cast<size_t>(s.Size());
        size_t ready = s.WaitReady(0), p = 0;
        std::string back;
        while (size - p >= 4) {
            if (p + 4 > ready)
                ready = s.WaitReady(p + 4);
            const size_t len = static_cast<size_t>(b[p + 2] | (b[p + 3] << 8));
            if (p + 4 + len > ready)
                ready = s.WaitReady(p + 4 + len);
            back.append(reinterpret_cast<const char*>(b + p), 4 + len);
            p += 4 + len;
        }
        EXPECT_TRUE(back == t.Plain);
        EXPECT_EQ(s.WaitReady(size), size);
    }
    {
        SCOPED_TRACE("read through the stream");
        TXLSStream s;
        open(s);
        s.Seek(0, 0);
        std::string back(t.Plain.size(), '\0');
        EXPECT_EQ(s.ReadPlain(back.data(), static_cast<int32_t>(back.size())), static_cast<int32_t>(back.size()));
        EXPECT_TRUE(back == t.Plain);
    }
    {
        SCOPED_TRACE("closed mid-way");
        TXLSStream s;
        open(s);
        s.Close();
        EXPECT_EQ(s.Size(), 0);
    }
}

// The FILEPASS check: what it accepts and each error it ends with, also when an error
// handler takes the error.
TEST(XLSDecrypt, FilePassCheck)
{
    struct TCase {
        const char* Name;
        std::string FilePass;
        TExcelVersion Version;
        const char* Password; // nullptr: none and no event
        bool Handler;         // an error handler takes the errors
        const char* Expect;   // message start; "=" + password: accepted with it
    };
    const std::string rc4Default = MakeFilePass("VelvetSweatshop", kSalt);
    const std::string rc4Secret = MakeFilePass("secret", kSalt);
    const TCase cases[] = {
        {"default password", rc4Default, xvExcel97, nullptr, false, "=VelvetSweatshop"},
        {"user password given", rc4Secret, xvExcel97, "secret", false, "=secret"},
        {"none given", rc4Secret, xvExcel97, nullptr, false,
         "E1003: File is encrypted, password missing. If you think the file is unencrypted, try \"VelvetSweatshop\""},
        {"empty", rc4Secret, xvExcel97, "", false, "E1003: File is encrypted, password missing."},
        {"wrong", rc4Secret, xvExcel97, "Secret", false, "E1004: File is encrypted, password is wrong."},
        {"wrong, handler takes it", rc4Secret, xvExcel97, "Secret", true, "E1004: "},
        {"XOR", Unhex("0000ab12cd34"), xvExcel97, "abc", false,
         "E1002: Unknown type of encryption. The file uses XOR obfuscation"},
        {"XOR, handler takes it", Unhex("0000ab12cd34"), xvExcel97, "abc", true, "E1002: Unknown type of encryption."},
        {"CryptoAPI", std::string("\x01\x00\x04\x00\x02\x00", 6) + std::string(100, 'x'), xvExcel97, "pw", false,
         "E1002: Unknown type of encryption. The file uses RC4 CryptoAPI encryption (version 4.2)"},
        {"CryptoAPI 2.2", std::string("\x01\x00\x02\x00\x02\x00", 6) + std::string(100, 'x'), xvExcel97, "pw", false,
         "E1002: Unknown type of encryption. The file uses RC4 CryptoAPI encryption (version 2.2)"},
        {"RC4 cut short", rc4Secret.substr(0, 30), xvExcel97, "secret", false,
         "E1002: Unknown type of encryption. Its RC4 FILEPASS record is cut short"},
        {"BIFF5", Unhex("ab12cd34"), xvExcel50, "abc", false,
         "E1002: Unknown type of encryption. The file uses the XOR obfuscation of Excel 5.0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TXLSErrorManager errors;
        int taken = 0;
        if (c.Handler)
            errors.OnError = [&](TXLSErrorManager*, TXLSErrorLevel, const std::string&) { ++taken; };
        TXc12Manager manager(&errors);
        if (c.Password)
            manager.Password = c.Password;
        if (c.Password && !*c.Password)
            manager.OnPassword = [](const std::string&, std::string&) {};
        TXLSStream s;
        std::string bof = c.Version == xvExcel97 ? Bof8() : Rec(0x0809, Unhex("00050500bb0dcc07"));
        s.SetSourceStream(bof + Rec(0x002F, c.FilePass) + Rec(0x000A, ""));
        ASSERT_EQ(s.OpenFile(""), c.Version);
        std::string result, error;
        try {
            result = "=" + CheckFilePass(s, manager, U(c.FilePass), c.FilePass.size());
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        if (c.Expect[0] == '=') {
            EXPECT_EQ(result, c.Expect);
            EXPECT_TRUE(s.Encrypted());
        } else {
            EXPECT_EQ(error.rfind(c.Expect, 0), 0u) << error;
            EXPECT_FALSE(s.Encrypted());
            EXPECT_EQ(taken, c.Handler ? 1 : 0);
        }
    }
    // The password event gives the password.
    TXLSErrorManager errors;
    TXc12Manager manager(&errors);
    manager.OnPassword = [](const std::string&, std::string& pw) { pw = "secret"; };
    TXLSStream s;
    s.SetSourceStream(Bof8() + Rec(0x002F, rc4Secret));
    s.OpenFile("");
    EXPECT_EQ(CheckFilePass(s, manager, U(rc4Secret), rc4Secret.size()), "secret");
}
