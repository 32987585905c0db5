/*
 * Reads, writes and copies the records behind drawing objects that carry more than a shape: texts,
 * notes, embedded charts and form controls. For controls, ParseObjData splits the OBJ sub-records
 * into fields and raw byte blocks, and ObjData puts them together again in a fixed order. Text
 * goes through Read into Txo, Text and Runs, and WriteTextRecords emits the same sequence of
 * records; a control with text writes its OBJ record first. A chart holds a tree of records and
 * perhaps a nested drawing, and is copied by writing it to memory and reading it back. Broken
 * structure raises std::runtime_error, while losses the object can live with become warnings on
 * the drawing.
 */
#include "sheet/drawing/escher/UShapeOutsideMso.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <typeinfo>

#include "platform/UEncoding.h"
#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/xls/BIFF_Names5.h"

namespace {
// BIFF stores numbers low byte first: the bytes 2C 01 give 0x012C, which is 300. Two readable
// bytes at p are the caller's duty, so the parsers below test sizes before they call it.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

constexpr uint16_t kMsoDrawing = 0x00EC, kContinue = 0x003C, kTxo = 0x01B6;

// Reads a whole BIFF record body (continue mode off) into b, whose room is
// reused.
template <typename TBytes>
void ReadBody(TXLSStream& stream, uint16_t length, const char* what, TBytes& b)
{
    // Checked before the buffer grows or anything is read, so the error names the record by what.
    // The difference is taken in 64 bits and length is not added to the position.
    if (int64_t(length) > stream.Size() - stream.GetPosition())
        throw std::runtime_error(std::string("The ") + what + " record runs past the end of the stream");
    b.resize(length);
    // An empty body skips the read, since data() of an empty vector may be null.
    if (length && stream.ReadRecordData(b.data(), length) != length)
        throw std::runtime_error(std::string("The ") + what + " record is truncated");
}

// Looks at the next n bytes without consuming them. With fewer than n bytes left it returns false
// and the position has not moved.
bool PeekBytes(TXLSStream& stream, void* buf, int32_t n)
{
    const int64_t pos = stream.GetPosition();
    if (stream.Size() - pos < n)
        return false;
    const bool ok = stream.ReadPlain(buf, n) == n;
    // The position is restored before the result is looked at, so a short read leaves the stream
    // where it was too.
    stream.Seek(pos, 0);
    return ok;
}

// Appends count characters of a TXO text part to text: UTF-16 units or
// bytes widened one to one, as the BIFF8 strings are read.
void AppendPart(std::string& text, const uint8_t* p, size_t count, bool wide)
{
    // count is in characters, so a wide part takes count * 2 bytes from p. In a narrow part the
    // byte E9 becomes U+00E9, which is two bytes in text.
    if (wide)
        text += Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(p), count * 2), false);
    else
        for (size_t i = 0; i < count; ++i)
            AppendUtf8(text, p[i]);
}
// False when the chart substream whose BOF ends at `at` has no EOF of its own:
// the EOF that closes it (BOF and EOF nest) is followed by a BOF or by the end
// of the records (the stream's end, or the zeros that pad it), or no EOF closes
// it before the next sheet starts. A chart inside a sheet is followed by more
// of the sheet (at least its EOF), so that EOF was the sheet's. A drawing read
// back from memory may end with its chart. Damage of any other kind is left to
// the chart reader, which names it.
bool ChartEndsBeforeItsSheet(TXLSStream& stream, size_t at)
{
    const size_t size = size_t(stream.Size());
    stream.WaitReady(size);
    // The scan goes over the raw bytes by pointer and does not move the stream position, so the
    // chart reader can start from the same place afterwards.
    const uint8_t* d = stream.Data();
    const std::vector<size_t>& starts = stream.SheetStarts;
    // Starts at 1 because the caller has already read the chart's own BOF. A nested pair then runs
    // 1, 2, 1 and the chart's EOF brings it to 0.
    int depth = 1;
    // The subtraction is unsigned and relies on at never passing size. The length test below keeps
    // that true before at moves on.
    while (size - at >= 4) {
        // Reaching the start of a sheet with the chart still open means its EOF is absent. The
        // binary search needs SheetStarts in ascending order.
        if (std::binary_search(starts.begin(), starts.end(), at))
            return false;
        const uint16_t id = Le16(d + at);
        const size_t length = Le16(d + at + 2);
        if (length > size - at - 4)
            return true;
        at += 4 + length;
        if (IsBOFRecordId(id))
            ++depth;
        else if (id == 0x000A && --depth == 0)
            return OnlyPaddingFrom(d, size, at) ? stream.InMemory() : size - at >= 4 && !IsBOFRecordId(Le16(d + at));
    }
    // The records ran out with at least one BOF still open.
    return false;
}
} // namespace

void TShapeOutsideMso::Read(TXLSStream&, TEscherDrawing&) {}

// The base has no record form of its own, so a kind that can be saved has to override this.
void TShapeOutsideMso::Write(TXLSStream&)
{
    throw std::runtime_error("Writing this kind of drawing object (text, note, control or chart) is not supported");
}

// False tells the caller that nothing was taken from the sub-records; the controls below return
// true after filling their fields.
bool TShapeOutsideMso::ParseObjData(std::vector<TObjSubRecord>&, TEscherDrawing&)
{
    return false;
}

void TShapeOutsideMso::AssignTo(TShapeOutsideMso&)
{
    throw std::runtime_error("Can not assign this interface");
}

// Draws from 1 to 0x7FFFFFFF, so the result is never 0 and its top bit is clear. The values are
// random, not counted: a caller that needs distinct ids has to compare them itself.
uint32_t NewTextId()
{
    static std::mt19937 engine{std::random_device{}()};
    static std::uniform_int_distribution<uint32_t> draw(1, 0x7FFFFFFFu);
    return draw(engine);
}

// ---------------------------------------------------------------- texts

TShapeOutsideMsoBaseText::TShapeOutsideMsoBaseText(uint16_t objectId) : TShapeOutsideMso(objectId), Txo(18, 0) {}

// Gives a new text a minimal TXO body. Bytes 16 and 17 stay 0, which means no formula, and
// WriteTextRecords fills in the counts. Two runs are made because the last one serves as the end
// mark and gets the text length on writing.
void TShapeOutsideMsoBaseText::InitText()
{
    Text.clear();
    Txo.assign(18, 0);
    Txo[0] = 0x12;
    Txo[1] = 0x02;
    Runs.assign(2, TRecTXORUN{});
}

