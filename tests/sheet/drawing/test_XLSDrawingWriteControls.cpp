// The write side of .xls form controls: the OBJ records of new and changed
// controls, the corpus controls written as read (byte for byte), the
// setters of the control items and the macro names they give the workbook.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheet/drawing/escher/UControlObjects.h"
#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/drawing/escher/UEscherGroup.h"
#include "sheet/drawing/escher/UEscherShapes.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/XLSRecordWalk.h"
#include "sheet/xls/XlsTestUtil.h"
#include "XLSDrawingTestSupport.h"

using namespace xlstest;

namespace {

// Reads two bytes, low byte first, at any alignment: 15 00 gives 0x0015. The caller has to make
// sure that both bytes exist.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// An OBJ body split as the drawing reader splits it: ftLbsData runs to the
// end of the record, and a list control gets its ftEnd after it.
std::vector<TObjSubRecord> SplitObj(const std::vector<uint8_t>& body)
{
    // Walks the record as a chain of four-byte headers, type and then length, each followed by its
    // data. The type is kept even where the reader under test may not know it, so ParseObjData
    // gets the whole chain.
    std::vector<TObjSubRecord> out;
    uint16_t ot = 0;
    size_t at = 0;
    while (body.size() - at >= 4) {
        TObjSubRecord r;
        r.Ft = Le16(body.data() + at);
        const size_t cb = Le16(body.data() + at + 2);
        at += 4;
        // The length field of ftLbsData can not be used to cut the data: the new list box below
        // stores 0x1FEE there while only 10 bytes follow. So the rest of the body is taken whole
        // and the walk ends.
        if (r.Ft == 0x13) {
            r.Data.assign(body.begin() + long(at), body.end());
            out.push_back(r);
            // The list data has swallowed the tail of the body, so for a list box (0x12) or a
            // drop-down (0x14) an empty sub-record is added by hand to close the chain.
            if (ot == 0x12 || ot == 0x14)
                out.push_back(TObjSubRecord{});
            break;
        }
        // ftEnd closes the chain with empty data; bytes after it are not looked at.
        if (r.Ft == 0) {
            out.push_back(r);
            break;
        }
        r.Data.assign(body.begin() + long(at), body.begin() + long(std::min(at + cb, body.size())));
        at += cb;
        // The object type is the first field of ftCmo (0x15). It is remembered here because the
        // ftLbsData branch needs it, which works as long as ftCmo comes first in the record.
        if (r.Ft == 0x15 && r.Data.size() >= 2)
            ot = Le16(r.Data.data());
        out.push_back(r);
    }
    return out;
}

std::vector<uint8_t> ObjData(const TShapeOutsideMso& c)
{
    // The controls come from two class families that each have their own ObjData: those with a
    // text and a macro, and those under TShapeControl. An item of neither family makes the
    // reference cast throw std::bad_cast.
    if (auto* t = dynamic_cast<const TShapeOutsideMsoBaseTextMacro*>(&c))
        return t->ObjData();
    return dynamic_cast<const TShapeControl&>(c).ObjData();
}

// Every field a control's OBJ record carries.
std::string DumpControl(const TShapeOutsideMso& c)
{
    // The dump is the equality test of this file: two controls count as equal when their strings
    // are. A field added to a control has to be added here too, or its loss goes unnoticed by the
    // dump comparisons.
    std::string out = "id=" + std::to_string(c.ObjectId) + " flags=" + std::to_string(c.ObjFlags);
    // An empty field is left out of the dump, so the name shows up just when there are bytes to
    // compare.
    auto bytes = [&](const char* name, const std::vector<uint8_t>& b) {
        if (!b.empty())
            out += std::string(" ") + name + "=" + Hex(b);
    };
    // Kept sub-records are printed even when their data is empty, since their presence and order
    // are part of what has to be written again.
    auto kept = [&](const std::vector<TObjSubRecord>& k) {
        for (const TObjSubRecord& r : k)
            out += " kept" + std::to_string(r.Ft) + "=" + Hex(r.Data);
    };
    // Drop-downs take this branch as well; the combo flag in the dump tells them from list boxes.
    if (auto* l = dynamic_cast<const TShapeControlListBox*>(&c)) {
        out += std::string(" list combo=") + (l->Combo ? "1" : "0") + " cmo=" + Hex(l->Cmo.Rest);
        bytes("sbs", l->Sbs);
        bytes("linked", l->LinkedCell);
        bytes("macro", l->Macro);
        const TObjLBS& d = *l->List;
        out += " fmla=" + Hex(d.Formula) + " res=" + std::to_string(d.Reserved) + " pad=" + std::to_string(d.Pad) +
               " lines=" + std::to_string(d.Lines) + " sel=" + std::to_string(d.Sel) +
               " lflags=" + std::to_string(d.Flags) + " edit=" + std::to_string(d.IdEdit);
        // The class of the list data decides which tail is dumped: a selection for a list box;
        // style, line count and width for a drop-down.
        if (auto* lb = dynamic_cast<const TObjLBSListBox*>(&d))
            bytes("selection", lb->Selection);
        if (auto* cb = dynamic_cast<const TObjLBSComboBox*>(&d))
            out += " style=" + std::to_string(cb->Style) + " drop=" + std::to_string(cb->DropLines) +
                   " width=" + std::to_string(cb->MinWidth);
        kept(l->Kept);
    } else if (auto* s = dynamic_cast<const TShapeControlScrollBar*>(&c)) {
        out += " scroll cmo=" + Hex(s->Cmo.Rest);
        bytes("sbs", s->Sbs);
        bytes("sbsfmla", s->SbsFmla);
        bytes("macro", s->Macro);
        kept(s->Kept);
    } else if (auto* t = dynamic_cast<const TShapeOutsideMsoBaseTextMacro*>(&c)) {
        out += " text cmo=" + Hex(t->Cmo.Rest);
        bytes("macro", t->Macro);
        // A radio button is also a check box, so it passes through this block and the next one and
        // shows its ftCbls fields along with its own.
        if (auto* cb = dynamic_cast<const TShapeControlCheckBox*>(t)) {
            bytes("cbls", cb->Cbls);
            bytes("cblsfmla", cb->CblsFmla);
            bytes("cblsdata", cb->CblsData);
        }
        if (auto* rb = dynamic_cast<const TShapeControlRadioButton*>(t)) {
            bytes("rbo", rb->Rbo);
            bytes("rbodata", rb->RboData);
        }
        kept(t->Kept);
    }
    return out;
}

bool IsControl(const TShapeOutsideMso* i)
{
    // A cast of a null pointer gives null, so a shape without an interface object is simply no
    // control.
    return dynamic_cast<const TShapeControl*>(i) || dynamic_cast<const TShapeOutsideMsoBaseTextMacro*>(i);
}

// A fresh control of the same kind as c.
std::unique_ptr<TShapeOutsideMso> SameKind(const TShapeOutsideMso& c)
{
    // Derived kinds have to be asked for before their bases: a drop-down is also a list box, and a
    // radio button below is also a check box. In the other order both would come back as the base
    // kind.
    if (dynamic_cast<const TShapeControlComboBox*>(&c))
        return std::make_unique<TShapeControlComboBox>(0);
    if (dynamic_cast<const TShapeControlListBox*>(&c))
        return std::make_unique<TShapeControlListBox>(0, false);
    if (dynamic_cast<const TShapeControlScrollBar*>(&c))
        return std::make_unique<TShapeControlScrollBar>(0);
    if (dynamic_cast<const TShapeControlRadioButton*>(&c))
        return std::make_unique<TShapeControlRadioButton>(0, nullptr);
    if (dynamic_cast<const TShapeControlCheckBox*>(&c))
        return std::make_unique<TShapeControlCheckBox>(0, nullptr);
    // Whatever matched none of the kinds above becomes a button, so the argument has to be a
    // control.
    return std::make_unique<TShapeControlButton>(0, nullptr);
}

// The OBJ record written, read into a fresh control of the kind; that
// control must dump as the first one and write the same bytes again.
void ExpectReadsBack(const TShapeOutsideMso& c)
{
    const std::vector<uint8_t> bytes = ObjData(c);
    std::vector<TObjSubRecord> subs = SplitObj(bytes);
    auto back = SameKind(c);
    std::vector<std::string> warnings;
    // The scratch drawing has no group, names or other context; it is there to give the parser a
    // place for its warnings.
    TEscherDrawing d(nullptr, nullptr, nullptr, &warnings);
    // A failed assertion leaves this helper only. The calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(back->ParseObjData(subs, d));
    // The streamed part is evaluated on failure alone, so front() is not called on the empty
    // vector of a good run.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // A changed list control reads back as read: compare with its fields.
    std::string want = DumpControl(c), got = DumpControl(*back);
    EXPECT_EQ(got, want);
    // The byte comparison catches what the dump does not print, such as the order of the
    // sub-records.
    EXPECT_EQ(Hex(ObjData(*back)), Hex(bytes));
}

void CollectControls(const TShape& s, std::vector<const TShape*>& out)
{
    // A shape is added before its children, so the list follows the order of the drawing tree. The
    // tests below pair it by index with OBJ records, which depends on this order.
    if (IsControl(s.Interface.get()))
        out.push_back(&s);
    if (auto* g = dynamic_cast<const TShapeGroup*>(&s))
        for (int32_t i = 0; i < g->GetCount(); ++i)
            CollectControls(*g->GetItems(i), out);
}

// The client-anchored shape of a control, as the drawing holds one.
std::unique_ptr<TShapeClientAnchor> ControlShape(uint32_t spid, std::unique_ptr<TShapeOutsideMso> control)
{
    // The shape takes ownership of the control. Tests that need the control afterwards reach it
    // through the shape's Interface or through the item made for the shape.
    auto s = std::make_unique<TShapeClientAnchor>();
    s->Spid = spid;
    s->ShapeType = 201;
    s->Flags = 0xA00;
    s->Interface = std::move(control);
    return s;
}

// Drawings with controls, written whole and read again: the controls'
// shapes, OBJ fields and texts come back as they were.
std::unique_ptr<TEscherDrawing> WriteAndReadBack(TEscherDrawing& d, const std::vector<std::string>* names)
{
    // Writing does not use up the drawing, so a test may write it once to look at the bytes and
    // again through this helper. The corpus test passes the source drawing's own names so that
    // macro names can be compared on both sides.
    TXLSStream s;
    s.OpenMemory();
    d.WriteDrawing(s);
    auto back = std::make_unique<TEscherDrawing>(nullptr, names, nullptr);
    ReadDrawingFromStart(s, *back);
    return back;
}

std::string DumpControls(TEscherDrawing& d)
{
    std::vector<const TShape*> shapes;
    CollectControls(d.Root(), shapes);
    std::string out;
    for (const TShape* s : shapes) {
        out += std::to_string(s->Spid) + " type " + std::to_string(s->ShapeType) + " " + DumpControl(*s->Interface);
        // The anchor cells are added just for client-anchored shapes; a control held by another
        // class of shape, as inside a group, is compared without them.
        if (auto* c = dynamic_cast<const TShapeClientAnchor*>(s))
            for (uint32_t v : {c->Anchor.Col1, c->Anchor.Row1, c->Anchor.Col2, c->Anchor.Row2})
                out += " a" + std::to_string(v);
        // Of the formatting runs only the number is compared, not what is in them.
        if (auto* t = dynamic_cast<const TShapeOutsideMsoBaseText*>(s->Interface.get()))
            out += " text=" + t->Text + " runs=" + std::to_string(t->Runs.size());
        out += "\n";
    }
    return out;
}

// One BIFF record without its four-byte header: the length is the size of Body.
struct TRec {
    uint16_t Id;
    std::vector<uint8_t> Body;
};

std::vector<TRec> Records(const TXLSStream& s)
{
    std::vector<TRec> out;
    const uint8_t* p = s.Data();
    // Each step moves past the header and the body, so a record of 26 bytes advances by 30. The
    // loop ends when fewer than four bytes are left for another header.
    for (int64_t at = 0; at + 4 <= s.Size();) {
        const uint16_t len = Le16(p + at + 2);
        out.push_back({Le16(p + at), std::vector<uint8_t>(p + at + 4, p + at + 4 + len)});
        at += 4 + len;
    }
    return out;
}

// The OBJ records of controls in a written drawing, in order.
std::vector<std::vector<uint8_t>> ControlObjRecords(const TXLSStream& s)
{
    std::vector<std::vector<uint8_t>> out;
    for (const TRec& r : Records(s)) {
        // Six bytes are needed before the object type at offset 4 can be read: two of sub-record
        // type, two of length and two of object type. A record that does not begin with ftCmo has
        // no such field there.
        if (r.Id != 0x005D || r.Body.size() < 6 || Le16(r.Body.data()) != 0x15)
            continue;
        const uint16_t ot = Le16(r.Body.data() + 4);
        // The object types of the six control kinds, for instance 0x07 for a button, 0x0B for a
        // check box, 0x12 for a list box and 0x14 for a drop-down. OBJ records of other objects
        // are passed over. The corpus walk further down repeats this filter and has to stay in
        // step with it.
        if (ot == 0x07 || ot == 0x0B || ot == 0x0C || ot == 0x11 || ot == 0x12 || ot == 0x14)
            out.push_back(r.Body);
    }
    return out;
}

TEST(XLSDrawingWriteControls, NewControlsWriteTheirObjRecords)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TShapeOutsideMso>()> make;
        // The size of the record body, without the BIFF header.
        size_t length;
        const char* hex; // whole record when given
    };
    // The lengths add up from sub-records with four-byte headers. A button is ftCmo 22 and ftEnd
    // 4, so 26; a check box adds ftCbls with 16 and gets 42. A list box is 22 + 24 + 16 + 14 = 76
    // and ends with its list data, with no ftEnd. A drop-down carries 10 bytes more in that tail,
    // style, lines, width and four bytes after them, which makes 86.
    const std::vector<Case> cases = {
        {"button", [] { return std::make_unique<TShapeControlButton>(5, nullptr); }, 26,
         "15001200" "0700" "0500" "1140" "000000000000000000000000" "00000000"},
        {"check box", [] { return std::make_unique<TShapeControlCheckBox>(6, nullptr); }, 42,
         "15001200" "0b00" "0600" "1100" "000000000000000000000000" "0a000c00" "000000000000000000000000"
         "00000000"},
        {"radio button", [] { return std::make_unique<TShapeControlRadioButton>(7, nullptr); }, 42, nullptr},
        {"scroll bar", [] { return std::make_unique<TShapeControlScrollBar>(8); }, 50, nullptr},
        // ftCmo, ftSbs, ftSbsFmla of the linked cell B2, ftLbsData without a source.
        {"list box", [] { return std::make_unique<TShapeControlListBox>(9, false); }, 76,
         "15001200" "1200" "0900" "1120" "000000000000000000000000"
         "0c001400" "00000000" "0000" "0000" "0400" "0100" "0500" "0000" "1000" "0100"
         "0e000c00" "0500" "00000000" "240100010000"
         "1300ee1f" "0000" "0a00" "0100" "0800" "0000"},
        {"drop-down list", [] { return std::make_unique<TShapeControlComboBox>(10); }, 86, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = c.make();
        const std::vector<uint8_t> bytes = ObjData(*control);
        EXPECT_EQ(bytes.size(), c.length);
        if (c.hex) {
            EXPECT_EQ(Hex(bytes), c.hex);
        }
        ExpectReadsBack(*control);
        // The OBJ record as a BIFF record: header and the sub-records.
        TXLSStream s;
        s.OpenMemory();
        // Scroll bars and list controls are checked to be exactly one record, so a list box has to
        // give 4 + 76 = 80 bytes. The controls with texts are left out of this check.
        if (auto* sc = dynamic_cast<TShapeControl*>(control.get())) {
            sc->Write(s);
            ASSERT_EQ(s.Size(), int64_t(4 + c.length));
            EXPECT_EQ(Le16(s.Data()), 0x005D);
            EXPECT_EQ(Le16(s.Data() + 2), c.length);
        }
    }
}

