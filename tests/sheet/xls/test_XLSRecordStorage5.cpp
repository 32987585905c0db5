// Raw record storage: the placing of required records and placeholders, and a real
// workbook's globals storage against its record sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XLSRecordStorage5.h"
#include "sheet/xls/XlsTestUtil.h"

using namespace xlstest;

namespace {

// Takes the ids by index from 0 up, so the result shows the storage's own order; a record in the
// wrong place fails a test just as a lacking one does.
std::vector<uint16_t> Ids(const TBaseRecordStorage& s)
{
    std::vector<uint16_t> ids;
    for (int32_t i = 0; i < s.Count(); ++i)
        ids.push_back(RecordItemId(s.GetItems(i)));
    return ids;
}

// Each id becomes four upper-case hex digits and a space, so a list of two reads "0809 000A " and
// the expected texts need their trailing space too. The longest piece is five characters and a
// terminator, which fits the buffer.
std::string IdText(const std::vector<uint16_t>& ids)
{
    std::string t;
    char buf[8];
    for (uint16_t id : ids) {
        std::snprintf(buf, sizeof buf, "%.4X ", id);
        t += buf;
    }
    return t;
}

TEST(XLSRecordStorage, BaseStorage)
{
    TBaseRecordStorage s;
    // Sizes count the 4-byte record header as well as the data: one record without data gives 4,
    // and the same record with 6 bytes gives 10.
    EXPECT_EQ(s.GetTotalSize(), 0);
    EXPECT_EQ(s.Find(0x0203), -1);
    s.Add(MakeRecordHeader(0x0203, 0), nullptr);
    EXPECT_EQ(s.GetTotalSize(), 4);
    EXPECT_EQ(s.Find(0x0203), 0);
    // Replace rewrites the length in the header from 0 to 6 and returns the item's block. GetItems
    // must give that same pointer afterwards, so pointers fetched before a Replace should not be
    // relied on.
    uint8_t* b = s.Replace(0, 6, "abcdef");
    EXPECT_EQ(RecordItemLength(b), 6);
    EXPECT_EQ(std::memcmp(RecordItemData(b), "abcdef", 6), 0);
    EXPECT_EQ(s.GetItems(0), b);
    TBaseRecordStorage copy;
    s.CopyTo(copy);
    EXPECT_EQ(copy.GetTotalSize(), 10);
    TXLSStream out;
    out.OpenMemory();
    s.SaveToStream(out);
    EXPECT_EQ(out.Size(), 10);
}

TEST(XLSRecordStorage, PlacingRequiredRecords)
{
    struct TCase {
        const char* Name;
        bool Globals;
        std::vector<std::pair<uint16_t, uint16_t>> Records; // id, length; 0x8xxx = placeholder
        std::string Expected;                               // main list ids, or the error text
    };
    // The order of the expected ids is the point of each case. Placing 8002 in an empty globals
    // storage, for instance, also brings in 8001 and all that stands before it, and 0055 met after
    // 023E stays ahead of 0200 and is not listed twice.
    const std::vector<TCase> cases = {
        {"WINDOW1 right after BOF pulls the nine defaults before it", true, {{0x0809, 16}, {0x003D, 18}},
         "0809 005C 0042 0161 013D 009C 0019 0012 0013 01AF 003D "},
        {"placeholder pulls defaults too; placed twice is no error", true, {{0x0809, 16}, {0x8002, 0}, {0x8002, 0}},
         "0809 005C 0042 0161 013D 009C 0019 0012 0013 01AF 003D 0040 008D 0022 000E 01B7 00DA 8001 8002 "},
        {"EOF places every default still waiting", false, {{0x0809, 8}, {0x000A, 0}},
         "0809 000D 000C 000F 0011 0010 005F 002B 002A 0082 0080 0225 0081 8101 8102 8103 0083 0084 00A1 0012 0055 "
         "0200 8104 8105 023E 8106 000A "},
        {"a BIFF4 sheet BOF is stored as 0809", false, {{0x0409, 6}}, "0809 "},
        {"a second WINDOW2 of another length", false, {{0x0809, 16}, {0x023E, 18}, {0x023E, 10}},
         "Size missmatch on default record 023E"},
        {"a record met after its default was pulled in takes its place", false,
         {{0x0809, 16}, {0x023E, 18}, {0x0055, 2}},
         "0809 000D 000C 000F 0011 0010 005F 002B 002A 0082 0080 0225 0081 8101 8102 8103 0083 0084 00A1 0012 0055 "
         "0200 8104 8105 023E "},
        {"a globals BOF of another id", true, {{0x0409, 6}}, "Excpected default record 0409 not found."},
    };
    for (const auto& c : cases) {
        // Both storages are made anew for each case, since defaults pulled in by one case would
        // alter the placing in the next.
        TRecordStorageGlobals g;
        TRecordStorageSheet s;
        // The casts give both branches one common type; the conditional could not otherwise yield
        // a single reference to either storage.
        TRecordStorage& st = c.Globals ? static_cast<TRecordStorage&>(g) : static_cast<TRecordStorage&>(s);
        std::string error;
        try {
            for (auto [id, len] : c.Records) {
                std::string data(len, '\x5A');
                // Ids from 0x8000 up carry no data and go to PlaceInternal; the others go through
                // SetDefaultRecord with filler bytes of the stated length.
                if (id >= 0x8000)
                    st.PlaceInternal(id);
                else
                    st.SetDefaultRecord(MakeRecordHeader(id, len), data.data());
            }
        } catch (const std::exception& e) {
            // An exception ends the case's remaining records, and the message is then compared in
            // place of the id list.
            error = e.what();
        }
        EXPECT_EQ(error.empty() ? IdText(Ids(st)) : error, c.Expected) << c.Name;
    }
    // Kept lengths and contents: the file's BIFF5 BOF keeps its 8 bytes, defaults theirs.
    TRecordStorageSheet s;
    s.SetDefaultRecord(MakeRecordHeader(0x0809, 8), "12345678");
    // The EOF record pulls in the waiting defaults, which is what makes the column width and
    // WSBOOL values readable below.
    s.SetDefaultRecord(MakeRecordHeader(0x000A, 0), nullptr);
    EXPECT_EQ(RecordItemLength(s.GetItems(0)), 8);
    EXPECT_EQ(s.GetDEFCOLWIDTH(), 8);
    EXPECT_EQ(s.GetWSBOOL(), 0x04C1);
    TRecordStorageGlobals g;
    g.PlaceInternal(0x8005);
    const uint8_t* wa = g.GetItems(g.Find(0x005C));
    EXPECT_EQ(RecordItemLength(wa), 112);
    // Five bytes are compared, the four digits and the literal's terminating zero, so they cover
    // offsets 107 to 111, the last of the 112.
    EXPECT_EQ(std::memcmp(RecordItemData(wa) + 107, "5246", 5), 0);
    // The name is 4 bytes of UTF-8 but 3 characters, hence the length 3. With flag 1 at offset 2
    // the characters take two bytes each from offset 3: Z at 3, o at 5, ë (0xEB) at 7, and space
    // padding from 9. The pointer taken before the call is read after it, so the name must be
    // written in place.
    g.SetUserName("Zo\xc3\xab");
    EXPECT_EQ(RecordItemData(wa)[0], 3);
    EXPECT_EQ(RecordItemData(wa)[2], 1);
    EXPECT_EQ(RecordItemData(wa)[7], 0xEB);
    EXPECT_EQ(RecordItemData(wa)[9], 0x20);
}

// LibreOffice's globals, as the reader keeps them: raw records in file order, the
// required records at their place (with the file's data), placeholders where decoded
// records stood, the defaults the file lacks pulled in before the first that follows.
TEST(XLSRecordStorage, LibreOfficeGlobalsAgainstTheirRecords)
{
    TXLSErrorManager errors;
    TXc12Manager book(&errors);
    TBIFF5 xls(&book);
    xls.SetFilename(Fixture("lo_plain.xls"));
    xls.LoadFromFile();
    const std::string ids = IdText(Ids(xls.Globals()));
    EXPECT_EQ(ids, "0809 00E1 00C1 00E2 005C 0042 0161 01C0 013D 009C 0019 0012 0013 01AF 01BC 003D 0040 008D 0022 000E "
                   "01B7 00DA 8001 0160 8002 008C 01C1 00EB 8003 8004 8005 000A ");
    // The records kept with the file's bytes: compare with the record list.
    std::string records = Sh(Xlsdump() + " --records --data " + Quote(Fixture("lo_plain.xls"))).Out;
    const int32_t w1 = xls.Globals().Find(0x003D);
    // Stops the test here if the record is lacking, as the index is used for GetItems next.
    ASSERT_GE(w1, 0);
    std::string hex;
    const uint8_t* item = xls.Globals().GetItems(w1);
    for (int i = 0; i < RecordItemLength(item); ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", RecordItemData(item)[i]);
        hex += b;
    }
    // The dump gives ids in decimal, so 0x003D is looked up as 61; the length and the whole data
    // must match in one piece.
    EXPECT_NE(records.find("\"id\": 61, \"length\": 18, \"data\": \"" + hex + "\""), std::string::npos);
}

} // namespace