// Expects the stream at a record header and consumes, in this order, the MSODRAWING record with
// the ClientTextbox, the TXO record, the CONTINUE records of the text and those of the runs. A TXO
// record that comes directly, without the drawing record, is accepted as well.
void TShapeOutsideMsoBaseText::Read(TXLSStream& stream, TEscherDrawing& drawing)
{
    TXLSRecordHeader h;
    // The ClientTextbox record of the shape stands in an MSODRAWING record of
    // its own; a control written without text has none (the next MSODRAWING
    // then starts the next shape).
    uint8_t peek[10];
    if (!PeekBytes(stream, peek, 4))
        throw std::runtime_error("Excpected record missing: MSODRAWING");
    const uint16_t id = Le16(peek);
    if (id == kMsoDrawing || id == kContinue) {
        // Ten bytes cover the 4-byte BIFF header and the start of the Escher header in the body:
        // version and instance at offset 4, the type at offset 6.
        const bool textbox = PeekBytes(stream, peek, 10) && Le16(peek + 6) == MSO_CLIENTTEXTBOX;
        if (!textbox) {
            // Plain texts and notes must have a textbox. The exact typeid comparison is needed
            // because the controls derive from the same text class and would pass a dynamic_cast.
            if (dynamic_cast<TShapeOutsideMsoNote*>(this) || typeid(*this) == typeid(TShapeOutsideMsoBaseText))
                throw std::runtime_error("Excpected record missing: MSODRAWING (ClientTextbox)");
            // Nothing has been consumed here, so the record is still there for whoever reads the
            // next shape, and Text, Txo and Runs keep their values.
            return; // a control without text
        }
        stream.ReadHeader(h);
        // The body is read only to move past it; its type was already checked by the peek.
        ReadBody(stream, h.Length, "MSODRAWING", drawing.Scratch());
        ReadClientTextbox = true;
    } else if (id != kTxo) {
        throw std::runtime_error("Excpected record missing: MSODRAWING");
    }
    stream.ReadHeader(h);
    if (h.Id != kTxo)
        throw std::runtime_error("Excpected record missing: TXO");
    ReadBody(stream, h.Length, "TXO", Txo); // a text's own 18 bytes take the body without a new allocation
    if (Txo.size() < 18)
        throw std::runtime_error("TXO record of " + std::to_string(Txo.size()) + " bytes is too short (18 at least)");
    // Fixed places in the TXO body: the character count at 10 and the size of the runs in bytes,
    // not their number, at 12.
    const uint16_t cch = Le16(Txo.data() + 10);
    const uint16_t cbRuns = Le16(Txo.data() + 12);
    Text.clear();
    Runs.clear();
    if (cch > 0) {
        size_t have = 0;
        // Counts characters, not bytes, because each CONTINUE record starts with its own width
        // flag and the width can change midway. For cch 5, a narrow record of 3 text bytes gives
        // have 3, then a wide one of 4 bytes gives 2 more and ends the loop.
        while (have < cch) {
            if (stream.PeekRecordId() != kContinue)
                throw std::runtime_error("The TXO text ends after " + std::to_string(have) + " of its " +
                                         std::to_string(cch) + " characters");
            stream.ReadHeader(h);
            std::vector<uint8_t>& b = drawing.Scratch();
            ReadBody(stream, h.Length, "CONTINUE", b);
            // A CONTINUE record without a body has no flag byte to look at and adds no characters.
            if (b.empty())
                continue;
            const bool wide = (b[0] & 1) != 0;
            const size_t avail = wide ? (b.size() - 1) / 2 : b.size() - 1;
            // The last record may hold more than the text needs; characters beyond cch are
            // dropped.
            const size_t take = std::min<size_t>(avail, cch - have);
            AppendPart(Text, b.data() + 1, take, wide);
            have += take;
            if (take == 0 && b.size() <= 1)
                continue;
        }
    }
    // The runs, in CONTINUE records after the text (also when a writer kept
    // runs for an empty text).
    if (cbRuns > 0 && stream.PeekRecordId() == kContinue) {
        std::vector<uint8_t>& runs = drawing.Scratch();
        runs.clear();
        // Scratch() already holds the joined runs, so further records need a buffer of their own.
        std::vector<uint8_t> b;
        while (runs.size() < cbRuns && stream.PeekRecordId() == kContinue) {
            stream.ReadHeader(h);
            if (runs.empty()) {
                ReadBody(stream, h.Length, "CONTINUE", runs); // mostly the one record
                continue;
            }
            ReadBody(stream, h.Length, "CONTINUE", b);
            runs.insert(runs.end(), b.begin(), b.end());
        }
        // Missing runs cost only formatting, so this warns and keeps the whole runs that did
        // arrive, while a text that ends early is an error.
        if (runs.size() < cbRuns)
            drawing.Warn("The formatting runs of a text end after " + std::to_string(runs.size()) + " of their " +
                         std::to_string(cbRuns) + " bytes");
        Runs.reserve(std::min<size_t>(runs.size(), cbRuns) / 8);
        // A run takes 8 bytes, and an incomplete one at the end is left out: 20 bytes give two
        // runs and leave 4 bytes unused. Bytes past cbRuns are ignored too.
        for (size_t at = 0; at + 8 <= std::min<size_t>(runs.size(), cbRuns); at += 8) {
            TRecTXORUN r;
            r.CharIndex = Le16(runs.data() + at);
            r.FontIndex = Le16(runs.data() + at + 2);
            r.Reserved = uint32_t(Le16(runs.data() + at + 4)) | (uint32_t(Le16(runs.data() + at + 6)) << 16);
            Runs.push_back(r);
        }
    }
}

void TShapeOutsideMsoBaseText::Write(TXLSStream& stream)
{
    WriteTextRecords(stream);
}

