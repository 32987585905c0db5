// xlsdump against its peers: olefile for the compound file, a plain Python record
// walker for the records, msoffcrypto-tool for decrypted data.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "platform/MD5Unit.h"
#include "platform/UEncoding.h"
#include "platform/UCompoundFile.h"
#include "sheet/xls/XlsTestUtil.h"

using namespace xlstest;

namespace {

// The files a container-level peer reads but this reader refuses on purpose: a
// stream's chain running beyond the file, and a directory entry reached twice.
const std::set<std::string> kRefusedOnPurpose = {
    "robustness/calamine_OOM_alloc3.xls",
    "robustness/poi_clusterfuzz-testcase-minimized-POIHSSFFuzzer-5816431116615680.xls",
    "robustness/libxls_xls2csv_ole_read_MSAT_body_687.xls", // its first directory entry is no root
};

bool IsCompoundFile(const std::string& path)
{
    std::string head = ReadFile(path).substr(0, 8);
    return head == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// Decodes a JSON string literal body as Python writes it (ASCII with \u escapes).
std::string JsonUnescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'u') {
            char32_t cp = static_cast<char32_t>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') {
                char32_t lo = static_cast<char32_t>(std::stoul(s.substr(i + 3, 4), nullptr, 16));
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 6;
            }
            AppendUtf8(out, cp);
        } else {
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
        }
    }
    return out;
}

// The value of a string key in one JSON line.
std::string JsonField(const std::string& line, const std::string& key)
{
    std::string k = "\"" + key + "\": \"";
    size_t p = line.find(k);
    if (p == std::string::npos)
        return {};
    p += k.size();
    size_t e = p;
    while (e < line.size() && line[e] != '"')
        e += line[e] == '\\' ? 2 : 1;
    return JsonUnescape(line.substr(p, e - p));
}

// Splits a peer's many-file output into per-file line blocks.
std::map<std::string, std::vector<std::string>> ByFile(const std::string& out)
{
    std::map<std::string, std::vector<std::string>> m;
    std::string cur;
    for (const std::string& line : SplitLines(out)) {
        if (line.rfind("{\"file\": ", 0) == 0)
            cur = JsonField(line, "file");
        else
            m[cur].push_back(line);
    }
    return m;
}

std::string Hex(const std::array<uint8_t, 16>& d)
{
    static const char* h = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += h[b >> 4];
        s += h[b & 15];
    }
    return s;
}

std::vector<std::string> CompoundFiles(TTempDir& tmp)
{
    std::vector<std::string> files;
    if (HaveCorpus())
        for (const TCorpusFile& f : CorpusFiles("xls-"))
            if (IsCompoundFile(f.Path))
                files.push_back(f.Path);
    for (const char* name : {"cfb_ministream.xls", "cfb_book_only.xls", "cfb_upper_workbook.xls", "cfb_sector4096.xls",
                             "cfb_no_workbook.xls", "lo_plain.xls", "lo_pw1.xls", "gn_biff7.xls", "gn_biff8.xls"})
        files.push_back(Fixture(name));
    // An 8 MB stream needs more FAT sectors than the header's 109 DIFAT slots hold.
    if (Sh("command -v gsf >/dev/null").Code == 0) {
        std::string big(8u << 20, '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>((i * 2654435761u) >> 13);
        WriteFile(tmp.Path + "/Workbook", big);
        WriteFile(tmp.Path + "/Small", "a small stream");
        std::string out = tmp.Path + "/difat.xls";
        TRun r = Sh("cd " + Quote(tmp.Path) + " && gsf createole difat.xls Workbook Small >/dev/null");
        EXPECT_EQ(r.Code, 0);
        files.push_back(out);
    } else {
        ADD_FAILURE() << "gsf (libgsf-bin) is not installed: the DIFAT file is not tested";
    }
    return files;
}

std::string Rel(const std::string& path)
{
    std::string c = std::string(SL2_CORPUS_DIR) + "/";
    return path.rfind(c, 0) == 0 ? path.substr(c.size()) : path;
}

} // namespace