// What a list control writes once changed: the fields, not the bytes read.
TEST(XLSDrawingWriteControls, ChangedListControlsWriteTheirFields)
{
    // A drop-down read from a file: autofilter flags, no linked cell, a 3-D
    // source range and trailing bytes in its list data.
    TShapeControlComboBox combo(0);
    // The reserved bytes 1 to 12 in ftCmo and the pair 0xAA 0xBB in the list data are markers:
    // they belong to no field the test sets, so they show whether stored bytes are written again.
    // The list data begins with an 18-byte formula part whose 0x3B token names sheet entry 2, rows
    // 1 to 9 and column 2.
    std::vector<TObjSubRecord> subs = {
        {0x15, {0x14, 0, 3, 0, 0x01, 0x21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {0x0C, {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 5, 0, 0, 0, 16, 0, 1, 0}},
        {0x13, {18, 0, 11, 0, 0, 0, 0, 0, 0x3B, 2, 0, 1, 0, 9, 0, 2, 0, 2, 0, 0,
                4, 0, 0, 0, 0x01, 0x03, 0, 0, 8, 0, 10, 0, 0, 0, 0xAA, 0xBB, 0, 0, 0, 0}},
        {0, {}}};
    std::vector<std::string> warnings;
    TEscherDrawing d(nullptr, nullptr, nullptr, &warnings);
    ASSERT_TRUE(combo.ParseObjData(subs, d));
    const std::vector<uint8_t> asRead = combo.ObjData();
    // As read: ftCmo with its reserved bytes, ftSbs, the list data whole.
    EXPECT_EQ(asRead.size(), size_t(22 + 24 + 4 + 40));
    // An unchanged control gives its list data back byte for byte, markers included.
    EXPECT_EQ(Hex(std::vector<uint8_t>(asRead.end() - 40, asRead.end())), Hex(subs[2].Data));
    int32_t sheet, c1, r1, c2, r2;
    // There is no ftSbsFmla among the sub-records, and a missing link is reported by an exception,
    // not by a made-up cell.
    EXPECT_THROW(combo.GetLinkedCell(c1, r1), std::runtime_error);
    combo.GetSourceRange(sheet, c1, r1, c2, r2);
    EXPECT_EQ(sheet, 2);
    EXPECT_EQ(r2, 9);
    EXPECT_EQ(c2, 2);
    ExpectReadsBack(combo);

    // Set again, the range is a 2-D one; the written list data is built.
    combo.SetSourceRange(0, 0, 0, 9);
    // The new range is given as column, row, column, row, counted from 0, so it is A1:A10.
    combo.GetSourceRange(sheet, c1, r1, c2, r2);
    // Minus one stands for a range that names no sheet.
    EXPECT_EQ(sheet, -1);
    const std::vector<uint8_t> changed = combo.ObjData();
    // The list data starts at 46, after ftCmo (22) and ftSbs (24). The formula part is now 16
    // bytes: 2 for the token length, 4 reserved, 9 for the 2-D area token 0x25 and 1 of padding.
    // The line count 4 and the flags 0x0301 survive from the file, while the 0xAA 0xBB marker is
    // gone because the data is built from fields.
    EXPECT_EQ(Hex(std::vector<uint8_t>(changed.begin() + 46, changed.end())),
              "1300ee1f" "1000" "0900" "00000000" "25" "0000" "0900" "0000" "0000" "00" "0400" "0000" "0103"
              "0000" "0800" "0a00" "0000" "00000000");
    ExpectReadsBack(combo);

    // Made an autofilter drop-down, a control read from a file is written
    // from its fields, so the change is not lost.
    TShapeControlComboBox read(0);
    // Offset 30 is the low byte of DropLines: 20 bytes of formula part, then lines, selection,
    // flags, edit id and style at two bytes each. A value other than 10 is needed so that the
    // reset by MakeAutoFilter can be seen.
    subs[2].Data[30] = 3; // 3 lines dropped down
    ASSERT_TRUE(read.ParseObjData(subs, d));
    // Parsing leaves Changed off, which is what makes ObjData repeat the stored list data.
    EXPECT_FALSE(read.Changed);
    EXPECT_EQ(read.ComboList().DropLines, 3);
    const std::string before = Hex(read.ObjData());
    read.MakeAutoFilter(true);
    // Without this flag the writer would repeat the stored bytes and the new line count would not
    // reach the file.
    EXPECT_TRUE(read.Changed);
    EXPECT_EQ(read.ComboList().DropLines, 10);
    EXPECT_NE(Hex(read.ObjData()), before);
    ExpectReadsBack(read);

    // A list box with a multiple selection writes one byte an entry.
    TShapeControlListBox list(4, false);
    // The fields are set directly, without a setter. They still reach the record because a new
    // control has no stored bytes to repeat and is written from its fields.
    list.List->Lines = 3;
    list.List->Flags = 0x10;
    // The cast holds because the control was made as a list box, not as a drop-down. Selection
    // needs as many entries as Lines, here 3, since the reader goes by the line count.
    static_cast<TObjLBSListBox&>(*list.List).Selection = {1, 0, 1};
    // A new list box is linked to B2, column 1 and row 1 counted from 0; this moves the link to
    // H2.
    list.SetLinkedCell(7, 1); // same row, another column
    int32_t col, row;
    list.GetLinkedCell(col, row);
    EXPECT_EQ(col, 7);
    EXPECT_EQ(row, 1);
    const std::vector<uint8_t> lb = list.ObjData();
    // Three lines give three bytes at the very end of the record, 1 for a selected entry and 0 for
    // the others.
    EXPECT_EQ(Hex(std::vector<uint8_t>(lb.end() - 3, lb.end())), "010001");
    ExpectReadsBack(list);
}

// The items' A1 properties: what parses is stored, what does not raises and
// leaves the control as it was.
// An OBJ record that can not be one BIFF record raises and writes nothing.
TEST(XLSDrawingWriteControls, OversizedObjRecordsRaiseAndWriteNothing)
{
    TShapeControlComboBox combo(1);
    // With Changed off the control writes its stored Body, so the 9000 bytes set next really get
    // to the writer.
    combo.Changed = false;
    combo.List->Body.assign(9000, 0);
    TShapeControlButton button(2, nullptr);
    // A BIFF8 record body holds at most 8224 bytes, so one kept sub-record of 8300 is already too
    // much.
    button.Kept.push_back(TObjSubRecord{0x09, std::vector<uint8_t>(8300, 1)});
    TShapeControlScrollBar scroll(3);
    // 70000 does not even fit the 16-bit length field; cut to 16 bits it would look like a small,
    // valid length.
    scroll.Macro.assign(70000, 0);
    for (TShapeOutsideMso* c : std::vector<TShapeOutsideMso*>{&combo, &button, &scroll}) {
        // The dump holds the oversized bytes as hex, so the trace keeps just its first 40
        // characters.
        SCOPED_TRACE(DumpControl(*c).substr(0, 40));
        TXLSStream s;
        s.OpenMemory();
        EXPECT_THROW(c->Write(s), std::runtime_error);
        // The size has to be known before the header goes out. A header written first would leave
        // half a record in the stream after the exception.
        EXPECT_EQ(s.Size(), 0);
    }
}

TEST(XLSDrawingWriteControls, ItemsParseAndFormatTheirReferences)
{
    TEscherDrawing d(nullptr, nullptr, nullptr);
    d.Root().AddChild(ControlShape(1025, std::make_unique<TShapeControlListBox>(1, false)));
    TControlObjects objects(&d);
    // The item refers to a shape that stays in the drawing; it is looked up there because
    // ControlShape handed it over to the tree.
    TControlListBox& list = *objects.ListBoxes.AddExistingShape(static_cast<TShapeClientAnchor*>(d.Root().GetItems(0)));
    // The default link is stored as column 1, row 1, counted from 0, and shown as an absolute
    // reference.
    EXPECT_EQ(list.GetDestCell(), "$B$2");
    EXPECT_THROW(list.GetSourceArea(), std::runtime_error); // "No source area assigned"

    struct Case {
        bool area;
        const char* text;
        const char* shown; // nullptr: raises
        int32_t col, row;  // the linked cell stored
    };
    // Cells are stored from 0, so D7 is column 3, row 6. IW is the 257th column (9 * 26 + 23), one
    // past the last one, IV. A cell setter refuses an area and an area setter refuses a single
    // cell. Corners in the wrong order are sorted, so C3:B2 is shown as $B$2:$C$3. The columns col
    // and row are not looked at for areas.
    const Case cases[] = {
        {false, "D7", "$D$7", 3, 6},
        {false, "$C$5", "$C$5", 2, 4},
        {false, "D$7", "$D$7", 3, 6},
        {false, "A1:B2", nullptr, 0, 0},
        {false, "IW1", nullptr, 0, 0},    // past the 256 columns of a BIFF8 cell
        {false, "A65537", nullptr, 0, 0}, // past its 65536 rows
        {false, "", nullptr, 0, 0},
        {true, "A1", nullptr, 0, 0},
        {true, "A1:A10", "$A$1:$A$10", 0, 0},
        {true, "$B$2:C3", "$B$2:$C$3", 0, 0},
        {true, "C3:B2", "$B$2:$C$3", 0, 0},
        {true, "A1:IW2", nullptr, 0, 0},
        {true, "A1:", nullptr, 0, 0},
    };
    // The cases run on one and the same list box, so each starts from what the earlier ones left.
    // The state is therefore taken anew for every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint8_t> bytes = list.Control().ObjData();
        if (!c.shown) {
            // Written as try and catch because the text of the message is checked, which
            // EXPECT_THROW can not do.
            try {
                if (c.area)
                    list.SetSourceArea(c.text);
                else
                    list.SetDestCell(c.text);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.area ? "Invalid area reference" : "Invalid cell reference");
            }
            // The record is the same as before the call, so a refused reference has touched
            // neither the link nor the source.
            EXPECT_EQ(Hex(list.Control().ObjData()), Hex(bytes));
            continue;
        }
        if (c.area) {
            list.SetSourceArea(c.text);
            EXPECT_EQ(list.GetSourceArea(), c.shown);
        } else {
            list.SetDestCell(c.text);
            EXPECT_EQ(list.GetDestCell(), c.shown);
            int32_t col, row;
            list.Control().GetLinkedCell(col, row);
            EXPECT_EQ(col, c.col);
            EXPECT_EQ(row, c.row);
        }
        ExpectReadsBack(list.Control());
    }
}