// Emits the sequence that Read expects: ClientTextbox, TXO, text, runs. The stored Txo supplies
// the fields that are not decoded here, while the two counts come from Text and Runs, so callers
// may change those without touching Txo.
void TShapeOutsideMsoBaseText::WriteTextRecords(TXLSStream& stream) const
{
    // Everything is checked and built before the first byte is written.
    if (Txo.size() < 18)
        throw std::runtime_error("The TXO record of a text is " + std::to_string(Txo.size()) + " bytes (18 at least)");
    // Bytes 16 and 17 give the size of the formula behind the fixed 18 bytes. What lies beyond it
    // is not written: a Txo of 30 bytes with a formula size of 8 goes out as 26.
    const size_t txoLength = 18u + Le16(Txo.data() + 16);
    if (txoLength > Txo.size())
        throw std::runtime_error("The TXO record of a text holds fewer bytes than its formula needs");
    if (txoLength > size_t(kBiff8MaxRecordData))
        throw std::runtime_error("The TXO record of a text is longer than " + std::to_string(kBiff8MaxRecordData) +
                                 " bytes");
    const std::u16string units = Utf8ToUtf16(Text);
    // The limit counts UTF-16 units, since that is what the 16-bit field holds; a character
    // outside the basic plane counts as two.
    if (units.size() > 0xFFFF)
        throw std::runtime_error("A text of " + std::to_string(units.size()) +
                                 " UTF-16 characters is longer than a text box holds (65535)");
    // The field holds bytes: 8191 runs make 65528 and fit, 8192 would make 65536 and wrap to 0.
    if (Runs.size() * 8 > 0xFFFF)
        throw std::runtime_error("A text of " + std::to_string(Runs.size()) + " formatting runs has more than 8191");
    // The counts go into a copy, so the object stays as it is. 300 units are stored as 2C 01, low
    // byte first.
    std::vector<uint8_t> txo(Txo.begin(), Txo.begin() + long(txoLength));
    txo[10] = uint8_t(units.size());
    txo[11] = uint8_t(units.size() >> 8);
    txo[12] = uint8_t(Runs.size() * 8);
    txo[13] = uint8_t((Runs.size() * 8) >> 8);

    std::vector<uint8_t> textbox;
    // The drawing record carries the ClientTextbox header without content. Read looks for this
    // type to tell a text from a control without one.
    MSOPutHeader(textbox, 0, 0, 0, MSO_CLIENTTEXTBOX);
    stream.WriteHeader(kMsoDrawing, uint16_t(textbox.size()));
    stream.Write(textbox.data(), int32_t(textbox.size()));
    stream.WriteHeader(kTxo, uint16_t(txo.size()));
    stream.Write(txo.data(), int32_t(txo.size()));
    // A byte 1 (UTF-16) and up to 8222 bytes of text per CONTINUE record.
    constexpr size_t kPerRecord = (kBiff8MaxRecordData - 1) / 2;
    std::vector<uint8_t> part;
    for (size_t at = 0; at < units.size();) {
        // With 4111 units to a record, a text of 5000 units takes two records, of 4111 and 889
        // units. An empty text writes none.
        size_t n = std::min(kPerRecord, units.size() - at);
        // A surrogate pair stays in one record: each record's part is
        // converted on its own when read.
        if (at + n < units.size() && n > 1 && units[at + n - 1] >= 0xD800 && units[at + n - 1] <= 0xDBFF)
            --n;
        part.assign(1, 1);
        for (size_t i = at; i < at + n; ++i)
            MSOPut16(part, uint16_t(units[i]));
        stream.WriteHeader(kContinue, uint16_t(part.size()));
        stream.Write(part.data(), int32_t(part.size()));
        at += n;
    }
    // The runs, the last one at the text's end; past one record they go on
    // in further CONTINUE records, which the reader joins.
    std::vector<uint8_t> runs;
    for (size_t i = 0; i < Runs.size(); ++i) {
        // The index stored in the last run is ignored in favour of the text length, which keeps
        // the end mark right after Text was changed. The other indexes are written as they are.
        const uint16_t index = i + 1 == Runs.size() ? uint16_t(units.size()) : Runs[i].CharIndex;
        MSOPut16(runs, index);
        MSOPut16(runs, Runs[i].FontIndex);
        MSOPut32(runs, Runs[i].Reserved);
    }
    for (size_t at = 0; at < runs.size();) {
        // The record limit is rounded down to a multiple of 8 so that no run is split between two
        // records. With a limit of 8224, 1100 runs (8800 bytes) go out as 8224 and 576.
        const size_t n = std::min<size_t>(runs.size() - at, size_t(kBiff8MaxRecordData) / 8 * 8);
        stream.WriteHeader(kContinue, uint16_t(n));
        stream.Write(runs.data() + at, int32_t(n));
        at += n;
    }
}

// Copies the text, its runs and the TXO body, but not the object id: the target remains its own
// object.
void TShapeOutsideMsoBaseText::AssignTo(TShapeOutsideMso& target)
{
    auto* t = dynamic_cast<TShapeOutsideMsoBaseText*>(&target);
    if (!t)
        throw std::runtime_error("Wrong type of shape in Assign");
    size_t n = Txo.size();
    // Cuts the copy after the formula, the same length WriteTextRecords would write. A Txo shorter
    // than 18 bytes has no formula size to read and is copied whole.
    if (Txo.size() >= 18)
        n = std::min<size_t>(Txo.size(), 18u + Le16(Txo.data() + 16));
    t->Txo.assign(Txo.begin(), Txo.begin() + long(n));
    t->Text = Text;
    t->Runs = Runs;
}

// The base call does the type check and throws if the target holds no text. A target that is a
// text but not a note receives the text alone.
void TShapeOutsideMsoNote::AssignTo(TShapeOutsideMso& target)
{
    TShapeOutsideMsoBaseText::AssignTo(target);
    if (auto* n = dynamic_cast<TShapeOutsideMsoNote*>(&target)) {
        n->Col = Col;
        n->Row = Row;
        n->Options = Options;
        n->Author = Author;
    }
}

// ---------------------------------------------------------------- charts

void TShapeOutsideMsoChart::AssignTo(TShapeOutsideMso& target)
{
    // The copy is a round trip: Write puts this chart into a memory stream, and the target parses
    // it as if from a file. A chart without records therefore cannot be copied, because Write
    // refuses it.
    auto* t = dynamic_cast<TShapeOutsideMsoChart*>(&target);
    if (!t)
        throw std::runtime_error("Wrong type of shape in Assign");
    TXLSStream mem;
    mem.OpenMemory();
    Write(mem);
    mem.Seek(0, 0);
    // Read into a fresh tree: the target keeps its own until this one is whole.
    auto root = std::make_unique<TChartRecordUpdate>(nullptr, CHARTRECID_ROOT, 0, nullptr);
    root->Owner = t;
    TXLSRecordHeader h;
    if (mem.ReadHeader(h) < 4 || !IsBOFRecordId(h.Id))
        throw std::runtime_error("A chart copy does not start with its BOF record");
    // The BOF is appended by hand, as in Read, because ReadChartRecords takes over after it.
    auto bof = std::make_unique<TChartRecord>(root.get(), h.Id, h.Length, nullptr);
    if (h.Length && mem.ReadUnencryptedData(bof->Data.data(), h.Length) != h.Length)
        throw std::runtime_error("A chart copy's BOF record is truncated");
    root->Append(std::move(bof));
    std::unique_ptr<TEscherDrawing> drawing;
    // ReadChartDrawing replaces the FDrawing of its object, so the target's drawing is set aside
    // here. This also leaves the target without one when the copied chart has none.
    std::swap(drawing, t->FDrawing);
    try {
        TChartRecord::ReadChartRecords(*root, mem, FFonts);
    } catch (...) {
        // Puts the old drawing back, so that after a failure the target has its former tree and
        // drawing together.
        std::swap(drawing, t->FDrawing);
        throw;
    }
    // Done last, when nothing can throw any more; the old tree goes here and the old drawing when
    // the local pointer ends.
    t->FRoot = std::move(root);
}