// --cfb and --cat give olefile's names, sizes and bytes for every compound file.
TEST(Xlsdump, CfbAndCatMatchOlefile)
{
    TTempDir tmp;
    std::vector<std::string> files = CompoundFiles(tmp);
    std::string args;
    for (const std::string& f : files)
        args += " " + Quote(f);
    auto names = ByFile(Sh(Peer() + " cfb" + args).Out);
    auto hashes = ByFile(Sh(Peer() + " cathash" + args).Out);
    int compared = 0, streams = 0, refusedStreams = 0;
    for (const std::string& f : files) {
        SCOPED_TRACE(Rel(f));
        TRun mine = Sh(Xlsdump() + " --cfb " + Quote(f) + " 2>&1");
        const std::vector<std::string>& peer = names[f];
        bool peerFailed = !peer.empty() && peer[0].rfind("{\"error\"", 0) == 0;
        if (kRefusedOnPurpose.count(Rel(f))) {
            EXPECT_EQ(mine.Code, 1);
            EXPECT_NE(mine.Out.find("Damaged compound file: "), std::string::npos) << mine.Out;
            continue;
        }
        if (peerFailed) {
            EXPECT_EQ(mine.Code, 1) << mine.Out;
            continue;
        }
        ASSERT_EQ(mine.Code, 0) << mine.Out;
        EXPECT_EQ(SplitLines(mine.Out), peer);
        ++compared;
        // Every stream's bytes in process; the tool's --cat for the top-level ones.
        TCompoundFile cf;
        ASSERT_NO_THROW(cf.OpenFile(f));
        for (const std::string& line : hashes[f]) {
            std::string path = JsonField(line, "path");
            int32_t k = cf.FindPath(path);
            ASSERT_GE(k, 0) << path;
            std::string bytes;
            try {
                bytes = cf.ReadStream(k);
            } catch (const std::exception& e) {
                // Fuzzed files whose chains are shorter than the stream: the peer
                // returns what it finds, this reader refuses.
                EXPECT_EQ(Rel(f).rfind("robustness/", 0), 0u) << path << ": " << e.what();
                EXPECT_EQ(std::string(e.what()).rfind("Damaged compound file: ", 0), 0u) << e.what();
                ++refusedStreams;
                continue;
            }
            EXPECT_EQ(Hex(MD5Digest(bytes)), JsonField(line, "md5")) << path;
            if (path.find('/') == std::string::npos) {
                TRun cat = Sh(Xlsdump() + " --cat " + Quote(f) + " " + Quote(path));
                EXPECT_EQ(cat.Code, 0) << path;
                EXPECT_EQ(Hex(MD5Digest(cat.Out)), JsonField(line, "md5")) << path;
            }
            ++streams;
        }
    }
    EXPECT_GT(compared, HaveCorpus() ? 250 : 9);
    EXPECT_LE(refusedStreams, 8);
    std::printf("compound files compared: %d, streams: %d, refused streams of fuzzed files: %d\n", compared, streams,
                refusedStreams);
}

// --records lists the same records as the peer walker on every BIFF5/8 compound file
// of the corpus outside robustness/ (encrypted ones up to their FILEPASS).
TEST(Xlsdump, RecordsMatchPeerWalker)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    std::vector<TCorpusFile> files;
    std::string args;
    for (const TCorpusFile& f : CorpusFiles("xls-BIFF"))
        if (f.Rel.rfind("robustness/", 0) != 0 && (f.Kind == "xls-BIFF8" || f.Kind == "xls-BIFF5") &&
            IsCompoundFile(f.Path)) {
            files.push_back(f);
            args += " " + Quote(f.Path);
        }
    auto peer = ByFile(Sh(Peer() + " records-many" + args).Out);
    int compared = 0;
    for (const TCorpusFile& f : files) {
        SCOPED_TRACE(f.Rel);
        TRun mine = Sh(Xlsdump() + " --records " + Quote(f.Path) + " 2>/dev/null");
        std::vector<std::string> lines = SplitLines(mine.Out);
        const std::vector<std::string>& want = peer[f.Path];
        if (f.Notes.find("encryption=") != std::string::npos) {
            if (!want.empty() && want[0].rfind("{\"error\"", 0) == 0)
                continue; // the peer cannot walk encrypted lengths past its FILEPASS either
            // Stops after FILEPASS without the password; what came before must match.
            ASSERT_LE(lines.size(), want.size());
            EXPECT_EQ(lines, std::vector<std::string>(want.begin(), want.begin() + static_cast<long>(lines.size())));
            continue;
        }
        EXPECT_EQ(mine.Code, 0);
        EXPECT_EQ(lines, want);
        ++compared;
    }
    EXPECT_GT(compared, 200);
    std::printf("record walks compared: %d\n", compared);
}

// Decrypted record data equals msoffcrypto-tool's decrypted copy, record by record
// (FILEPASS excepted: the peer replaces it by a zero record of the same length).
TEST(Xlsdump, DecryptedRecordsMatchMsoffcrypto)
{
    struct TCase {
        std::string File;
        std::string Password; // "-" = none given (the default password is tried)
    };
    std::vector<TCase> cases = {{Fixture("lo_pw1.xls"), "x"}, {Fixture("lo_pw15.xls"), "abcdefghijklmn\xC3\xA9"}};
    if (HaveCorpus()) {
        cases.push_back({std::string(SL2_CORPUS_DIR) + "/encrypted/calamine_issue_385.xls", "-"});
        cases.push_back({std::string(SL2_CORPUS_DIR) + "/encrypted/poi_password.xls", "password"});
    }
    TTempDir tmp;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        std::string plain = tmp.Path + "/plain.xls";
        ASSERT_EQ(Sh(Peer() + " decrypt " + Quote(c.Password) + " " + Quote(c.File) + " " + Quote(plain)).Code, 0);
        std::string pw = c.Password == "-" ? "" : " --password " + Quote(c.Password);
        TRun mine = Sh(Xlsdump() + " --records --data" + pw + " " + Quote(c.File));
        ASSERT_EQ(mine.Code, 0);
        std::vector<std::string> got = SplitLines(mine.Out);
        std::vector<std::string> want = SplitLines(Sh(Peer() + " records --data " + Quote(plain)).Out);
        ASSERT_EQ(got.size(), want.size());
        int straddling = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i].find("\"id\": 47,") != std::string::npos)
                continue;
            EXPECT_EQ(got[i], want[i]);
            // Data offsets [offset + 4, offset + 4 + length) that cross a 1024-byte block.
            size_t op = got[i].find("\"offset\": "), lp = got[i].find("\"length\": ");
            long off = std::stol(got[i].substr(op + 10)) + 4, len = std::stol(got[i].substr(lp + 10));
            if (len > 0 && off / 1024 != (off + len - 1) / 1024)
                ++straddling;
        }
        EXPECT_GT(straddling, 0) << "no record crosses a 1024-byte block";
    }
}

