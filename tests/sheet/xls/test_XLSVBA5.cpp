// The VBA project storage: the worked decompression examples of the published
// format, a project whose module streams are named apart from their modules, a
// workbook without a project, the keep-VBA switch's lifetime, and every corpus
// workbook with a project read with keep-VBA on against the same read with it off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UCompoundFile.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XLSVBA5.h"
#include "sheet/xls/XlsTestUtil.h"

using namespace xlstest;

namespace {

// Takes ints so the hex literals in the tests need no casts. Each value is narrowed to a byte, so
// 0x100 would become 0; keep them within 0 to 255.
std::vector<uint8_t> Bytes(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

// Starts at position 0 and hands over the full size. Exceptions pass straight through, which the
// EXPECT_THROW checks below rely on.
std::string Decompressed(const std::vector<uint8_t>& in)
{
    const std::vector<uint8_t> out = TXLSVBA::Decompress(in.data(), 0, in.size());
    return std::string(out.begin(), out.end());
}

// Every cell of every sheet as text, for comparing two loads.
std::string CellDump(TXc12Manager& book)
{
    std::string out;
    // A line is the index from the walk, the cell type's number and the value, as in
    // "0:type:text". Having the type in it means that a number stored as a formula result differs
    // from the same number stored as a constant.
    ForEachStoredCell(book, [&out](int32_t i, TXLSCellMMU& cells, const TXLSCellLocator& c) {
        out += std::to_string(i) + ":" + std::to_string(int(cells.CellType(c))) + ":";
        switch (cells.CellType(c)) {
        case xctString: out += cells.GetSSTText(c); break;
        case xctStringFormula: out += cells.GetFormulaString(c); break;
        case xctFloat: out += std::to_string(cells.GetNumber(c)); break;
        case xctFloatFormula: out += std::to_string(cells.GetFormulaNumber(c)); break;
        // Other types add no value, but their line is still written, so a lost or extra cell of
        // such a type still changes the dump.
        default: break;
        }
        out += "\n";
    });
    return out;
}

// One load of one file, done in the constructor. The member order matters: Book takes the address
// of Errors and Xls that of Book, so they must be declared, and so built, in this order, and are
// destroyed in reverse.
struct TLoad {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    TBIFF5 Xls{&Book};
    std::string Error;

    TLoad(const std::string& file, bool keepVBA, const std::string& password = "")
    {
        // The password, file name and keep-VBA switch are set before the load, which has to find
        // them in place. The stream passed is null, so the file name is the one source given.
        Book.Password = password;
        Xls.SetFilename(file);
        Xls.SetKeepVBA(keepVBA);
        try {
            Xls.LoadFromStream(nullptr);
        } catch (const std::exception& e) {
            // A failed load does not end the test: the message is kept, and an empty Error stands
            // for success. That lets a test compare how two loads of the same file fail.
            Error = e.what();
        }
    }
    // Looks for a fragment of the text, so callers need not know the full wording of a warning.
    bool Warned(const std::string& part) const
    {
        for (const auto& w : Xls.Warnings)
            if (w.find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST(XLSVBA, PublishedDecompressionExamples)
{
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Compressed;
        std::string Text;
    };
    // In the third case the copy overlaps its own output: one x is written, then five more are
    // copied from one byte back, giving 1 + 5 = 6. Copying byte by byte gives this result; a block
    // copy would read bytes not yet written.
    const std::vector<TCase> cases = {
        {"no compression",
         Bytes({0x01, 0x19, 0xB0, 0x00, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x00, 0x69, 0x6A,
                0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x00, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x2E}),
         "abcdefghijklmnopqrstuv."},
        {"normal compression",
         Bytes({0x01, 0x2F, 0xB0, 0x00, 0x23, 0x61, 0x61, 0x61, 0x62, 0x63, 0x64, 0x65, 0x82, 0x66, 0x00, 0x70,
                0x61, 0x67, 0x68, 0x69, 0x6A, 0x01, 0x38, 0x08, 0x61, 0x6B, 0x6C, 0x00, 0x30, 0x6D, 0x6E, 0x6F,
                0x70, 0x06, 0x71, 0x02, 0x70, 0x04, 0x10, 0x72, 0x73, 0x74, 0x75, 0x76, 0x10, 0x77, 0x78, 0x79,
                0x7A, 0x00, 0x3C}),
         "#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa"},
        // A copy token at position 1 with offset 1 and length 5 repeats the byte before it.
        {"copy of the byte just written", Bytes({0x01, 0x03, 0xB0, 0x02, 0x78, 0x02, 0x00}), "xxxxxx"},
        {"empty input", {}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Decompressed(c.Compressed), c.Text);
    }
    // A copy token reaching before the chunk's first byte ends the read with a message.
    const std::vector<uint8_t> bad = Bytes({0x01, 0x03, 0xB0, 0x02, 0x78, 0x02, 0x10});
    EXPECT_THROW(Decompressed(bad), std::runtime_error);
    const std::vector<uint8_t> first = Bytes({0x01, 0x03, 0xB0, 0x01, 0x00, 0x00});
    EXPECT_THROW(Decompressed(first), std::runtime_error);
}

TEST(XLSVBA, ModuleSourceSplitsAttributes)
{
    // SetSource takes the leading attribute lines out whatever the case of the keyword, and stores
    // them without it. The other lines go to Source without their line ends, and the final line
    // end adds no empty line.
    TVBAModuleSource m;
    m.SetSource("Attribute VB_Name = \"M\"\r\nattribute VB_Exposed = True\r\nATTRIBUTE VB_X = 1\r\nSub A()\r\nEnd Sub\r\n");
    ASSERT_EQ(m.Attributes.Count(), 3);
    EXPECT_EQ(m.Attributes.GetItems(0).Text, "VB_Name = \"M\"");
    EXPECT_EQ(m.Attributes.GetItems(2).Text, "VB_X = 1");
    ASSERT_EQ(m.Source.size(), 2u);
    EXPECT_EQ(m.Source[0], "Sub A()");
    // Lone CR line ends (a project saved on a Mac).
    m.SetSource("Attribute VB_Name = \"Mac\"\rSub B()\rEnd Sub\r");
    // The count is 1 and not 4, because a second SetSource on the same object replaces what the
    // first one left.
    ASSERT_EQ(m.Attributes.Count(), 1);
    EXPECT_EQ(m.Source, (std::vector<std::string>{"Sub B()", "End Sub"}));
    TRecordStorageVBA r;
    const uint8_t version[6] = {1, 0, 0, 0, 2, 0};
    // The size given is 4, yet six bytes are stored. For this id the caller's buffer must
    // therefore hold two bytes more than the size says.
    r.Add(0x0009, 4, version);
    EXPECT_EQ(r.GetItems(0).Data.size(), 6u);
}

TEST(XLSVBA, StreamNamesApartFromModuleNames)
{
    const std::string file = Fixture("periphery/vba_streamnames.xls");
    TLoad on(file, true);
    ASSERT_EQ(on.Error, "");
    // The streamed part is evaluated when the check fails and not otherwise, so front() is not
    // called on an empty list.
    EXPECT_TRUE(on.Xls.Warnings.empty()) << on.Xls.Warnings.front();
    const TXLSVBA& vba = *on.Xls.VBA();
    EXPECT_TRUE(vba.VBAPresent());
    EXPECT_EQ(vba.Codepage(), 1251);
    // An ASSERT and not an EXPECT, since modules 0 and 1 are dereferenced below.
    ASSERT_EQ(vba.Count(), 2);
    const TVBAModuleSource& m = *vba.Modules(0);
    EXPECT_EQ(m.Name, "Module1");
    EXPECT_EQ(m.StreamName, "ModStream_A");
    EXPECT_EQ(m.ModuleType, 0);
    EXPECT_EQ(m.TextOffset, 16u);
    ASSERT_EQ(m.Attributes.Count(), 1);
    EXPECT_EQ(m.Attributes.GetItems(0).Text, "VB_Name = \"Module1\"");
    ASSERT_EQ(m.Source.size(), 4u);
    // The expected bytes are UTF-8, where each Cyrillic letter takes two bytes, while code page
    // 1251 stores it in one.
    EXPECT_EQ(m.Source[1], "    ' \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"); // the project's code page
    const TVBAModuleSource& s = *vba.Modules(1);
    EXPECT_EQ(s.Name, "Sheet1");
    EXPECT_EQ(s.ModuleType, 1);
    EXPECT_EQ(s.Attributes.Count(), 3);
    EXPECT_EQ(s.Source.size(), 1u);
    // The MODULEOFFSET records now say 16; the project's streams are kept.
    bool offsetRewritten = false;
    // If several records had this id the last would decide. The check looks at the lowest byte,
    // and at(0) throws if the record has no data.
    for (int32_t i = 0; i < m.Records.Count(); ++i)
        if (m.Records.GetItems(i).Id == 0x0031)
            offsetRewritten = m.Records.GetItems(i).Data.at(0) == 16;
    EXPECT_TRUE(offsetRewritten);
    EXPECT_EQ(vba.KeptStreams().size(), 5u);
    TLoad off(file, false);
    // With the switch off there is no holder at all, so VBA() must be tested before use. The cells
    // must come out the same either way.
    EXPECT_EQ(off.Xls.VBA(), nullptr);
    EXPECT_EQ(CellDump(on.Book), CellDump(off.Book));
}

TEST(XLSVBA, WorkbookWithoutProjectAndKeepSwitch)
{
    TCompoundFile cf;
    cf.OpenFile(Fixture("lo_plain.xls"));
    TXLSVBA vba;
    // A missing project is a normal result here: zero is returned and nothing is thrown.
    EXPECT_EQ(vba.ReadVBA(cf), 0);
    EXPECT_FALSE(vba.VBAPresent());
    {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TBIFF5 xls(&book);
        xls.SetKeepVBA(true);
        xls.SetKeepVBA(true); // a second on keeps the same holder
        TXLSVBA* holder = xls.VBA();
        xls.SetKeepVBA(true);
        EXPECT_EQ(xls.VBA(), holder);
        xls.SetKeepVBA(false);
        EXPECT_EQ(xls.VBA(), nullptr);
        // Switched on again after the off, so the container has a live holder to free when the
        // scope ends.
        xls.SetKeepVBA(true);
    } // freed with the container, once (ASan watches)
}

TEST(XLSVBA, CorpusProjectsReadOrWarnAndKeepTheCells)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    int files = 0, read = 0, warned = 0;
    for (const TCorpusFile& f : CorpusFiles("xls-")) {
        if (f.Kind == "xls-corrupt" || !TCompoundFile::IsCompoundFile(f.Path))
            continue;
        TCompoundFile cf;
        try {
            cf.OpenFile(f.Path);
        } catch (const std::exception&) {
            // Files that do not open are passed over before the count, so they do not affect the
            // totals at the end.
            continue;
        }
        if (cf.Find(TCompoundFile::Root, "_VBA_PROJECT_CUR") < 0)
            continue;
        ++files;
        SCOPED_TRACE(f.Rel);
        TLoad on(f.Path, true, f.Password), off(f.Path, false, f.Password);
        // A workbook that fails to load still passes if both loads fail with the same message:
        // keeping the project must not change the outcome.
        EXPECT_EQ(on.Error, off.Error);
        EXPECT_EQ(CellDump(on.Book), CellDump(off.Book));
        const TXLSVBA& vba = *on.Xls.VBA();
        // A project that could not be read gives a warning and must leave nothing half loaded,
        // hence VBAPresent is false.
        if (on.Warned("VBA project")) {
            ++warned;
            EXPECT_FALSE(vba.VBAPresent());
            continue;
        }
        if (!vba.VBAPresent())
            continue; // no "VBA" storage or "dir" stream: nothing to read
        ++read;
        for (int32_t i = 0; i < vba.Count(); ++i) {
            const TVBAModuleSource& m = *vba.Modules(i);
            // A failing ASSERT leaves the whole test, so the remaining workbooks and the printed
            // totals are then skipped.
            ASSERT_GE(m.Attributes.Count(), 1) << m.Name;
            EXPECT_EQ(m.Attributes.GetItems(0).Text, "VB_Name = \"" + m.Name + "\"");
        }
    }
    std::printf("VBA corpus: %d workbooks with a project storage, %d read, %d warned\n", files, read, warned);
    // The count is tied to the corpus: adding or removing a workbook with a project storage means
    // changing it.
    EXPECT_EQ(files, 34);
    // A workbook that left the loop at the VBAPresent check is in neither count, so this also
    // demands that no file took that way out.
    EXPECT_EQ(read + warned, files);
}
