// Cut and damaged workbooks end with one clear error: no crash, no hang. Every input
// the fuzz target ever found is replayed here.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/UCompoundFile.h"
#include "sheet/xls/XLSRecordWalk.h"
#include "sheet/xls/XlsTestUtil.h"

using namespace xlstest;

namespace {

// Opens and walks the bytes; "" on success, else the error message.
std::string WalkError(const std::string& bytes, const std::string* password, int64_t* records = nullptr)
{
    // Opening and walking share one try block, so a refusal at either stage comes back as text. An
    // exception that is not a runtime_error passes through and fails the test.
    try {
        TXLSRecordWalk w;
        w.OpenBytes(bytes, password);
        int64_t n = 0;
        // Reading the last byte of each record touches the far end of its data, so a length that
        // overruns the buffer can show itself. Records of length 0 have no last byte and are left
        // alone.
        w.Walk([&](const TXLSRecordWalk::TRecord& r) {
            ++n;
            if (r.Length > 0)
                (void)r.Data[r.Length - 1];
        });
        // Written only after a complete walk; on an error the caller's count keeps its old value.
        if (records)
            *records = n;
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

bool IsClearError(const std::string& e)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the same words further on in a message do not count.
    for (const char* start : {"Damaged compound file: ", "The file is not an Excel workbook", "Error on reading record # "})
        if (e.rfind(start, 0) == 0)
            return true;
    return false;
}

} // namespace

TEST(XLSRecordWalk, TruncatedFilesEndWithAClearError)
{
    const std::string pw = "x";
    struct TCase {
        const char* File;
        const std::string* Password;
        size_t Step;
    };
    // The step is the distance between cuts: the BIFF2 file is cut at every byte, the others at
    // intervals that keep the number of walks down.
    const TCase cases[] = {{"lo_plain.xls", nullptr, 61}, {"lo_pw1.xls", &pw, 61}, {"gn_biff7.xls", nullptr, 61},
                           {"cfb_sector4096.xls", nullptr, 211}, {"plain_biff2.xls", nullptr, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        std::string whole = ReadFile(Fixture(c.File));
        int64_t full = 0;
        // The uncut file has to walk without error first, or the refusals below would say nothing
        // about the cutting.
        ASSERT_EQ(WalkError(whole, c.Password, &full), "");
        int refused = 0;
        // Starts at 0, so empty input is tried too. A cut that still walks is accepted, but at
        // least one per file must be refused.
        for (size_t cut = 0; cut < whole.size(); cut += c.Step) {
            std::string err = WalkError(whole.substr(0, cut), c.Password);
            if (!err.empty()) {
                ++refused;
                EXPECT_TRUE(IsClearError(err)) << cut << ": " << err;
            }
        }
        EXPECT_GT(refused, 0);
    }
}

// The workbook stream itself cut anywhere: the walk stops at the record that runs
// past the end, or ends cleanly on a record boundary.
TEST(XLSRecordWalk, TruncatedStreams)
{
    for (const char* file : {"lo_plain.xls", "lo_pw1.xls"}) {
        SCOPED_TRACE(file);
        TCompoundFile cf;
        cf.OpenFile(Fixture(file));
        // The stream is taken out of its container, so the cuts fall on record bytes and not on
        // the compound file's own structures.
        std::string stream = cf.ReadStream(cf.Find(TCompoundFile::Root, "Workbook"));
        const std::string pw = "x";
        int cutInside = 0;
        // The shortest cut keeps 4 bytes, just the first record's header without its data.
        for (size_t cut = 4; cut < stream.size(); cut += 7) {
            std::string err = WalkError(stream.substr(0, cut), &pw);
            if (err.empty())
                continue;
            ++cutInside;
            // Narrower than IsClearError: a bare stream has no container, so a message about a
            // damaged compound file would be wrong here.
            EXPECT_TRUE(err.rfind("Error on reading record # ", 0) == 0 ||
                        err == "The file is not an Excel workbook")
                << cut << ": " << err;
        }
        EXPECT_GT(cutInside, 100);
    }
}

// Inputs found by the fuzz target (tests/fuzz/fuzz_xls_records.cpp), replayed.
TEST(XLSRecordWalk, ReplaysFuzzFinds)
{
    std::string dir = std::string(SL2_SOURCE_DIR) + "/tests/fuzz/regressions/xls_records";
    int n = 0;
    // Without the directory nothing is replayed and the test passes; the count printed at the end
    // tells the two apart.
    if (std::filesystem::exists(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            SCOPED_TRACE(e.path().string());
            std::string err = WalkError(ReadFile(e.path().string()), nullptr);
            EXPECT_TRUE(err.empty() || IsClearError(err)) << err;
            // The container is also read directly, stream by stream, which reaches streams the
            // record walk has no need of. Entry 0 is the root, so the loop starts at 1. A
            // runtime_error is an accepted outcome here, whatever its text.
            TCompoundFile cf;
            try {
                std::string bytes = ReadFile(e.path().string());
                cf.OpenMemory(bytes.data(), bytes.size());
                for (int32_t k = 1; k < cf.EntryCount(); ++k)
                    if (cf.Entry(k).Type == TCompoundFile::etStream && cf.Entry(k).Parent >= 0)
                        cf.ReadStream(k);
            } catch (const std::runtime_error&) {
            }
            ++n;
        }
    std::printf("fuzz finds replayed: %d\n", n);
}