// Encryption that cannot be read ends with its numbered error.
TEST(Xlsdump, EncryptionErrors)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    int checked = 0;
    for (const TCorpusFile& f : CorpusFiles("xls-")) {
        if (f.Rel.rfind("encrypted/", 0) != 0)
            continue;
        SCOPED_TRACE(f.Rel);
        std::string pw = f.Password.empty() || f.Password == "default" ? "" : " --password " + Quote(f.Password);
        TRun r = Sh(Xlsdump() + " --records" + pw + " " + Quote(f.Path) + " 2>&1 >/dev/null");
        if (f.Notes.find("encryption=XOR") != std::string::npos) {
            EXPECT_EQ(r.Code, 1);
            EXPECT_NE(r.Out.find("E1002: Unknown type of encryption. The file uses"), std::string::npos) << r.Out;
            EXPECT_NE(r.Out.find("XOR obfuscation"), std::string::npos) << r.Out;
            ++checked;
        } else if (f.Notes.find("encryption=RC4-CryptoAPI") != std::string::npos) {
            EXPECT_EQ(r.Code, 1);
            EXPECT_NE(r.Out.find("E1002: Unknown type of encryption. The file uses RC4 CryptoAPI encryption (version "),
                      std::string::npos)
                << r.Out;
            ++checked;
        } else {
            EXPECT_EQ(r.Code, 0) << r.Out; // RC4 with the right password
        }
    }
    EXPECT_EQ(checked, 12);
    std::string pwFile = std::string(SL2_CORPUS_DIR) + "/encrypted/poi_password.xls";
    TRun none = Sh(Xlsdump() + " --records " + Quote(pwFile) + " 2>&1 >/dev/null");
    EXPECT_NE(none.Out.find("E1003: File is encrypted, password missing. If you think the file is unencrypted, try "
                            "\"VelvetSweatshop\""),
              std::string::npos)
        << none.Out;
    TRun empty = Sh(Xlsdump() + " --records --password '' " + Quote(pwFile) + " 2>&1 >/dev/null");
    EXPECT_NE(empty.Out.find("E1003: "), std::string::npos) << empty.Out;
    TRun wrong = Sh(Xlsdump() + " --records --password wrong " + Quote(pwFile) + " 2>&1 >/dev/null");
    EXPECT_NE(wrong.Out.find("E1004: File is encrypted, password is wrong."), std::string::npos) << wrong.Out;
    TRun unknown = Sh(Xlsdump() + " --records " + Quote(std::string(SL2_CORPUS_DIR) + "/robustness/poi_51832.xls") +
                       " 2>&1 >/dev/null");
    EXPECT_NE(unknown.Out.find("E1003: "), std::string::npos) << unknown.Out;
}

// Every robustness file ends with success or one clear error: no crash, no hang.
TEST(Xlsdump, RobustnessFilesEndCleanly)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "corpus not present";
    int n = 0;
    for (const TCorpusFile& f : CorpusFiles("")) {
        if (f.Rel.rfind("robustness/", 0) != 0 || f.Rel.find(".xls") == std::string::npos ||
            f.Rel.find(".xlsx") != std::string::npos)
            continue;
        SCOPED_TRACE(f.Rel);
        for (const char* mode : {"--cfb", "--records --data"}) {
            TRun r = Sh("timeout 20 " + Xlsdump() + " " + mode + " " + Quote(f.Path) + " 2>&1 >/dev/null");
            ASSERT_TRUE(r.Code == 0 || r.Code == 1) << mode << " exit " << r.Code << "\n" << r.Out;
            if (r.Code == 1)
                EXPECT_EQ(r.Out.rfind("xlsdump: ", 0), 0u) << r.Out;
            if (f.Kind == "xls-corrupt" && std::string(mode) != "--cfb")
                EXPECT_EQ(r.Code, 1) << "a corrupt file read as good";
        }
        ++n;
    }
    EXPECT_GT(n, 40);
}