// Items are deleted with their shapes, by index, by id and all at once.
TEST(XLSDrawingWriteControls, ItemsGoWithTheirShapes)
{
    TEscherDrawing d(nullptr, nullptr, nullptr);
    TControlObjects objects(&d);
    uint32_t spid = 1025;
    // Appends the shape and returns the last child of the root, which is the one just added. The
    // ids count up from 1025: drop-downs 1025 to 1027, list box 1028, button 1029, check box 1030,
    // radio button 1031, scroll bar 1032.
    auto add = [&](std::unique_ptr<TShapeOutsideMso> c) {
        d.Root().AddChild(ControlShape(spid++, std::move(c)));
        return static_cast<TShapeClientAnchor*>(d.Root().GetItems(d.Root().GetCount() - 1));
    };
    for (int i = 0; i < 3; ++i)
        objects.ComboBoxes.AddExistingShape(add(std::make_unique<TShapeControlComboBox>(uint16_t(i + 1))));
    objects.ListBoxes.AddExistingShape(add(std::make_unique<TShapeControlListBox>(4, false)));
    objects.Buttons.AddExistingShape(add(std::make_unique<TShapeControlButton>(5, nullptr)));
    objects.CheckBoxes.AddExistingShape(add(std::make_unique<TShapeControlCheckBox>(6, nullptr)));
    objects.RadioButtons.AddExistingShape(add(std::make_unique<TShapeControlRadioButton>(7, nullptr)));
    add(std::make_unique<TShapeControlScrollBar>(8)); // in no list
    EXPECT_EQ(objects.ComboBoxes.GetItems(2)->GetDisplayName(), "ComboBox 2");
    EXPECT_EQ(objects.RadioButtons.GetItems(0)->GetDisplayName(), "RadioButton 0");

    // An id that is not in the list is no error and removes nothing; all 8 shapes remain.
    objects.ComboBoxes.DeleteById(99);
    EXPECT_EQ(objects.ComboBoxes.Count(), 3);
    EXPECT_EQ(d.Root().GetCount(), 8);
    objects.ComboBoxes.DeleteById(1);
    ASSERT_EQ(objects.ComboBoxes.Count(), 2);
    // Ids are not given out anew after a deletion. With id 1 gone, the item with id 2 moves to
    // index 1 and keeps its id, so an index can not stand in for an id.
    EXPECT_EQ(objects.ComboBoxes.GetItems(1)->Id, 2);
    EXPECT_EQ(d.Root().GetCount(), 7);
    // Spid 1026 was the shape of the deleted item; it must be gone from the drawing, not just from
    // the list.
    for (int32_t i = 0; i < d.Root().GetCount(); ++i)
        EXPECT_NE(d.Root().GetItems(i)->Spid, 1026u);

    objects.Clear();
    EXPECT_EQ(objects.ComboBoxes.Count() + objects.ListBoxes.Count() + objects.Buttons.Count() +
                  objects.CheckBoxes.Count() + objects.RadioButtons.Count(),
              0);
    // Clear takes the shapes of the items with it: of the 7 left, 6 belonged to items.
    ASSERT_EQ(d.Root().GetCount(), 1);
    EXPECT_EQ(d.Root().GetItems(0)->Spid, 1032u); // the scroll bar stays
}