// Starts with an empty root, which Write refuses until records are added. fonts and group are used
// again by later reads and copies, so they have to outlive the chart.
TShapeOutsideMsoChart::TShapeOutsideMsoChart(uint16_t objectId, TXc12Fonts* fonts, TEscherGroup* group)
    : TShapeOutsideMso(objectId),
      FRoot(std::make_unique<TChartRecordUpdate>(nullptr, CHARTRECID_ROOT, 0, nullptr)),
      FFonts(fonts),
      FGroup(group)
{
    FRoot->Owner = this;
}

TShapeOutsideMsoChart::~TShapeOutsideMsoChart() = default;

// Takes the BOF itself, makes sure the substream has its own end, and only then lets
// ReadChartRecords build the tree under FRoot.
void TShapeOutsideMsoChart::Read(TXLSStream& stream, TEscherDrawing& drawing)
{
    TXLSRecordHeader h;
    if (stream.ReadHeader(h) < 4 || !IsBOFRecordId(h.Id))
        throw std::runtime_error("Excpected record missing: BOF of the chart");
    if (int64_t(h.Length) > stream.Size() - stream.GetPosition())
        throw std::runtime_error("The chart's BOF runs past the end of the stream");
    auto bof = std::make_unique<TChartRecord>(FRoot.get(), h.Id, h.Length, nullptr);
    // BIFF8 leaves BOF bodies unencrypted even in a protected workbook, so decryption must not be
    // applied here.
    if (h.Length && stream.ReadUnencryptedData(bof->Data.data(), h.Length) != h.Length)
        throw std::runtime_error("The chart's BOF is truncated");
    FRoot->Append(std::move(bof));
    // Without an EOF of its own the chart would take its sheet's and whatever
    // follows: the records of the sheet's other shapes, the next sheets.
    if (!ChartEndsBeforeItsSheet(stream, size_t(stream.GetPosition())))
        throw std::runtime_error("The chart of object " + std::to_string(ObjectId) +
                                 " has no EOF record of its own: it runs to the end of its sheet");
    // Lent for the length of the call: ReadChartDrawing takes the nesting depth, the warning list
    // and the warning prefix from it.
    FReading = &drawing;
    TChartRecord::ReadChartRecords(*FRoot, stream, FFonts);
    FReading = nullptr;
}

void TShapeOutsideMsoChart::ReadChartDrawing(TXLSStream& stream, uint16_t)
{
    // A chart may hold a drawing that holds a chart again. Each level adds one to the depth of the
    // drawing being read, so a chart in a drawing at depth 8 would give 9 and is refused, which
    // bounds the recursion.
    const int depth = FReading ? FReading->Depth() + 1 : 1;
    if (depth > 8)
        throw std::runtime_error("Charts and their drawings nest deeper than 8 levels");
    FDrawing = std::make_unique<TEscherDrawing>(FGroup, nullptr, nullptr, FReading ? FReading->Warnings() : nullptr, depth);
    if (FReading)
        FDrawing->WarnPrefix = FReading->WarnPrefix;
    // A drawing can spread over CONTINUE records, so it is read in continue mode. The mode has to
    // end on both ways out, or the records after it would be read wrongly.
    stream.BeginContinueRead();
    try {
        FDrawing->ReadMsoDrawing(stream);
    } catch (...) {
        stream.EndContinueRead();
        throw;
    }
    stream.EndContinueRead();
}

void TShapeOutsideMsoChart::WriteChartDrawing(TXLSStream& stream)
{
    if (!FDrawing)
        throw std::runtime_error("The chart has no drawing for its MSODRAWING record");
    FDrawing->WriteDrawing(stream);
}

void TShapeOutsideMsoChart::Write(TXLSStream& stream)
{
    // A chart made new has no records until its defaults are added; written
    // as it is, its OBJ would be followed by no substream and the drawing
    // could not be read back.
    if (!FRoot || FRoot->Count() == 0)
        throw std::runtime_error("The chart has no records to write; add its defaults first");
    FRoot->Write(stream);
}

// ---------------------------------------------------------------- list data

size_t TObjLBS::Read(const uint8_t* bytes, size_t length)
{
    Body.assign(bytes, bytes + length);
    Formula.clear();
    size_t at = 2;
    if (length < 2)
        throw std::runtime_error("List data of " + std::to_string(length) + " bytes is too short");
    const uint16_t cbFmla = Le16(bytes);
    // Only tested for 0; the positions follow from the inner token size t. For t = 9 the tokens
    // take bytes 8 to 16, the pad byte is 17, and the fixed fields start at 18.
    if (cbFmla != 0) {
        if (length < 8)
            throw std::runtime_error("List data formula is truncated");
        const uint16_t t = Le16(bytes + 2);
        Reserved = uint32_t(Le16(bytes + 4)) | (uint32_t(Le16(bytes + 6)) << 16);
        // The 1 stands for the pad byte after the tokens.
        if (size_t(8) + t + 1 > length)
            throw std::runtime_error("List data formula of " + std::to_string(t) + " bytes runs past its sub-record");
        Formula.assign(bytes + 8, bytes + 8 + t);
        Pad = bytes[8 + t];
        at = 9 + t;
    }
    if (at + 8 > length)
        throw std::runtime_error("List data is truncated");
    Lines = Le16(bytes + at);
    Sel = Le16(bytes + at + 2);
    Flags = Le16(bytes + at + 4);
    IdEdit = Le16(bytes + at + 6);
    return at + 8;
}

// Adds the selection bytes, one for each line, which are there only when bits 4 and 5 of Flags are
// not both 0. The base has checked its own part, so length - at cannot wrap; too few bytes give a
// shorter Selection.
size_t TObjLBSListBox::Read(const uint8_t* bytes, size_t length)
{
    size_t at = TObjLBS::Read(bytes, length);
    Selection.clear();
    if (((Flags >> 4) & 3) != 0) {
        const size_t n = std::min<size_t>(Lines, length - at);
        Selection.assign(bytes + at, bytes + at + n);
        at += n;
    }
    return at;
}

size_t TObjLBSComboBox::Read(const uint8_t* bytes, size_t length)
{
    size_t at = TObjLBS::Read(bytes, length);
    // The drop-down fields are optional: without these 6 bytes the members keep their values and
    // the returned size is that of the base part.
    if (at + 6 <= length) {
        Style = Le16(bytes + at);
        DropLines = Le16(bytes + at + 2);
        MinWidth = Le16(bytes + at + 4);
        at += 6;
    }
    return at;
}

// ---------------------------------------------------------------- list and combo boxes