// A macro name becomes a defined name marked as a macro and a self
// reference of the workbook; the controls name it by position.
TEST(XLSDrawingWriteControls, MacroNamesAreDefinedNames)
{
    TEscherDrawing d(nullptr, nullptr, nullptr);
    TFormulaHandler formulas;
    // A name that is there first, so that the macro gets position 2 and a wrong position would
    // show in the token below.
    formulas.InternalNames().Add()->SetName("Area1");
    TControlObjects objects(&d, &formulas);
    d.Root().AddChild(ControlShape(1025, std::make_unique<TShapeControlButton>(1, nullptr)));
    d.Root().AddChild(ControlShape(1026, std::make_unique<TShapeControlCheckBox>(2, nullptr)));
    TControlButton& button = *objects.Buttons.AddExistingShape(static_cast<TShapeClientAnchor*>(d.Root().GetItems(0)));
    TControlCheckBox& box = *objects.CheckBoxes.AddExistingShape(static_cast<TShapeClientAnchor*>(d.Root().GetItems(1)));
    EXPECT_EQ(button.GetMacroName(), "");

    button.SetMacroName("Macro1");
    TInternalNames& names = formulas.InternalNames();
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.GetItems(1)->GetName(), "Macro1");
    EXPECT_TRUE(names.GetItems(1)->Options & 0x0008);
    const TExternalNames& ext = formulas.ExternalNames();
    // One sheet entry is added for the macro, with 0xFFFE in place of a sheet number, and it
    // points to the entry that stands for the workbook itself.
    ASSERT_EQ(ext.ExtSheets().size(), 1u);
    EXPECT_EQ(ext.ExtSheets()[0].FirstSheet, 0xFFFE);
    EXPECT_EQ(ext.SupBooks()[size_t(ext.ExtSheets()[0].SupBook)]->Marker, SUPBOOK_SELF);
    // The token part is 7 bytes: 0x39, sheet entry 0 and name 2, where names count from 1, so
    // Macro1 at index 1 becomes 2. With the token length, the reserved bytes and the padding that
    // is 14 bytes.
    EXPECT_EQ(Hex(button.Control().Macro), "0700" "00000000" "39" "0000" "0200" "0000" "00");
    EXPECT_EQ(button.GetMacroName(), "Macro1");
    // The macro adds 14 bytes of data and a four-byte header to the 26 of a plain button.
    EXPECT_EQ(button.Control().ObjData().size(), 26u + 18u);
    ExpectReadsBack(button.Control());

    // The same name in other letters: no second name, no second entry.
    box.SetMacroName("MACRO1");
    // Names are matched without regard to case, and the control then shows the spelling first
    // stored.
    EXPECT_EQ(names.Count(), 2);
    EXPECT_EQ(ext.ExtSheets().size(), 1u);
    EXPECT_EQ(box.GetMacroName(), "Macro1");
    ExpectReadsBack(box.Control());

    // Refused names add nothing.
    EXPECT_THROW(box.SetMacroName(""), std::runtime_error);
    EXPECT_EQ(names.Count(), 2);
    // The refused empty name leaves the macro set earlier in place.
    EXPECT_EQ(box.GetMacroName(), "Macro1");
    // Made without a formula handler, so there is no name table in which a macro name could be
    // defined.
    TControlObjects orphan(&d);
    TControlButton& lone = *orphan.Buttons.AddExistingShape(static_cast<TShapeClientAnchor*>(d.Root().GetItems(0)));
    EXPECT_THROW(lone.SetMacroName("Macro2"), std::runtime_error);
    EXPECT_EQ(names.Count(), 2);
    // The button of the first set stands on the same shape and is used again below, so that shape
    // has to outlive the second set.
    orphan.Forget();

    // Texts are cut to what a TXO record holds.
    button.SetText(std::string(32768, 'x'));
    // One character over the limit goes in and the last one is dropped, without an exception.
    EXPECT_EQ(button.GetText().size(), 32767u);
    objects.Forget();
}

void Assign(TShapeOutsideMso& from, TShapeOutsideMso& to)
{
    // AssignTo is declared apart in the two control families, as ObjData is, so the source is cast
    // to the family it belongs to.
    if (auto* m = dynamic_cast<TShapeOutsideMsoBaseTextMacro*>(&from))
        m->AssignTo(to);
    else
        dynamic_cast<TShapeControl&>(from).AssignTo(to);
}

// A copy of a control is a control of the same kind with what its OBJ
// record carries; list controls refuse to be copied.
TEST(XLSDrawingWriteControls, ControlsCopyIntoControlsOfTheirKind)
{
    // The order is check box, radio button, button, scroll bar; the refusals and the text copy
    // below pick the controls by these indexes.
    std::vector<std::unique_ptr<TShapeOutsideMso>> controls;
    auto check = std::make_unique<TShapeControlCheckBox>(3, nullptr);
    // A link to C5: token 0x24 with row 4 and column 2, counted from 0. Filling the optional
    // fields makes the copy differ from a fresh control, so a field that is not copied shows up.
    check->CblsFmla = {5, 0, 0, 0, 0, 0, 0x24, 4, 0, 2, 0, 0};
    check->CblsData = {1, 0, 0, 0, 0, 0, 0, 0};
    check->Macro = {7, 0, 0, 0, 0, 0, 0x39, 0, 0, 1, 0, 0, 0, 0};
    check->Text = "Tick";
    check->Runs.assign(2, TRecTXORUN{});
    controls.push_back(std::move(check));
    auto radio = std::make_unique<TShapeControlRadioButton>(4, nullptr);
    radio->Rbo = {0, 0, 0, 0, 1, 0};
    radio->RboData = {9, 0, 1, 0};
    // A byte in the rest of ftCmo, set to see that it is copied as it is.
    radio->Cmo.Rest[3] = 0x77;
    controls.push_back(std::move(radio));
    auto button = std::make_unique<TShapeControlButton>(5, nullptr);
    button->Text = "Run";
    controls.push_back(std::move(button));
    auto scroll = std::make_unique<TShapeControlScrollBar>(6);
    scroll->Sbs[8] = 100;
    scroll->SbsFmla = {5, 0, 0, 0, 0, 0, 0x24, 1, 0, 1, 0, 0};
    controls.push_back(std::move(scroll));
    for (const auto& c : controls) {
        SCOPED_TRACE(DumpControl(*c));
        // This gives an empty control of the right class; its contents arrive with Assign.
        std::unique_ptr<TShapeOutsideMso> copy = NewControlLike(*c);
        ASSERT_NE(copy, nullptr);
        // A number the sources do not have, which proves that assigning leaves the target its own
        // object id. Two objects of a drawing must not end up with the same one.
        copy->ObjectId = 40;
        Assign(*c, *copy);
        EXPECT_EQ(typeid(*copy), typeid(*c));
        EXPECT_EQ(copy->ObjectId, 40);
        // The id is part of both the dump and the record, so it is made equal before they are
        // compared.
        copy->ObjectId = c->ObjectId;
        EXPECT_EQ(DumpControl(*copy), DumpControl(*c));
        EXPECT_EQ(Hex(ObjData(*copy)), Hex(ObjData(*c)));
        if (auto* t = dynamic_cast<TShapeOutsideMsoBaseText*>(c.get())) {
            EXPECT_EQ(dynamic_cast<TShapeOutsideMsoBaseText&>(*copy).Text, t->Text);
        }
    }
    // Into another kind of control: refused, the target unchanged.
    TShapeControlCheckBox other(9, nullptr);
    const std::string before = DumpControl(other);
    // A button shares its base with the check box, and still the kinds have to match. The dump
    // taken before shows that the refusal came before anything was copied.
    EXPECT_THROW(Assign(*controls[2], other), std::runtime_error);
    EXPECT_THROW(Assign(*controls[3], other), std::runtime_error);
    EXPECT_EQ(DumpControl(other), before);
    // Into a plain text: the text alone.
    TShapeOutsideMsoBaseText text(0);
    Assign(*controls[0], text);
    EXPECT_EQ(text.Text, "Tick");

    TShapeControlListBox list(1, false);
    TShapeControlListBox target(2, false);
    try {
        // Refused even between two list boxes, so the reason is the source and not a difference of
        // kinds.
        list.AssignTo(target);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TShapeControlListBox: Assign not implemented");
    }
    // A plain text is no control, and the answer is null instead of an exception.
    EXPECT_EQ(NewControlLike(text), nullptr);

    // A whole shape copied in a drawing: its control and a new object id.
    TEscherDrawing d(nullptr, nullptr, nullptr);
    // The copy takes the next number after the highest one in the target drawing, hence 51.
    d.HighestObjectId = 50;
    auto shape = ControlShape(1025, NewControlLike(*controls[0]));
    Assign(*controls[0], *shape->Interface);
    TShapeClientAnchor copy;
    shape->AssignTo(copy, &d);
    ASSERT_NE(dynamic_cast<TShapeControlCheckBox*>(copy.Interface.get()), nullptr);
    EXPECT_EQ(copy.Interface->ObjectId, 51);
    copy.Interface->ObjectId = shape->Interface->ObjectId;
    EXPECT_EQ(DumpControl(*copy.Interface), DumpControl(*shape->Interface));
    TShapeClientAnchor listCopy;
    // Copying the whole shape hands on the refusal of its list control instead of leaving the
    // control out.
    EXPECT_THROW(ControlShape(1026, std::make_unique<TShapeControlListBox>(1, false))->AssignTo(listCopy, &d),
                 std::runtime_error);
}