TShapeControlListBox::TShapeControlListBox(uint16_t objectId, bool combo) : TShapeControl(objectId), Combo(combo)
{
    ObjFlags = 0x2011;
    Sbs = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 5, 0, 0, 0, 16, 0, 1, 0};
    // A PtgRef token, row, column and a pad byte: GetLinkedCell reports row 1 and column 1 for it.
    LinkedCell = {0x24, 1, 0, 1, 0, 0};
    if (combo)
        List = std::make_unique<TObjLBSComboBox>();
    else
        List = std::make_unique<TObjLBSListBox>();
    // A new control has no bytes as read, so ObjData must build the list data from the fields.
    Changed = true;
}

// Replaces what earlier parsing left, then sorts the sub-records by type. Raw blocks are kept
// beside the decoded values, because ObjData writes the raw ones as long as Changed is false.
bool TShapeControlListBox::ParseObjData(std::vector<TObjSubRecord>& records, TEscherDrawing& drawing)
{
    Sbs.clear();
    LinkedCell.clear();
    SbsFmla.clear();
    Macro.clear();
    Kept.clear();
    for (const TObjSubRecord& r : records) {
        switch (r.Ft) {
        case 0x00:
            break;
        case 0x15:
            if (r.Data.size() >= 6) {
                ObjectId = Le16(r.Data.data() + 2);
                ObjFlags = Le16(r.Data.data() + 4);
                Cmo.Take(r.Data);
                if (ObjFlags & 0x0100)
                    LinkedCell.clear();
            }
            break;
        case 0x04:
            Macro = r.Data;
            break;
        case 0x0C:
            Sbs = r.Data;
            break;
        case 0x0E:
            SbsFmla = r.Data;
            // A token size of 5 marks a PtgRef. Two size bytes and 4 reserved ones come first, so
            // bytes 6 to 11 are the token with its pad byte, the 6 bytes SetLinkedCell asks for.
            // For other formulas LinkedCell is not set here, but SbsFmla still holds them.
            if (r.Data.size() >= 12 && Le16(r.Data.data()) == 5)
                LinkedCell.assign(r.Data.begin() + 6, r.Data.begin() + 12);
            break;
        case 0x13:
            try {
                List->Read(r.Data.data(), r.Data.size());
            } catch (const std::exception& e) {
                drawing.Warn(std::string("A list control's data is kept as it stands: ") + e.what());
                // Unreadable list data does not reject the control: the raw bytes stay in Body and
                // go out again while the control is unchanged.
                List->Body = r.Data;
            }
            // In a list box the list data closes the record, so nothing behind it is looked at. A
            // combo box goes on with the next sub-record.
            if (!Combo)
                goto done;
            break;
        default:
            drawing.Warn("A list control keeps OBJ sub-record " + std::to_string(r.Ft) + " it does not interpret");
            Kept.push_back(r);
            break;
        }
    }
done:
    Changed = false;
    return true;
}

// Zero-based row and column from the PtgRef token 0x24. The mask removes the two
// relative-reference bits at the top of the column: 24 04 00 02 C0 gives row 4 and column 2.
void TShapeControlListBox::GetLinkedCell(int32_t& col, int32_t& row) const
{
    if (LinkedCell.size() < 5 || LinkedCell[0] != 0x24)
        throw std::runtime_error("Unknown SBS formula.");
    row = Le16(LinkedCell.data() + 1);
    col = Le16(LinkedCell.data() + 3) & 0x3FFF;
}

// Changes a link that exists and cannot create one: after the autofilter form has cleared
// LinkedCell this throws.
void TShapeControlListBox::SetLinkedCell(int32_t col, int32_t row)
{
    if (LinkedCell.size() != 6 || LinkedCell[0] != 0x24)
        throw std::runtime_error("Unknown SBS formula.");
    int32_t c, r;
    // Setting the same cell again returns early, so Changed stays as it was and the data as read
    // can still be written.
    GetLinkedCell(c, r);
    if (c == col && r == row)
        return;
    LinkedCell[1] = uint8_t(row);
    // The column is stored without the relative bits, so the new reference is absolute.
    LinkedCell[2] = uint8_t(row >> 8);
    LinkedCell[3] = uint8_t(col);
    LinkedCell[4] = uint8_t(col >> 8);
    Changed = true;
}

// Understands a single area token: 9 bytes for an area on the control's own sheet, reported as
// sheet -1, or 11 bytes with a sheet reference in front. The three codes in each test are one
// token in its reference, value and array classes.
void TShapeControlListBox::GetSourceRange(int32_t& sheet, int32_t& col1, int32_t& row1, int32_t& col2,
                                          int32_t& row2) const
{
    const std::vector<uint8_t>& f = List->Formula;
    if (f.empty())
        throw std::runtime_error("No source area assigned");
    sheet = -1;
    if (f.size() == 9 && (f[0] == 0x25 || f[0] == 0x45 || f[0] == 0x65)) {
        // The token lists both rows before both columns, unlike the order of the parameters.
        row1 = Le16(f.data() + 1);
        row2 = Le16(f.data() + 3);
        col1 = Le16(f.data() + 5) & 0x3FFF;
        col2 = Le16(f.data() + 7) & 0x3FFF;
    } else if (f.size() == 11 && (f[0] == 0x3B || f[0] == 0x5B || f[0] == 0x7B)) {
        // This is the index of an EXTERNSHEET entry, as BIFF8 3-D tokens store it, not the
        // position of a sheet tab.
        sheet = Le16(f.data() + 1);
        row1 = Le16(f.data() + 3);
        row2 = Le16(f.data() + 5);
        col1 = Le16(f.data() + 7) & 0x3FFF;
        col2 = Le16(f.data() + 9) & 0x3FFF;
    } else {
        throw std::runtime_error("Unknown LBS formula.");
    }
}

// Writes a plain area on the own sheet. Any other formula, a 3-D one included, is replaced by a
// 9-byte one, so its sheet reference is lost. The list's line count is not touched here.
void TShapeControlListBox::SetSourceRange(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    std::vector<uint8_t>& f = List->Formula;
    if (f.size() != 9 || f[0] != 0x25)
        f.assign(9, 0), f[0] = 0x25;
    const int32_t v[4] = {row1, row2, col1, col2};
    for (int i = 0; i < 4; ++i) {
        f[size_t(1 + 2 * i)] = uint8_t(v[i]);
        f[size_t(2 + 2 * i)] = uint8_t(v[i] >> 8);
    }
    Changed = true;
}