// New items on an empty drawing: named by kind and id, written as the peer
// script builds them from the published tables of new shapes, and read back.
TEST(XLSDrawingWriteControls, NewItemsEqualThePeersBytes)
{
    // The group is needed here because new shapes made through the items take their ids from it.
    TMSOPictures group;
    TEscherDrawing d(&group, nullptr, nullptr);
    TControlObjects objects(&d);
    // A braced list is evaluated from left to right, so the list box is created before the
    // drop-down. The shape order tested below rests on that.
    std::vector<std::string> names = {objects.ListBoxes.Add()->GetDisplayName(),
                                      objects.ComboBoxes.Add()->GetDisplayName()};
    // The switch applies to the drop-downs added after it; the one above stays an ordinary one.
    objects.ComboBoxes.AutoFilter = true;
    names.push_back(objects.ComboBoxes.Add()->GetDisplayName());
    names.push_back(objects.Buttons.Add()->GetDisplayName());
    names.push_back(objects.RadioButtons.Add()->GetDisplayName());
    names.push_back(objects.CheckBoxes.Add()->GetDisplayName());
    EXPECT_EQ(names, (std::vector<std::string>{"ListBox 0", "ComboBox 0", "ComboBox Autofilter 1", "Button 0",
                                               "RadioButton 0", "CheckBox 0"}));
    ASSERT_EQ(d.Root().GetCount(), 6);
    EXPECT_GT(d.DrawingId, 0u); // the first new shape gave the drawing its cluster
    // One word a shape for the peer script, in the order in which the shapes were added above. The
    // two lists have to change together.
    const char* const kinds[] = {"listbox", "combobox", "autofilter", "button", "radio", "checkbox"};
    std::string args;
    for (int32_t i = 0; i < 6; ++i) {
        // The text id is handed to the script after a colon, as it is chosen at run time and ends
        // up in the bytes. A shape without one has 0 and gets the bare word.
        const uint32_t textId = d.Root().GetItems(i)->Properties.GetTextId();
        args += std::string(" ") + kinds[i] + (textId ? ":" + std::to_string(textId) : "");
    }
    // The autofilter drop-down as its factory made it.
    TShapeControlComboBox& filter = static_cast<TShapeControlComboBox&>(objects.ComboBoxes.GetItems(1)->Control());
    // An autofilter drop-down is set apart by its flags and style, and it has no linked cell.
    EXPECT_EQ(filter.ObjFlags, 0x2101);
    EXPECT_EQ(filter.ComboList().Style, 8);
    EXPECT_TRUE(filter.LinkedCell.empty());

    TXLSStream s;
    s.OpenMemory();
    d.WriteDrawing(s);
    const TRun peer = Sh("/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/drawing/xls_drawing_peer.py newshapes" + args);
    ASSERT_EQ(peer.Code, 0);
    // The script's answer is taken up to its first line break and compared as hex with the whole
    // written stream.
    EXPECT_EQ(Hex(std::vector<uint8_t>(s.Data(), s.Data() + s.Size())), peer.Out.substr(0, peer.Out.find('\n')));
    const std::vector<std::vector<uint8_t>> objs = ControlObjRecords(s);
    ASSERT_EQ(objs.size(), 6u);
    EXPECT_EQ(objs[3].size(), 26u); // the button: ftCmo and ftEnd
    auto back = WriteAndReadBack(d, nullptr);
    EXPECT_EQ(DumpControls(*back), DumpControls(d));
    objects.Forget();
}

// Every corpus drawing with controls, written whole and read again: the
// controls come back with their fields and texts, and their OBJ records are
// the ones read.
TEST(XLSDrawingWriteControls, CorpusDrawingsWithControlsReadBackAsWritten)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterXLSDrawings();
    int drawings = 0, controls = 0, withCharts = 0;
    for (const TCorpusFile& f : CorpusFiles("xls-BIFF8")) {
        if (!f.Password.empty())
            continue;
        TLoadedXls loaded;
        TXLSDrawingLayer* layer = nullptr;
        // A file that can not be loaded is skipped here; loading is not what this test is about.
        try {
            layer = loaded.Load(f.Path);
        } catch (const std::exception&) {
            continue;
        }
        if (!layer)
            continue;
        // Sheets are asked for by index and an index without a drawing gives null, so gaps do not
        // end the loop.
        for (int32_t sheet = 0; sheet < 256; ++sheet) {
            TXLSSheetDrawing* sd = layer->SheetDrawing(sheet);
            if (!sd)
                continue;
            TEscherDrawing& d = *sd->Drawing;
            std::vector<const TShape*> shapes;
            CollectControls(d.Root(), shapes);
            if (shapes.empty())
                continue;
            SCOPED_TRACE(f.Rel + " sheet " + std::to_string(sheet));
            bool chart = false;
            // Only the top level of the tree is searched for charts.
            for (int32_t i = 0; i < d.Root().GetCount(); ++i)
                chart = chart || dynamic_cast<const TShapeOutsideMsoChart*>(d.Root().GetItems(i)->Interface.get());
            if (chart) {
                ++withCharts; // the chart writer is not this test's business
                continue;
            }
            ++drawings;
            controls += int(shapes.size());
            TXLSStream s;
            s.OpenMemory();
            d.WriteDrawing(s);
            const std::vector<std::vector<uint8_t>> objs = ControlObjRecords(s);
            // The counts must agree before records and shapes are paired by index; the assertion
            // ends the test if they do not.
            ASSERT_EQ(objs.size(), shapes.size());
            for (size_t i = 0; i < shapes.size(); ++i)
                EXPECT_EQ(Hex(objs[i]), Hex(ObjData(*shapes[i]->Interface)));
            // The macro tokens hold positions in the name table, so the drawing read back gets the
            // same names to turn them into text.
            auto back = WriteAndReadBack(d, d.Names());
            EXPECT_EQ(DumpControls(*back), DumpControls(d));
            std::vector<const TShape*> again;
            CollectControls(back->Root(), again);
            ASSERT_EQ(again.size(), shapes.size());
            for (size_t i = 0; i < shapes.size(); ++i)
                if (auto* t = dynamic_cast<const TShapeOutsideMsoBaseTextMacro*>(shapes[i]->Interface.get())) {
                    EXPECT_EQ(static_cast<const TShapeOutsideMsoBaseTextMacro&>(*again[i]->Interface).GetMacroName(),
                              t->GetMacroName());
                }
        }
    }
    std::printf("drawings with controls written whole and read back %d (controls %d); left to the chart writer %d\n",
                drawings, controls, withCharts);
    // Guards against a run that passes because nothing in the corpus was compared.
    EXPECT_GT(drawings, 0);
}