// Works one way only, because the former flags and the linked cell are overwritten and not
// remembered.
void TShapeControlListBox::MakeAutoFilter(bool flag)
{
    if (!flag)
        throw std::runtime_error("An autofilter combo box can not be changed to a normal.");
    ObjFlags = 0x2101;
    List->Flags = 0x0301;
    if (auto* c = dynamic_cast<TObjLBSComboBox*>(List.get())) {
        c->Style = 8;
        c->DropLines = 10;
    }
    // With no linked cell, ObjData leaves out the ftSbsFmla sub-record for the changed control.
    LinkedCell.clear();
    // A drop-down read from a file is written as read unless marked changed:
    // without this its new autofilter form would be lost on writing.
    Changed = true;
}

// Moves the name index in bytes 9 and 10 when names are inserted or removed: index 5 with delta -2
// becomes 3. Shorter macros hold no index and stay as they are. Changed need not be set, since
// ObjData writes Macro either way.
void TShapeControlListBox::ShiftMacroNameIndex(int32_t delta)
{
    if (Macro.size() >= 11) {
        const uint16_t v = uint16_t(Le16(Macro.data() + 9) + delta);
        Macro[9] = uint8_t(v);
        Macro[10] = uint8_t(v >> 8);
    }
}

// Works like the list box parser but without list data or a Changed flag: the raw SbsFmla is what
// gets written, and LinkedCell is a decoded view of it.
bool TShapeControlScrollBar::ParseObjData(std::vector<TObjSubRecord>& records, TEscherDrawing& drawing)
{
    Sbs.clear();
    LinkedCell.clear();
    SbsFmla.clear();
    Macro.clear();
    Kept.clear();
    for (const TObjSubRecord& r : records) {
        // The end mark is not kept, because ObjData adds its own.
        if (r.Ft == 0x00)
            continue;
        if (r.Ft == 0x15 && r.Data.size() >= 6) {
            ObjectId = Le16(r.Data.data() + 2);
            ObjFlags = Le16(r.Data.data() + 4);
            Cmo.Take(r.Data);
        } else if (r.Ft == 0x04) {
            Macro = r.Data;
        } else if (r.Ft == 0x0C) {
            Sbs = r.Data;
        } else if (r.Ft == 0x0E) {
            SbsFmla = r.Data;
            if (r.Data.size() >= 12 && Le16(r.Data.data()) == 5)
                LinkedCell.assign(r.Data.begin() + 6, r.Data.begin() + 12);
        } else {
            drawing.Warn("A scroll bar keeps OBJ sub-record " + std::to_string(r.Ft) + " it does not interpret");
            Kept.push_back(r);
        }
    }
    return true;
}

// ---------------------------------------------------------------- text controls

TShapeOutsideMsoBaseTextMacro::TShapeOutsideMsoBaseTextMacro(uint16_t objectId, const std::vector<std::string>* names)
    : TShapeOutsideMsoBaseText(objectId), FNames(names)
{
    OwnsObjData = true;
}

bool TShapeOutsideMsoBaseTextMacro::ParseObjData(std::vector<TObjSubRecord>& records, TEscherDrawing& drawing)
{
    Macro.clear();
    Kept.clear();
    for (const TObjSubRecord& r : records) {
        if (r.Ft == 0x00)
            continue;
        if (r.Ft == 0x15) {
            if (r.Data.size() >= 6) {
                ObjectId = Le16(r.Data.data() + 2);
                ObjFlags = Le16(r.Data.data() + 4);
                Cmo.Take(r.Data);
            }
        } else if (r.Ft == 0x04) {
            // What is not common to these controls is offered to Take, where a derived class
            // claims its own types. The rest is kept raw, and ObjData writes it back.
            Macro = r.Data;
        } else if (!Take(r)) {
            drawing.Warn("A control keeps OBJ sub-record " + std::to_string(r.Ft) + " it does not interpret");
            Kept.push_back(r);
        }
    }
    return true;
}

// Looks for a PtgNameX token (0x39) at byte 6 and takes the one-based name index from bytes 9 and
// 10. The list given to SetMacroName has priority over the one from the constructor. No macro,
// another token or an index out of range gives an empty string.
std::string TShapeOutsideMsoBaseTextMacro::GetMacroName() const
{
    if (Macro.size() < 11 || Macro[6] != 0x39)
        return {};
    const uint16_t index = Le16(Macro.data() + 9);
    if (FInternalNames) {
        if (index == 0 || index > FInternalNames->Count())
            return {};
        return FInternalNames->GetItems(index - 1)->GetName();
    }
    if (!FNames || index == 0 || index > FNames->size())
        return {};
    return (*FNames)[index - 1u];
}

// Throws before anything changes when the name is not found. names is remembered by address for
// GetMacroName and must therefore outlive the control.
void TShapeOutsideMsoBaseTextMacro::SetMacroName(const std::string& name, const TInternalNames& names,
                                                 uint16_t externSheet)
{
    const int32_t found = names.Find(name);
    if (found < 0)
        throw std::runtime_error("Can not find Name " + name);
    // Find counts from 0 and the token from 1: a name found at 4 is stored as 5, and GetMacroName
    // subtracts the 1 again.
    const uint16_t index = uint16_t(found + 1);
    // Token size 7, 4 reserved bytes, PtgNameX (sheet entry, name, 16 zero
    // bits), a pad byte.
    Macro = {7, 0, 0, 0, 0, 0, 0x39, uint8_t(externSheet), uint8_t(externSheet >> 8), uint8_t(index),
             uint8_t(index >> 8), 0, 0, 0};
    FInternalNames = &names;
}

// Shifts the same two bytes that GetMacroName reads, with 16-bit arithmetic.
void TShapeOutsideMsoBaseTextMacro::ShiftMacroNameIndex(int32_t delta)
{
    if (Macro.size() >= 11) {
        const uint16_t v = uint16_t(Le16(Macro.data() + 9) + delta);
        Macro[9] = uint8_t(v);
        Macro[10] = uint8_t(v >> 8);
    }
}

// Stores the payloads undecoded, to be written back unchanged. False hands the sub-record back to
// ParseObjData, which keeps it with a warning.
bool TShapeControlCheckBox::Take(const TObjSubRecord& r)
{
    switch (r.Ft) {
    case 0x0A: Cbls = r.Data; return true;
    case 0x14: CblsFmla = r.Data; return true;
    case 0x12: CblsData = r.Data; return true;
    default: return false;
    }
}

bool TShapeControlCheckBox::GetLinkedCell(int32_t& col, int32_t& row) const
{
    // Token size, 4 reserved bytes, then a PtgRef.
    if (CblsFmla.size() < 11 || (CblsFmla[6] & 0x1F) != 0x04)
        return false;
    row = Le16(CblsFmla.data() + 7);
    col = Le16(CblsFmla.data() + 9) & 0x3FFF;
    return true;
}