TEST(XLSDrawingWriteControls, CorpusControlsWriteTheirRecordsAsRead)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterXLSDrawings();
    std::map<std::string, int> byKind;
    int files = 0, controls = 0, equal = 0, drawingsWritten = 0, listControls = 0, fromFields = 0;
    for (const TCorpusFile& f : CorpusFiles("xls-BIFF8")) {
        if (!f.Password.empty())
            continue;
        // The control OBJ records as stored, in file order.
        std::vector<std::vector<uint8_t>> stored;
        // The records are taken straight from the file, apart from the drawing reader, so a fault
        // in reading can not hide itself in the comparison.
        try {
            TXLSRecordWalk walk;
            walk.Open(f.Path, nullptr);
            walk.Walk([&](const TXLSRecordWalk::TRecord& r) {
                if (r.Id != 0x005D || r.Length < 6 || Le16(r.Data) != 0x15)
                    return;
                const uint16_t ot = Le16(r.Data + 4);
                if (ot == 0x07 || ot == 0x0B || ot == 0x0C || ot == 0x11 || ot == 0x12 || ot == 0x14)
                    stored.emplace_back(r.Data, r.Data + r.Length);
            });
        } catch (const std::exception&) {
            continue;
        }
        if (stored.empty())
            continue;
        TLoadedXls loaded;
        TXLSDrawingLayer* layer = nullptr;
        try {
            layer = loaded.Load(f.Path);
        } catch (const std::exception&) {
            continue;
        }
        // The walk found controls in this file, so a load without a drawing layer is a failure
        // here and not a reason to skip.
        ASSERT_NE(layer, nullptr);
        SCOPED_TRACE(f.Rel);
        ++files;
        std::vector<const TShape*> shapes;
        // The shapes of all sheets go into one list, in sheet order, to be matched one by one with
        // the records in file order.
        for (int32_t sheet = 0; sheet < 256; ++sheet)
            if (TXLSSheetDrawing* sd = layer->SheetDrawing(sheet))
                CollectControls(sd->Drawing->Root(), shapes);
        ASSERT_EQ(shapes.size(), stored.size());
        std::map<std::string, int> here;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const TShapeOutsideMso& c = *shapes[i]->Interface;
            ++controls;
            ++byKind[typeid(c).name()];
            ++here[typeid(c).name()];
            // Text controls stored without their ClientTextbox record gain one when written.
            if (auto* t = dynamic_cast<const TShapeOutsideMsoBaseText*>(&c); t && !t->ReadClientTextbox)
                ++here["without a ClientTextbox"];
            const std::vector<uint8_t> written = ObjData(c);
            // A mismatch is reported with both byte strings and the loop goes on, so one run shows
            // all the differences.
            if (written == stored[i])
                ++equal;
            else
                ADD_FAILURE() << "control " << i << " (spid " << shapes[i]->Spid << ")\n  stored  " << Hex(stored[i])
                              << "\n  written " << Hex(written);
            ExpectReadsBack(c);
            // Written from its fields, a list control keeps them all.
            if (dynamic_cast<const TShapeControlListBox*>(&c)) {
                // The control is parsed again from the stored record and then marked as changed.
                // That forces ObjData to build the list data from the fields, and the result can
                // be held against the stored bytes.
                auto changed = SameKind(c);
                std::vector<TObjSubRecord> subs = SplitObj(stored[i]);
                TEscherDrawing scratch(nullptr, nullptr, nullptr);
                changed->ParseObjData(subs, scratch);
                static_cast<TShapeControlListBox&>(*changed).Changed = true;
                ++listControls;
                // The comparison counts as 1 or 0, so the sum equals listControls when each of
                // them matched.
                fromFields += ObjData(*changed) == stored[i];
                ExpectReadsBack(*changed);
            }
        }
        std::printf("%s:", f.Rel.c_str());
        for (const auto& [kind, n] : here)
            std::printf(" %s %d", kind.c_str(), n);
        std::printf("\n");
        (void)drawingsWritten;
    }
    std::printf("files with controls %d; controls %d, OBJ records written equal to the stored ones %d\n", files,
                controls, equal);
    for (const auto& [kind, n] : byKind)
        std::printf("  %s: %d\n", kind.c_str(), n);
    std::printf("list controls written from their fields %d, of them equal to the stored bytes %d\n", listControls,
                fromFields);
    EXPECT_GT(files, 0);
    EXPECT_EQ(equal, controls);
    // The corpus drop-downs hold nothing their fields do not.
    EXPECT_EQ(fromFields, listControls);
}

} // namespace

// A sheet's controls, read from its drawing, land in the list of their kind;
// a radio button is a check box with a group and lands with the check boxes.
TEST(XLSDrawingWriteControls, ControlsReadLandInTheListOfTheirKind)
{
    TMSOPictures group;
    TEscherDrawing d(&group, nullptr, nullptr);
    // The check box comes before the radio button, so the two are expected in that order in the
    // list below.
    d.NewCheckBox();
    d.NewRadioButton();
    d.NewButton();
    d.NewComboBox();
    d.NewListBox();
    TXLSStream s;
    s.OpenMemory();
    d.WriteDrawing(s);
    std::vector<std::string> warnings;
    TXLSSheetDrawing sheet(&group, nullptr, nullptr, &warnings, "S");
    // Nothing here adds items by hand: reading the sheet's drawing is what fills its control
    // lists.
    ReadDrawingFromStart(s, *sheet.Drawing);
    TControlObjects& c = *sheet.Controls;
    ASSERT_EQ(c.CheckBoxes.Count(), 2);
    // The class of the control is still that of a radio button; only the list it lands in is the
    // one for check boxes.
    EXPECT_NE(dynamic_cast<const TShapeControlRadioButton*>(&c.CheckBoxes.GetItems(1)->Control()), nullptr);
    EXPECT_EQ(c.Buttons.Count(), 1);
    EXPECT_EQ(c.ComboBoxes.Count(), 1);
    EXPECT_EQ(c.ListBoxes.Count(), 1);
    // The list for radio buttons is filled by adding items, not by reading a drawing.
    EXPECT_EQ(c.RadioButtons.Count(), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{});
}