// A radio button is a check box with two more sub-records, so types it does not know go on to the
// check box.
bool TShapeControlRadioButton::Take(const TObjSubRecord& r)
{
    switch (r.Ft) {
    case 0x0B: Rbo = r.Data; return true;
    case 0x11: RboData = r.Data; return true;
    default: return TShapeControlCheckBox::Take(r);
    }
}

// ---------------------------------------------------------------- OBJ writers

size_t GetSubRecordSize(const std::vector<uint8_t>& data)
{
    return data.empty() ? 0 : data.size() + 4;
}

void WriteSubRecord(std::vector<uint8_t>& out, uint16_t ft, const std::vector<uint8_t>& data)
{
    // An empty block means the sub-record was absent, so it stays absent in the output.
    if (data.empty())
        return;
    if (data.size() > 0xFFFF)
        throw std::runtime_error("OBJ sub-record " + std::to_string(ft) + " of " + std::to_string(data.size()) +
                                 " bytes is too long to write");
    MSOPut16(out, ft);
    MSOPut16(out, uint16_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

void WriteObjRecord(TXLSStream& stream, const std::vector<uint8_t>& subRecords)
{
    // The reader takes OBJ as one record, so it must fit in one.
    if (subRecords.size() > size_t(kBiff8MaxRecordData))
        throw std::runtime_error("The OBJ record of a control is longer than " +
                                 std::to_string(kBiff8MaxRecordData) + " bytes");
    stream.WriteHeader(0x005D, uint16_t(subRecords.size()));
    if (!subRecords.empty())
        stream.Write(subRecords.data(), int32_t(subRecords.size()));
}

namespace {
void WriteEnd(std::vector<uint8_t>& out)
{
    // Type 0 and length 0, two bytes each, form the end mark.
    MSOPut32(out, 0);
}

// Unlike WriteSubRecord this also writes entries without data, because a kept sub-record was
// present when read even if it was empty.
void WriteKept(std::vector<uint8_t>& out, const std::vector<TObjSubRecord>& kept)
{
    for (const TObjSubRecord& r : kept) {
        MSOPut16(out, r.Ft);
        MSOPut16(out, uint16_t(r.Data.size()));
        out.insert(out.end(), r.Data.begin(), r.Data.end());
    }
}
} // namespace

// Keeps bytes 6 to 17 of the common object data. The first 6 hold type, id and flags, which the
// control supplies itself on writing. Short data is filled up with zeros, longer data is cut.
void TControlCmo::Take(const std::vector<uint8_t>& data)
{
    Rest.assign(12, 0);
    for (size_t i = 6; i < data.size() && i < 18; ++i)
        Rest[i - 6] = data[i];
}

// Writes 22 bytes: the 4-byte header, three 16-bit fields and the 12 remaining bytes, which are
// zeros for a control that was never parsed.
void TControlCmo::Write(std::vector<uint8_t>& out, uint16_t ot, uint16_t objectId, uint16_t flags) const
{
    MSOPut16(out, ftCmo);
    MSOPut16(out, 18);
    MSOPut16(out, ot);
    MSOPut16(out, objectId);
    MSOPut16(out, flags);
    for (size_t i = 0; i < 12; ++i)
        out.push_back(i < Rest.size() ? Rest[i] : 0);
}

// For controls without text: the OBJ record is all they write.
void TShapeControl::Write(TXLSStream& stream)
{
    WriteObjRecord(stream, ObjData());
}

// Has to match the number of bytes Write appends. With a formula that is 2 + 2 + 4 + n + 1, or n +
// 9, followed by 8 bytes of fixed fields: 26 in total for a 9-byte area.
size_t TObjLBS::GetSize(bool asRead) const
{
    if (asRead)
        return Body.size();
    return (Formula.empty() ? 2 : Formula.size() + 9) + 8;
}

void TObjLBS::Write(std::vector<uint8_t>& out, bool asRead) const
{
    if (asRead) {
        // Body is the complete data as read, so the derived classes must add nothing after it.
        out.insert(out.end(), Body.begin(), Body.end());
        return;
    }
    if (Formula.empty()) {
        MSOPut16(out, 0);
    } else {
        if (Formula.size() > 0xFFF0)
            throw std::runtime_error("The source range formula of a list control is too long to write");
        // The outer size counts what follows it: 2 for the inner size, 4 reserved, the tokens and
        // the pad byte, so 16 for 9 bytes of tokens. The limit above keeps this sum within 16
        // bits.
        MSOPut16(out, uint16_t(Formula.size() + 7));
        MSOPut16(out, uint16_t(Formula.size()));
        MSOPut32(out, Reserved);
        out.insert(out.end(), Formula.begin(), Formula.end());
        out.push_back(Pad);
    }
    MSOPut16(out, Lines);
    MSOPut16(out, Sel);
    MSOPut16(out, Flags);
    MSOPut16(out, IdEdit);
}

size_t TObjLBSListBox::GetSize(bool asRead) const
{
    return TObjLBS::GetSize(asRead) + (!asRead && HasSelection() ? Lines : 0);
}

void TObjLBSListBox::Write(std::vector<uint8_t>& out, bool asRead) const
{
    TObjLBS::Write(out, asRead);
    if (asRead || !HasSelection())
        return;
    // One byte an entry, whatever the entry count became since.
    for (size_t i = 0; i < Lines; ++i)
        out.push_back(i < Selection.size() ? Selection[i] : 0);
}

size_t TObjLBSComboBox::GetSize(bool asRead) const
{
    return TObjLBS::GetSize(asRead) + (asRead ? 0 : 6);
}

void TObjLBSComboBox::Write(std::vector<uint8_t>& out, bool asRead) const
{
    TObjLBS::Write(out, asRead);
    if (asRead)
        return;
    MSOPut16(out, Style);
    MSOPut16(out, DropLines);
    MSOPut16(out, MinWidth);
}

// Builds the OBJ payload from raw blocks while the control is unchanged, and from the decoded
// fields once Changed is set. The list data has to come last, because its length field does not
// give its real size.
std::vector<uint8_t> TShapeControlListBox::ObjData() const
{
    std::vector<uint8_t> out;
    out.reserve(64 + Macro.size() + SbsFmla.size() + List->GetSize(!Changed));
    Cmo.Write(out, Combo ? 0x14 : 0x12, ObjectId, ObjFlags);
    WriteSubRecord(out, ftSbs, Sbs);
    WriteSubRecord(out, ftMacro, Macro);
    if (!Changed) {
        WriteSubRecord(out, ftSbsFmla, SbsFmla);
    } else if (!LinkedCell.empty()) {
        std::vector<uint8_t> f;
        // The token size leaves out the pad byte: 6 stored bytes give 5. With 4 reserved bytes the
        // block is 12 bytes long, the form ParseObjData recognises.
        MSOPut16(f, uint16_t(LinkedCell.size() - 1));
        MSOPut32(f, 0);
        f.insert(f.end(), LinkedCell.begin(), LinkedCell.end());
        WriteSubRecord(out, ftSbsFmla, f);
    }
    WriteKept(out, Kept);
    // ftLbsData runs to the end of the record; its cb is the fixed 0x1FEE.
    MSOPut16(out, ftLbsData);
    MSOPut16(out, 0x1FEE);
    List->Write(out, !Changed);
    // As read, the list data holds what followed it (the ftEnd among it).
    if (Combo && Changed)
        WriteEnd(out);
    return out;
}

std::vector<uint8_t> TShapeControlScrollBar::ObjData() const
{
    std::vector<uint8_t> out;
    Cmo.Write(out, 0x11, ObjectId, ObjFlags);
    WriteSubRecord(out, ftSbs, Sbs);
    WriteSubRecord(out, ftMacro, Macro);
    WriteSubRecord(out, ftSbsFmla, SbsFmla);
    WriteKept(out, Kept);
    WriteEnd(out);
    return out;
}

// The common frame for controls with text. ObjType and WriteOwn supply what differs between the
// kinds, and the kept sub-records go just before the end mark.
std::vector<uint8_t> TShapeOutsideMsoBaseTextMacro::ObjData() const
{
    std::vector<uint8_t> out;
    Cmo.Write(out, ObjType(), ObjectId, ObjFlags);
    WriteOwn(out);
    WriteKept(out, Kept);
    WriteEnd(out);
    return out;
}

// An override replaces this entirely and has to write Macro itself, as the check box and the radio
// button do.
void TShapeOutsideMsoBaseTextMacro::WriteOwn(std::vector<uint8_t>& out) const
{
    WriteSubRecord(out, ftMacro, Macro);
}

void TShapeOutsideMsoBaseTextMacro::Write(TXLSStream& stream)
{
    // Built before anything is written: a record that can not be written
    // leaves the stream as it was.
    const std::vector<uint8_t> obj = ObjData();
    if (obj.size() > size_t(kBiff8MaxRecordData))
        throw std::runtime_error("The OBJ record of a control is longer than " +
                                 std::to_string(kBiff8MaxRecordData) + " bytes");
    WriteObjRecord(stream, obj);
    WriteTextRecords(stream);
}

void TShapeControlCheckBox::WriteOwn(std::vector<uint8_t>& out) const
{
    WriteSubRecord(out, ftCbls, Cbls);
    WriteSubRecord(out, ftMacro, Macro);
    WriteSubRecord(out, ftCblsFmla, CblsFmla);
    WriteSubRecord(out, ftCblsData, CblsData);
}

// Does not call the check box version, because the radio button's own blocks stand between the
// shared ones and after them.
void TShapeControlRadioButton::WriteOwn(std::vector<uint8_t>& out) const
{
    WriteSubRecord(out, ftCbls, Cbls);
    WriteSubRecord(out, ftRbo, Rbo);
    WriteSubRecord(out, ftMacro, Macro);
    WriteSubRecord(out, ftCblsFmla, CblsFmla);
    WriteSubRecord(out, ftCblsData, CblsData);
    WriteSubRecord(out, ftRboData, RboData);
}

// ---------------------------------------------------------------- copies

void TShapeControl::AssignTo(TShapeOutsideMso& target)
{
    auto* t = dynamic_cast<TShapeControlScrollBar*>(&target);
    auto* self = dynamic_cast<TShapeControlScrollBar*>(this);
    if (!t || !self)
        throw std::runtime_error("Wrong type of shape in Assign");
    t->ObjFlags = ObjFlags;
    t->Cmo = Cmo;
    t->Kept = Kept;
    t->Sbs = self->Sbs;
    t->LinkedCell = self->LinkedCell;
    t->SbsFmla = self->SbsFmla;
    t->Macro = self->Macro;
}

void TShapeControlListBox::AssignTo(TShapeOutsideMso&)
{
    throw std::runtime_error("TShapeControlListBox: Assign not implemented");
}

void TShapeOutsideMsoBaseTextMacro::AssignTo(TShapeOutsideMso& target)
{
    auto* m = dynamic_cast<TShapeOutsideMsoBaseTextMacro*>(&target);
    // Two controls must be of exactly the same class, which is what makes the static_casts below
    // valid. A text that is no control passes and receives only the text.
    if (m && typeid(*m) != typeid(*this))
        throw std::runtime_error("Wrong type of shape in Assign");
    TShapeOutsideMsoBaseText::AssignTo(target);
    if (!m)
        return;
    m->ObjFlags = ObjFlags;
    m->Cmo = Cmo;
    m->Kept = Kept;
    m->Macro = Macro;
    // The copy shares the name list set by SetMacroName, while the list from the constructor stays
    // the target's own.
    m->FInternalNames = FInternalNames;
    if (auto* c = dynamic_cast<TShapeControlCheckBox*>(m)) {
        const auto& self = static_cast<const TShapeControlCheckBox&>(*this);
        c->Cbls = self.Cbls;
        c->CblsFmla = self.CblsFmla;
        c->CblsData = self.CblsData;
    }
    // A radio button went through the check box block as well, so only its extra two blocks are
    // left to copy.
    if (auto* r = dynamic_cast<TShapeControlRadioButton*>(m)) {
        const auto& self = static_cast<const TShapeControlRadioButton&>(*this);
        r->Rbo = self.Rbo;
        r->RboData = self.RboData;
    }
}

// Makes an empty control of the same kind with object id 0; no content is copied. Returns null for
// objects that are not controls, such as plain texts, notes and charts.
std::unique_ptr<TShapeOutsideMso> NewControlLike(const TShapeOutsideMso& control)
{
    if (auto* c = dynamic_cast<const TShapeControlListBox*>(&control))
        return c->Combo ? std::make_unique<TShapeControlComboBox>(0)
                        : std::make_unique<TShapeControlListBox>(0, false);
    if (dynamic_cast<const TShapeControlScrollBar*>(&control))
        return std::make_unique<TShapeControlScrollBar>(0);
    auto* m = dynamic_cast<const TShapeOutsideMsoBaseTextMacro*>(&control);
    if (!m)
        return nullptr;
    const std::vector<std::string>* names = m->Names();
    // Must be tested before the check box, because a radio button is one too and would be made as
    // the wrong kind. A text control that is neither becomes a button.
    if (dynamic_cast<const TShapeControlRadioButton*>(m))
        return std::make_unique<TShapeControlRadioButton>(0, names);
    if (dynamic_cast<const TShapeControlCheckBox*>(m))
        return std::make_unique<TShapeControlCheckBox>(0, names);
    return std::make_unique<TShapeControlButton>(0, names);
}
