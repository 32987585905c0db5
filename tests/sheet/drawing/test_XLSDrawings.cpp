// The drawing objects of .xls workbooks: the building blocks (MD4, property
// tables, picture store) on small inputs, then whole files against the peer
// (xls_drawing_peer.py: notes through python3-xlrd, shapes, pictures, controls
// and chart record trees through its own walk of the same bytes), and hostile
// twins of a LibreOffice fixture: the cells always as in the unmodified file,
// one warning for the damaged drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "sheet/drawing/escher/UEscherGroup.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XLSRecordStorage5.h"
#include "sheet/drawing/escher/UMD4Hash.h"
#include "sheet/drawing/escher/UMSORecords.h"
#include "sheet/xls/XlsTestUtil.h"
#include "XLSDrawingTestSupport.h"

using namespace xlstest;

namespace {

std::string HexOf(const std::array<uint8_t, 16>& d)
{
    static const char* const hex = "0123456789abcdef";
    std::string s;
    for (uint8_t c : d) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

TEST(XLSDrawings, MD4PassesTheRFC1320Vectors)
{
    const std::pair<std::string, const char*> cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& [text, digest] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HexOf(TMD4Hash::Digest(text.data(), text.size())), digest);
        // Fed in pieces across the 64-byte blocks, the same.
        TMD4Hash h;
        h.Init();
        for (size_t at = 0; at < text.size(); at += 7)
            h.Update(text.data() + at, std::min<size_t>(7, text.size() - at));
        EXPECT_EQ(HexOf(h.Final()), digest);
    }
    TMD4Hash h;
    EXPECT_THROW(h.Update("a", 1), std::runtime_error);
    h.Init();
    h.Final();
    EXPECT_THROW(h.Final(), std::runtime_error); // wiped after Final
}

std::vector<uint8_t> Entry(uint16_t opid, uint32_t op)
{
    return {uint8_t(opid), uint8_t(opid >> 8), uint8_t(op), uint8_t(op >> 8), uint8_t(op >> 16), uint8_t(op >> 24)};
}

TEST(XLSDrawings, PropertyTablesKeepWhatTheirLengthAndCountAllow)
{
    struct TCase {
        const char* Name;
        std::vector<std::vector<uint8_t>> Parts;
        uint32_t Count;
        bool Fails;
        int32_t Entries;
        const char* Name0x380;
    };
    const std::vector<uint8_t> name = {'a', 0, 'b', 0, 0, 0};
    const TCase cases[] = {
        {"simple entries", {Entry(0x0004, 1), Entry(0x0080, 7)}, 2, false, 2, ""},
        {"complex op 0 is simple", {Entry(0xC380, 0), Entry(0x0080, 7)}, 2, false, 2, ""},
        {"a string with its extra data", {Entry(0xC380, 6), Entry(0x0080, 7), name}, 2, false, 2, "ab"},
        {"surplus entries dropped", {Entry(0x0004, 1), Entry(0x0080, 7), Entry(0x0081, 9)}, 2, false, 2, ""},
        {"surplus string skipped", {Entry(0x0004, 1), Entry(0xC380, 6), name}, 1, false, 1, ""},
        {"length not on an entry", {Entry(0x0004, 1), {1, 2, 3}}, 2, true, 0, ""},
        {"extra data overshoots", {Entry(0xC380, 600), name}, 1, true, 0, ""},
        {"huge op", {Entry(0xC380, 0xFFFFFFF0u)}, 1, true, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> bytes;
        for (const auto& p : c.Parts)
            bytes.insert(bytes.end(), p.begin(), p.end());
        TOPT t;
        if (c.Fails) {
            EXPECT_THROW(t.ReadFromBuffer(uint32_t(bytes.size()), bytes.data(), c.Count), std::runtime_error);
            continue;
        }
        t.ReadFromBuffer(uint32_t(bytes.size()), bytes.data(), c.Count);
        EXPECT_EQ(t.Count(), c.Entries);
        EXPECT_EQ(t.GetString(0x0380), c.Name0x380);
    }
    TOPT t;
    t.AddValue(0x0080, 5, false);
    t.AddValue(0x0004, 1, false);
    EXPECT_EQ(t.GetId(0), 0x0004); // rotation stands first
    EXPECT_EQ(t.GetValueById(0x0104), 0xFFFFFFFFu);
    t.SetValueById(0x0104, 3); // absent: nothing
    EXPECT_EQ(t.IndexOfId(0x0104), -1);
    EXPECT_THROW(t.SetBlipId(1), std::runtime_error);
    t.AddValue(0x0104, 2, true);
    t.SetBlipId(4);
    EXPECT_EQ(t.GetBlipId(), 4);
    EXPECT_EQ(t.GetTextId(), 5u);
}

// Complex entries keep their extra data apart from the entries: each entry
// keeps its own bytes through a rewrite, a copy and a changed string, and the
// bytes written stay in entry order.
TEST(XLSDrawings, PropertyTablesKeepEachComplexEntrysBytes)
{
    const std::vector<uint8_t> first = {'a', 0, 0, 0}, second = {'x', 0, 'y', 0, 0, 0};
    std::vector<uint8_t> bytes;
    for (const auto& p : {Entry(0xC380, 4), Entry(0x0080, 7), Entry(0xC381, 6), first, second})
        bytes.insert(bytes.end(), p.begin(), p.end());
    TOPT t;
    t.ReadFromBuffer(uint32_t(bytes.size()), bytes.data(), 3);
    EXPECT_EQ(t.GetExtra(0), first);
    EXPECT_TRUE(t.GetExtra(1).empty());
    EXPECT_EQ(t.GetExtra(2), second);
    EXPECT_EQ(t.SaveToBuffer(false), bytes);

    TOPT copy;
    t.CopyTo(copy);
    copy.SetString(0x0380, "longer");
    copy.AddString(0x0382, "z");
    EXPECT_EQ(copy.GetString(0x0380), "longer");
    EXPECT_EQ(copy.GetString(0x0381), "xy");
    EXPECT_EQ(copy.GetString(0x0382), "z");
    EXPECT_EQ(t.GetString(0x0380), "a"); // the source keeps its own
    copy.FixCount();
    const std::vector<uint8_t> written = copy.SaveToBuffer(false);
    TOPT back;
    back.ReadFromBuffer(uint32_t(written.size()), written.data(), uint32_t(copy.Count()));
    ASSERT_EQ(back.Count(), 4);
    for (int32_t i = 0; i < back.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.GetItems(i).OpId, copy.GetItems(i).OpId);
        EXPECT_EQ(back.GetExtra(i), copy.GetExtra(i));
    }
    EXPECT_EQ(back.GetString(0x0380), "longer");
}

// A shape's table is held in room of its own up to a size and on the heap
// beyond it: tables either side of that bound, and ones that cross it as they
// grow and shrink, hold and write the same bytes as a table on the heap.
TEST(XLSDrawings, PropertyTablesHoldTheSameBytesInPlaceAndOnTheHeap)
{
    for (const uint32_t size : {20u, 122u, 128u, 130u, 1000u}) {
        SCOPED_TRACE(size);
        // A text id, a picture reference and a name filling the table to size.
        std::string text;
        std::vector<uint8_t> name;
        for (uint32_t i = 0; i + 2 < size - 18; i += 2) {
            text += char('a' + i % 26);
            name.insert(name.end(), {uint8_t('a' + i % 26), 0});
        }
        name.insert(name.end(), {0, 0});
        std::vector<uint8_t> bytes;
        for (const auto& p : {Entry(0x0080, 7), Entry(0x4104, 3), Entry(0xC380, uint32_t(name.size())), name})
            bytes.insert(bytes.end(), p.begin(), p.end());
        ASSERT_EQ(bytes.size(), size);
        TShapeOPT t;
        t.ReadFromBuffer(size, bytes.data(), 3);
        EXPECT_EQ(t.SaveToBuffer(false), bytes);
        EXPECT_EQ(t.GetString(0x0380), text);
        EXPECT_EQ(t.GetBlipId(), 3);
        EXPECT_EQ(t.GetTextId(), 7u);
        EXPECT_EQ(t.GetExtra(2), name);
        // Six bytes more at the front, then the name short and long again.
        t.AddValue(0x0004, 9, false);
        std::vector<uint8_t> grown = Entry(0x0004, 9);
        grown.insert(grown.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(t.SaveToBuffer(false), grown);
        t.SetString(0x0380, "x");
        EXPECT_EQ(t.GetSize(), 4u * 6 + 4);
        EXPECT_EQ(t.GetString(0x0380), "x");
        t.SetString(0x0380, text);
        EXPECT_EQ(t.SaveToBuffer(false), grown);
        // Copies, in place and on the heap, and a table read twice over.
        TOPT heap = t;
        TShapeOPT copied = t, assigned, read;
        assigned = heap;
        t.CopyTo(read);
        for (const TOPT* c : {static_cast<const TOPT*>(&heap), static_cast<const TOPT*>(&copied),
                              static_cast<const TOPT*>(&assigned), static_cast<const TOPT*>(&read)})
            EXPECT_EQ(c->SaveToBuffer(false), grown);
        TShapeOPT twice;
        twice.ReadFromBuffer(size, bytes.data(), 3);
        twice.ReadFromBuffer(size, bytes.data(), 3);
        ASSERT_EQ(twice.Count(), 6);
        EXPECT_EQ(twice.GetExtra(5), name);
        EXPECT_EQ(twice.GetSize(), 2u * size);
        EXPECT_EQ(twice.GetString(0x0380), text);
    }
}

// ---------------------------------------------------------------- picture store

std::string Mso(uint16_t ver, uint16_t inst, uint16_t type, const std::string& body)
{
    std::string h(8, '\0');
    const uint16_t w = uint16_t(ver | (inst << 4));
    const uint32_t n = uint32_t(body.size());
    std::memcpy(h.data(), &w, 2);
    std::memcpy(h.data() + 2, &type, 2);
    std::memcpy(h.data() + 4, &n, 4);
    return h + body;
}

std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A BSE entry of a PNG BLIP (type 6) holding data; cRef as given.
std::string Bse(uint32_t cRef, const std::string& data, const std::string& name = "")
{
    const std::string blip = Mso(0, 0x6E0, 0xF01E, std::string(16, '\x11') + '\xFF' + data);
    std::string fbse(36, '\0');
    fbse[0] = 6;
    fbse[1] = 6;
    std::memcpy(fbse.data() + 20, Le32(uint32_t(blip.size())).data(), 4);
    std::memcpy(fbse.data() + 24, Le32(cRef).data(), 4);
    fbse[33] = char(name.size());
    return Mso(2, 6, 0xF007, fbse + name + (cRef ? blip : std::string()));
}

// A plain BIFF8 stream: BOF, then the group in one MSODRAWINGGROUP record.
TXLSStream& OpenGroupStream(TXLSStream& s, const std::string& group)
{
    std::string bof = std::string("\x09\x08\x10\x00", 4) + std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0');
    const uint16_t n = uint16_t(group.size());
    std::string rec = std::string("\xEB\x00", 2) + std::string(reinterpret_cast<const char*>(&n), 2) + group;
    s.SetSourceStream(bof + rec);
    s.OpenFile("group.xls");
    s.Seek(20, 0);
    TXLSRecordHeader h;
    s.ReadHeader(h);
    s.BeginContinueRead();
    return s;
}

TEST(XLSDrawings, PictureStoreKeepsFilledEntriesAndTheirBSEPositions)
{
    const std::string store = Bse(1, "first") + Bse(0, "") + Bse(2, "third", std::string("x\0y\0\0\0", 6));
    const std::string group = Mso(15, 0, 0xF000, Mso(15, 3, 0xF001, store) + Mso(0, 0, 0xF016, std::string(16, 'c')));
    TXLSStream s;
    OpenGroupStream(s, group);
    TMSOPictures g;
    g.ReadMsoDrawingGroup(s);
    ASSERT_EQ(g.Count(), 2);
    EXPECT_EQ(g.GetMSOPicture(0)->Id, 0);
    EXPECT_EQ(g.GetMSOPicture(1)->Id, 2); // the empty second entry still counts
    EXPECT_EQ(g.GetMSOPicture(1)->SaveToStream(), "third");
    EXPECT_EQ(g.GetMSOPicture(1)->Name, "xy"); // cbName counts UTF-16 bytes
    EXPECT_EQ(g.GetMSOPicture(1)->RefCount, 2u);
    EXPECT_EQ(g.OtherRecords().Count(), 1); // a CLSID record is kept, not fatal
    std::vector<int32_t> ids;
    g.GetPictureIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
}

// A BSE of 36 bytes (no BLIP inside) whose BLIP follows it in the store, as
// some writers store pictures: type and cRef as given.
std::string BseThenBlip(uint8_t type, uint32_t cRef, const std::string& data)
{
    const std::string blip = Mso(0, 0x6E0, 0xF01E, std::string(16, '\x22') + '\xFF' + data);
    std::string fbse(36, '\0');
    fbse[0] = char(type);
    fbse[1] = char(type);
    std::memcpy(fbse.data() + 20, Le32(uint32_t(blip.size())).data(), 4);
    std::memcpy(fbse.data() + 24, Le32(cRef).data(), 4);
    return Mso(2, type, 0xF007, fbse) + blip;
}

TEST(XLSDrawings, ABlipStoredAfterItsBSEIsThatEntrysPicture)
{
    const std::string bseOnly = BseThenBlip(6, 1, "x").substr(0, 44); // no BLIP follows
    struct TCase {
        const char* Name;
        std::string Store;
        std::vector<int32_t> Ids;
        std::vector<std::string> Data;
    };
    const TCase cases[] = {
        {"after, inside", BseThenBlip(6, 1, "first") + Bse(1, "second"), {0, 1}, {"first", "second"}},
        {"inside, after", Bse(3, "first") + BseThenBlip(5, 2, "second"), {0, 1}, {"first", "second"}},
        // An empty entry's BLIP is passed over; the entry still counts.
        {"type 0", BseThenBlip(0, 1, "gone") + BseThenBlip(6, 1, "kept"), {1}, {"kept"}},
        {"cRef 0", BseThenBlip(6, 0, "gone") + Bse(1, "kept"), {1}, {"kept"}},
        // A filled entry whose BLIP never comes is dropped, the next entry kept.
        {"BSE after BSE", bseOnly + Bse(1, "kept"), {1}, {"kept"}},
        {"BSE last", Bse(1, "kept") + bseOnly, {0}, {"kept"}},
        // A second BLIP has no entry to go to.
        {"two BLIPs", BseThenBlip(6, 1, "first") + BseThenBlip(6, 1, "second").substr(44), {0}, {"first"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string group = Mso(15, 0, 0xF000, Mso(15, 2, 0xF001, c.Store));
        TXLSStream s;
        OpenGroupStream(s, group);
        TMSOPictures g;
        g.ReadMsoDrawingGroup(s);
        std::vector<int32_t> ids;
        g.GetPictureIds(ids);
        EXPECT_EQ(ids, c.Ids);
        ASSERT_EQ(g.Count(), int32_t(c.Data.size()));
        for (int32_t i = 0; i < g.Count(); ++i)
            EXPECT_EQ(g.GetMSOPicture(i)->SaveToStream(), c.Data[size_t(i)]);
    }
    TXLSStream s;
    OpenGroupStream(s, Mso(15, 0, 0xF000, Mso(15, 1, 0xF001, BseThenBlip(6, 7, "png"))));
    TMSOPictures g;
    g.ReadMsoDrawingGroup(s);
    ASSERT_EQ(g.Count(), 1);
    EXPECT_EQ(g.GetMSOPicture(0)->Type, msoblipPNG);
    EXPECT_EQ(g.GetMSOPicture(0)->RefCount, 7u);
    EXPECT_EQ(g.GetMSOPicture(0)->Uid[0], 0x22);
}

TEST(XLSDrawings, ABlipAfterItsBSEThatRunsPastItsBoundsFails)
{
    // The BLIP claims more than the store, or less than its identifier.
    std::string past = BseThenBlip(6, 1, "data");
    std::memcpy(past.data() + 44 + 4, Le32(1000).data(), 4);
    std::string tiny = BseThenBlip(6, 1, "");
    tiny = tiny.substr(0, 44) + Mso(0, 0x6E0, 0xF01E, std::string(5, 'u'));
    for (const std::string& store : {past, tiny}) {
        TXLSStream s;
        OpenGroupStream(s, Mso(15, 0, 0xF000, Mso(15, 1, 0xF001, store)));
        TMSOPictures g;
        EXPECT_THROW(g.ReadMsoDrawingGroup(s), std::runtime_error);
        EXPECT_EQ(g.Count(), 0); // no entry is left half read
    }
}

TEST(XLSDrawings, DamagedPictureStoresFailWithAMessage)
{
    const std::string blipTooLong = Mso(15, 0, 0xF000, Mso(15, 1, 0xF001, Bse(1, "data").substr(0, 40)));
    const std::string notBse = Mso(15, 0, 0xF000, Mso(15, 1, 0xF001, Mso(0, 0, 0xF00B, "")));
    const std::string split = Mso(15, 0, 0xF000, "abc");
    for (const std::string& g : {blipTooLong, notBse, split}) {
        TXLSStream s;
        OpenGroupStream(s, g);
        TMSOPictures store;
        EXPECT_THROW(store.ReadMsoDrawingGroup(s), std::runtime_error);
    }
}

// A BSE entry of an EMF BLIP (type 2) whose metafile header claims cbSize
// bytes, holding `stored` as the compressed metafile.
std::string MetafileBse(const std::string& stored, uint32_t cbSize)
{
    std::string header(34, '\0');
    std::memcpy(header.data(), Le32(cbSize).data(), 4);
    std::memcpy(header.data() + 28, Le32(uint32_t(stored.size())).data(), 4); // cbSave
    header[32] = 0;                                                             // compressed
    header[33] = char(0xFE);
    const std::string blip = Mso(0, 0x3D4, 0xF01A, std::string(16, '\x33') + header + stored);
    std::string fbse(36, '\0');
    fbse[0] = 2;
    fbse[1] = 2;
    std::memcpy(fbse.data() + 20, Le32(uint32_t(blip.size())).data(), 4);
    std::memcpy(fbse.data() + 24, Le32(1).data(), 4);
    return Mso(2, 2, 0xF007, fbse + blip);
}

std::string Deflated(const std::string& data, bool zlibHeader)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, zlibHeader ? 15 : -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A compressed metafile's header claims the size it inflates to: a claim is
// no allocation. The buffer grows with what inflates, so a claim far beyond
// the picture (past the 256 MiB bound too) costs what the picture holds and
// reads it whole; a claim below it keeps the claimed bytes; the true size
// reads it exactly, with or without the zlib header.
TEST(XLSDrawings, AMetafilesClaimedSizeBoundsItButAllocatesNothing)
{
    std::string emf;
    for (int i = 0; emf.size() < 300000; ++i)
        emf += "EMR record " + std::to_string(i * 7919 % 100003) + ";";
    const uint32_t real = uint32_t(emf.size());
    struct TCase {
        const char* Name;
        uint32_t Claim;
        bool ZlibHeader;
        size_t Kept; // bytes read: a prefix of the metafile
    };
    const TCase cases[] = {
        {"the true size", real, true, real},
        {"the true size, raw deflate", real, false, real},
        {"a claim ten times the size", real * 10, true, real},
        {"a claim past the bound", 0xFFFFFFFFu, true, real},
        {"a claim past the bound, raw deflate", (256u << 20) + 1, false, real},
        {"a claim a byte short", real - 1, true, real - 1},
        {"a claim of 1000 bytes", 1000, true, 1000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string stored = Deflated(emf, c.ZlibHeader);
        TXLSStream s;
        OpenGroupStream(s, Mso(15, 0, 0xF000, Mso(15, 1, 0xF001, MetafileBse(stored, c.Claim))));
        TMSOPictures g;
        g.ReadMsoDrawingGroup(s);
        ASSERT_EQ(g.Count(), 1);
        const std::string& data = g.GetMSOPicture(0)->GetData();
        ASSERT_EQ(data.size(), c.Kept);
        EXPECT_EQ(data, emf.substr(0, c.Kept));
        // The room taken follows the output, never the claim.
        EXPECT_LE(data.capacity(), 2 * data.size() + 4 * stored.size() + 65536);
    }
    // A claim of nothing, and a stream that does not inflate, are refused.
    for (const auto& [claim, stored] : {std::pair<uint32_t, std::string>{0, Deflated(emf, true)},
                                        std::pair<uint32_t, std::string>{real, std::string(64, '\xFF')}}) {
        SCOPED_TRACE(claim);
        TXLSStream s;
        OpenGroupStream(s, Mso(15, 0, 0xF000, Mso(15, 1, 0xF001, MetafileBse(stored, claim))));
        TMSOPictures g;
        g.ReadMsoDrawingGroup(s);
        ASSERT_EQ(g.Count(), 1);
        EXPECT_THROW(g.GetMSOPicture(0)->GetData(), std::runtime_error);
    }
}

TEST(XLSDrawings, ABitmapGetsAFileHeaderWithItsPixelOffset)
{
    struct TCase {
        uint16_t Bits;
        uint32_t Used;
        uint32_t Offset;
    };
    for (const TCase c : {TCase{24, 0, 54}, TCase{8, 0, 54 + 1024}, TCase{4, 3, 54 + 12}}) {
        SCOPED_TRACE(c.Bits);
        std::string dib(40, '\0');
        dib[0] = 40;
        std::memcpy(dib.data() + 14, &c.Bits, 2);
        std::memcpy(dib.data() + 32, &c.Used, 4);
        dib += std::string(2000, 'p');
        TMSOPictures g;
        TMSOPicture* p = g.AddPicture();
        p->LoadFromStream(std::string(14, 'h') + dib, "x.bmp", msoblipDIB);
        const std::string file = p->SaveToStream();
        ASSERT_EQ(file.size(), dib.size() + 14);
        uint32_t size, offset;
        std::memcpy(&size, file.data() + 2, 4);
        std::memcpy(&offset, file.data() + 10, 4);
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(size, dib.size() + 14);
        EXPECT_EQ(offset, c.Offset);
    }
    TMSOPictures g;
    EXPECT_THROW(g.AddPicture()->LoadFromStream(std::string(32768, 'b'), "big.BMP", msoblipDIB), std::runtime_error);
    EXPECT_THROW(PictureTypeFromExtension("a.gif"), std::runtime_error);
    EXPECT_EQ(PictureTypeFromExtension("a.JpEg"), msoblipJPEG);
}

// ---------------------------------------------------------------- whole files

std::string DrawingPeer() { return "/usr/bin/python3 " SL2_SOURCE_DIR "/tests/sheet/drawing/xls_drawing_peer.py"; }
std::string DrawingFixture(const std::string& name) { return Fixture("drawing/" + name); }

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(XLSDrawings, CorpusDrawingsEqualThePeer)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    const TRun run = Sh(DrawingPeer() + " corpus " + Quote(Xlsdump()) + " " + Quote(SL2_CORPUS_DIR));
    ASSERT_EQ(run.Code, 0);
    int files = 0, withShapes = 0, withPictures = 0, withNotes = 0, chartSheets = 0, controls = 0;
    for (const auto& line : SplitLines(run.Out)) {
        ++files;
        SCOPED_TRACE(line.substr(0, 600));
        // Never a crash: a load succeeds or ends with its one error, as without drawings.
        EXPECT_TRUE(Has(line, "\"ours_rc\": 0") || Has(line, "\"ours_rc\": 1"));
        // Sheet names and cells as read without the drawing library, hostile files too.
        EXPECT_TRUE(Has(line, "\"cells\": \"same\""));
        // A fuzzed file's drawing may be dropped (with its warning) where the peer reads on.
        const bool hostile = Has(line, "/robustness/");
        for (const char* kind : {"notes", "pictures", "shapes", "chartsheets", "listboxs", "comboboxs", "buttons",
                                 "checkboxs"}) {
            if (hostile)
                continue;
            const std::string key = std::string("\"") + kind + "\": ";
            if (Has(line, key)) {
                EXPECT_TRUE(Has(line, key + "\"same\"") || Has(line, key + "\"none\"")) << kind;
            }
        }
        withShapes += Has(line, "\"shapes\": \"same\"");
        withPictures += Has(line, "\"pictures\": \"same\"");
        withNotes += Has(line, "\"notes\": \"same\"") && !Has(line, "\"note_count\": 0");
        chartSheets += Has(line, "\"chartsheets\": \"same\"");
        controls += Has(line, "\"checkboxs\": \"same\"") || Has(line, "\"comboboxs\": \"same\"") ||
                    Has(line, "\"buttons\": \"same\"") || Has(line, "\"listboxs\": \"same\"");
    }
    std::printf("drawings: %d files; as the peer: %d with shapes, %d with pictures, %d with notes, %d with chart "
                "sheets, %d with controls\n",
                files, withShapes, withPictures, withNotes, chartSheets, controls);
    EXPECT_GE(withShapes, 45);
    EXPECT_GE(withPictures, 17);
    EXPECT_GE(withNotes, 15);
    EXPECT_GE(chartSheets, 5);
    EXPECT_GE(controls, 4);
}

int CountLines(const std::string& out, const std::string& part)
{
    int n = 0;
    for (const auto& l : SplitLines(out))
        n += Has(l, part);
    return n;
}

TEST(XLSDrawings, NamedCorpusFilesHoldTheirObjects)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    struct TCase {
        const char* File;
        const char* Kind;
        int Count;
    };
    const TCase cases[] = {
        {"fidelity/poi_37684.xls", "\"kind\": \"comment\"", 61},
        {"fidelity/poi_15228.xls", "\"kind\": \"comment\"", 29},
        {"misc/poi_SimpleWithComments.xls", "\"kind\": \"comment\"", 3},
        {"fidelity/poi_35564.xls", "\"kind\": \"checkbox\"", 71},
        {"fidelity/poi_41139.xls", "\"kind\": \"combobox\"", 70},
        {"misc/sheetjs_AutoFilter.xls", "\"kind\": \"combobox\"", 5},
        {"fidelity/poi_50939.xls", "\"macro\": \"Repair_Result_Formula\"", 1},
        {"fidelity/poi_12843-1.xls", "\"kind\": \"chartsheet\"", 17},
        {"fidelity/poi_44010-SingleChart.xls", "\"kind\": \"chartsheet\"", 1},
        {"misc/calamine_any_sheets.xls", "\"kind\": \"chartsheet\"", 1},
        {"fidelity/poi_15573.xls", "\"interface\": \"chart\"", 1},
        {"fidelity/poi_49581.xls", "\"interface\": \"chart\"", 1},
        {"fidelity/poi_53446.xls", "\"kind\": \"picture\"", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const TRun run = Sh(Quote(Xlsdump()) + " --drawings " + Quote(std::string(SL2_CORPUS_DIR) + "/" + c.File) +
                            " 2>/dev/null");
        ASSERT_EQ(run.Code, 0);
        if (std::string(c.Kind).find("comment") != std::string::npos || Has(c.Kind, "chartsheet") ||
            Has(c.Kind, "checkbox") || Has(c.Kind, "macro"))
            EXPECT_EQ(CountLines(run.Out, c.Kind), c.Count);
        else
            EXPECT_GE(CountLines(run.Out, c.Kind), c.Count);
    }
}

TEST(XLSDrawings, ADeletedNameShiftsTheMacrosOfButtons)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterXLSDrawings();
    TLoadedXls loaded;
    auto* layer = loaded.Load(std::string(SL2_CORPUS_DIR) + "/fidelity/poi_50939.xls");
    ASSERT_NE(layer, nullptr);
    TXLSSheetDrawing* sheet = layer->SheetDrawing(0);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->Controls->Buttons.Count(), 1);
    TShapeOutsideMsoBaseTextMacro& button = sheet->Controls->Buttons.GetItems(0)->Control();
    ASSERT_GE(button.Macro.size(), 11u);
    const int index = button.Macro[9] | (button.Macro[10] << 8);
    EXPECT_EQ(button.GetMacroName(), "Repair_Result_Formula");
    layer->NamesChanged(-1);
    EXPECT_EQ(button.Macro[9] | (button.Macro[10] << 8), index - 1);
    // Deleting by the unset autofilter key 0 deletes nothing.
    const int32_t combos = sheet->Controls->ComboBoxes.Count();
    sheet->Controls->ComboBoxes.DeleteById(0);
    EXPECT_EQ(sheet->Controls->ComboBoxes.Count(), combos);
}

TEST(XLSDrawings, ClearedAutoFiltersTakeTheirDropDownsOutOfTheDrawing)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    RegisterXLSDrawings();
    TLoadedXls loaded;
    auto* layer = loaded.Load(std::string(SL2_CORPUS_DIR) + "/misc/sheetjs_AutoFilter.xls");
    ASSERT_NE(layer, nullptr);
    // Sheet 2 filters column entry 0 through five drop-down arrows.
    TXLSSheetDrawing* sheet = layer->SheetDrawing(2);
    ASSERT_NE(sheet, nullptr);
    TControlComboBoxes& combos = sheet->Controls->ComboBoxes;
    ASSERT_EQ(combos.Count(), 5);
    TAutoFilters& filters = loaded.Xls->GetSheet(2)->AutoFilters();
    ASSERT_GE(filters.Count(), 1);
    ASSERT_NE(filters.GetItems(0), nullptr);
    // The sheet's _FilterDatabase name (stored under sheet number + 1) is known,
    // and clearing the filters deletes it.
    TInternalNames& names = loaded.Xls->Formulas().InternalNames();
    ASSERT_NE(filters.FilterDatabase(), nullptr);
    EXPECT_EQ(filters.FilterDatabase(), names.FindBuiltIn(0x0D, 2));
    EXPECT_EQ(filters.FilterDatabase()->SheetIndex, 3);
    const int32_t nameCount = names.Count();
    // A filter whose key was never set (0) owns no control: clearing sheet 3's
    // filters leaves its drop-downs.
    const int32_t sheet3Combos = layer->SheetDrawing(3)->Controls->ComboBoxes.Count();
    loaded.Xls->GetSheet(3)->AutoFilters().Clear();
    EXPECT_EQ(layer->SheetDrawing(3)->Controls->ComboBoxes.Count(), sheet3Combos);
    // With a key, the filter's own drop-down goes, shape and all.
    const int32_t id = combos.GetItems(2)->Id;
    const int32_t shapes = sheet->Drawing->Root().GetCount();
    filters.GetItems(0)->ControlKey = id;
    filters.Clear();
    EXPECT_EQ(filters.Count(), 0);
    EXPECT_EQ(filters.FilterDatabase(), nullptr);
    EXPECT_EQ(names.FindBuiltIn(0x0D, 2), nullptr);
    EXPECT_EQ(names.Count(), nameCount - 2); // sheets 3 and 2
    ASSERT_EQ(combos.Count(), 4);
    for (int32_t i = 0; i < combos.Count(); ++i)
        EXPECT_NE(combos.GetItems(i)->Id, id);
    EXPECT_EQ(sheet->Drawing->Root().GetCount(), shapes - 1);
    // Keys set on every sheet: the workbook's clear and its destruction take the
    // autofilters first, the drawings after (no use after free under ASan).
    for (int32_t s = 1; s < loaded.Xls->Sheets().Count(); ++s) {
        TXLSSheetDrawing* d = layer->SheetDrawing(s);
        TAutoFilters& list = loaded.Xls->GetSheet(s)->AutoFilters();
        for (int32_t i = 0; d && d->Controls->ComboBoxes.Count() > 1 && i < list.Count(); ++i)
            if (TAutoFilter* f = list.GetItems(i))
                f->ControlKey = d->Controls->ComboBoxes.GetItems(1)->Id;
    }
    loaded.Xls.reset();
}

TEST(XLSDrawings, EmbeddedChartSeriesEqualOpenpyxlOnTheXlsxConversion)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    // FBI fonts, GELFRAME effects, a chart over another sheet.
    struct TCase {
        const char* File;
        int Compared;
    };
    for (const TCase c : {TCase{"fidelity/poi_15573", 1}, TCase{"fidelity/poi_49581", 20},
                          TCase{"misc/calamine_xls_cross_sheet_chart", 2}}) {
        SCOPED_TRACE(c.File);
        const std::string name = std::string(c.File).substr(std::string(c.File).find('/') + 1);
        const TRun run = Sh(DrawingPeer() + " charts " + Quote(Xlsdump()) + " " +
                            Quote(std::string(SL2_CORPUS_DIR) + "/" + c.File + ".xls") + " " +
                            Quote(DrawingFixture("charts/" + name + ".xlsx")));
        ASSERT_EQ(run.Code, 0) << run.Out;
        EXPECT_TRUE(Has(run.Out, "\"diffs\": []")) << run.Out;
        const size_t at = run.Out.find("\"compared\": ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GE(std::atoi(run.Out.c_str() + at + 12), c.Compared) << run.Out;
    }
}

TEST(XLSDrawings, LibreOfficeFixtureEqualsThePeer)
{
    for (const char* f : {"drawing97.xls", "base.xls"}) {
        SCOPED_TRACE(f);
        const TRun run = Sh(DrawingPeer() + " compare " + Quote(Xlsdump()) + " " + Quote(DrawingFixture(f)));
        ASSERT_EQ(run.Code, 0);
        EXPECT_TRUE(Has(run.Out, "\"notes\": \"same\", \"note_count\": 4")) << run.Out;
        for (const char* kind : {"pictures", "shapes"})
            EXPECT_TRUE(Has(run.Out, std::string("\"") + kind + "\": \"same\"")) << run.Out;
    }
}

// The mutated twins of a workbook keep its sheet list: where a mutation moved
// the second sheet, its stale offset is warned about and the order decides.
std::string WithoutStaleOffsets(const std::string& warnings)
{
    std::string out, line;
    std::istringstream in(warnings);
    while (std::getline(in, line))
        if (line.find("the sheet list places it at offset") == std::string::npos)
            out += line + "\n";
    return out;
}

// The twin whose picture's BLIP follows its BSE in the store reads as the
// workbook itself: the same picture on the same sheet, without a warning.
TEST(XLSDrawings, APictureStoredAfterItsBSEReadsAsTheOriginal)
{
    const TRun base = Sh(Quote(Xlsdump()) + " --drawings " + Quote(DrawingFixture("base.xls")) + " 2>/dev/null");
    const std::string twin = Quote(DrawingFixture("blip_after_bse.xls"));
    const TRun out = Sh(Quote(Xlsdump()) + " --drawings " + twin + " 2>/dev/null");
    const TRun warnings = Sh(Quote(Xlsdump()) + " --drawings " + twin + " 2>&1 >/dev/null");
    ASSERT_EQ(out.Code, 0);
    EXPECT_TRUE(Has(out.Out, "\"kind\": \"xlsxpicture\"")) << out.Out;
    EXPECT_EQ(out.Out, base.Out);
    EXPECT_EQ(WithoutStaleOffsets(warnings.Out), "");
}

TEST(XLSDrawings, PicturesEnterThePictureListAndTheSheetDrawing)
{
    // The fixture's PNG at E20 (2 x 2 pixels): a two-cell anchor in EMU, its
    // row offsets in the row's own height: the default 15 points, or the 50
    // points of the twin's ROW record (its top half a row down).
    const struct {
        const char* File;
        const char* From;
        const char* To;
    } cases[] = {
        {"base.xls", "[4, 0, 19, 0]", "[4, 14511, 19, 17859]"},
        {"tall_rows.xls", "[4, 0, 19, 317500]", "[4, 14511, 19, 59531]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const TRun run = Sh(Quote(Xlsdump()) + " --drawings " + Quote(DrawingFixture(c.File)));
        EXPECT_TRUE(Has(run.Out, std::string("{\"kind\": \"xlsxpicture\", \"sheet\": 0, \"part\": \"Image1.png\", "
                                             "\"name\": \"Picture 2\", \"from\": ") +
                                     c.From + ", \"to\": " + c.To + "}"))
            << run.Out;
    }
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    // Every stored picture a sheet shows, of the kinds the picture list takes
    // (bitmaps among them), reaches that sheet's drawing.
    for (const char* f : {"fidelity/poi_53446.xls", "fidelity/poi_15228.xls", "fidelity/poi_50939.xls"}) {
        SCOPED_TRACE(f);
        const TRun r = Sh(Quote(Xlsdump()) + " --drawings " + Quote(std::string(SL2_CORPUS_DIR) + "/" + f) +
                          " 2>/dev/null");
        int shown = 0;
        for (const auto& l : SplitLines(r.Out))
            shown += Has(l, "\"where\": \"sheet\"") && Has(l, "\"depth\": 0,") && Has(l, "\"type\": 75,") &&
                     Has(l, "[16644, ") && !Has(l, "[16644, 0,");
        EXPECT_GT(shown, 0);
        EXPECT_EQ(CountLines(r.Out, "\"kind\": \"xlsxpicture\""), shown);
    }
}

TEST(XLSDrawings, Biff5NotesBecomePlainTextComments)
{
    // Gnumeric's Excel 95 writer: the long note goes on in NOTE records of row 0xFFFF.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "many words ";
    const TRun run = Sh(Quote(Xlsdump()) + " --drawings " + Quote(DrawingFixture("notes95.xls")));
    ASSERT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, "{\"kind\": \"comment\", \"sheet\": 0, \"row\": 0, \"col\": 0, \"author\": \"\", \"text\": "
                       "\"short note\"}\n"
                       "{\"kind\": \"comment\", \"sheet\": 0, \"row\": 2, \"col\": 1, \"author\": \"\", \"text\": "
                       "\"a note of " + many + "end\"}\n");
}

TEST(XLSDrawings, HostileTwinsKeepTheirCellsWithOneWarning)
{
    const std::string cells = Sh(Quote(Xlsdump()) + " --cells " + Quote(DrawingFixture("base.xls"))).Out;
    ASSERT_FALSE(cells.empty());
    struct TCase {
        const char* File;
        const char* Warning; // "" for none
        int Comments;
    };
    const TCase cases[] = {
        {"mutant_orphan_note.xls", "Can not find shape for note #999", 4},
        {"mutant_pib_empty_bse.xls", "Can not find Blip Id #1", 4},
        {"mutant_ft_0x16.xls", "OBJ sub-record 22", 4},
        {"mutant_txo_mixed.xls", "", 4},
        {"mutant_cidcl_0.xls", "", 4},
        {"mutant_cbsave_4gb.xls", "The drawing group", 4},
        {"mutant_reclen_past.xls", "its drawing objects are dropped", 1},
        {"mutant_solver_20000.xls", "", 4},
        {"mutant_named_bse.xls", "", 4},
        {"mutant_begin_deep.xls", "nest deeper than 100", 1},
        {"mutant_eof_in_begin.xls", "", 4},
        {"mutant_fontx_999.xls", "", 4},
        {"mutant_chart_no_eof.xls", "The chart of object 4 has no EOF record of its own", 1},
        {"encrypted.xls", "", 4},
        {"encrypted_reclen_past.xls", "its drawing objects are dropped", 1},
    };
    const std::string base = Sh(Quote(Xlsdump()) + " --drawings " + Quote(DrawingFixture("base.xls"))).Out;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = DrawingFixture(c.File);
        EXPECT_EQ(Sh(Quote(Xlsdump()) + " --cells " + Quote(file)).Out, cells);
        const TRun warnings = Sh(Quote(Xlsdump()) + " --drawings " + Quote(file) + " 2>&1 >/dev/null");
        const TRun out = Sh(Quote(Xlsdump()) + " --drawings " + Quote(file) + " 2>/dev/null");
        ASSERT_EQ(out.Code, 0);
        const int n = CountLines(WithoutStaleOffsets(warnings.Out), "warning:");
        if (*c.Warning) {
            EXPECT_EQ(n, 1) << warnings.Out;
            EXPECT_TRUE(Has(warnings.Out, c.Warning)) << warnings.Out;
        } else {
            EXPECT_EQ(n, 0) << warnings.Out;
        }
        EXPECT_EQ(CountLines(out.Out, "\"kind\": \"comment\""), c.Comments);
    }
    // The text switching from 8-bit to UTF-16 reads as the unmodified one.
    const TRun mixed = Sh(Quote(Xlsdump()) + " --drawings " + Quote(DrawingFixture("mutant_txo_mixed.xls")));
    for (const auto& l : SplitLines(base))
        if (Has(l, "\"kind\": \"comment\"")) {
            EXPECT_TRUE(Has(mixed.Out, l)) << l;
        }
    EXPECT_TRUE(Has(Sh(Quote(Xlsdump()) + " --drawings " + Quote(DrawingFixture("mutant_named_bse.xls"))).Out,
                    "\"name\": \"abc\""));
    // The chart without its EOF in the workbook's last sheet: nothing follows
    // the EOF it takes, and the sheet still keeps its cells.
    const std::string last = DrawingFixture("chart_no_eof_last.xls");
    const TRun lastCells = Sh(Quote(Xlsdump()) + " --cells " + Quote(last) + " 2>&1");
    ASSERT_EQ(lastCells.Code, 0) << lastCells.Out;
    for (const auto& l : SplitLines(cells))
        if (Has(l, "\"sheet\": 0,")) {
            EXPECT_TRUE(Has(lastCells.Out, l)) << l;
        }
    const TRun lastDrawings = Sh(Quote(Xlsdump()) + " --drawings " + Quote(last) + " 2>&1 >/dev/null");
    EXPECT_TRUE(Has(lastDrawings.Out, "Sheet \"Data\": its drawing objects are dropped")) << lastDrawings.Out;
    EXPECT_TRUE(Has(lastDrawings.Out, "The chart of object 4 has no EOF record of its own")) << lastDrawings.Out;
}

// A chart without its EOF, wherever it stands: a chart sheet before, between
// or after the worksheets, an embedded chart in the first, a middle or the
// last sheet, as its sheet's last drawing object, in a compound file whose
// Workbook stream is padded with zeros. The chart costs itself (an embedded
// one its sheet's drawing) and one warning naming it and its sheet, with or
// without the drawing library; every cell, and every other sheet's drawing,
// reads as in the intact twin.
TEST(XLSDrawings, AChartWithoutItsEOFCostsOnlyTheChartWhereverItStands)
{
    const std::string chartSheet = "Chart sheet \"Chart\": the chart has no EOF record of its own";
    const std::string embedded = "Sheet \"Data\": its drawing objects are dropped";
    const std::string ownEOF = "The chart of object 4 has no EOF record of its own";
    const std::string cellsOnly = "Sheet \"Data\": the chart embedded at offset ";
    struct TCase {
        const char* File;   // under drawing/no_eof/, beside <name>_intact.xls
        int Sheet;          // of the chart
        bool ChartSheet;
    };
    const TCase cases[] = {
        {"chartsheet_first", 0, true},
        {"chartsheet_middle", 1, true},
        {"chartsheet_last", 2, true},
        {"chartsheet_last_padded", 2, true},
        {"chart_middle", 1, false},
        {"chart_last_object", 0, false},
        {"chart_last_object_last", 0, false},
        {"chart_last_padded", 0, false},
        {"chart_last_object_last_padded", 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = DrawingFixture(std::string("no_eof/") + c.File + ".xls");
        const std::string intact = DrawingFixture(std::string("no_eof/") + c.File + "_intact.xls");
        const TRun cells = Sh(Quote(Xlsdump()) + " --cells " + Quote(file));
        EXPECT_EQ(cells.Code, 0);
        EXPECT_EQ(cells.Out, Sh(Quote(Xlsdump()) + " --cells " + Quote(intact)).Out);
        const std::string cellWarnings = Sh(Quote(Xlsdump()) + " --cells " + Quote(file) + " 2>&1 >/dev/null").Out;
        EXPECT_EQ(CountLines(cellWarnings, "warning:"), 1) << cellWarnings;
        EXPECT_TRUE(Has(cellWarnings, c.ChartSheet ? chartSheet : cellsOnly)) << cellWarnings;

        const TRun drawings = Sh(Quote(Xlsdump()) + " --drawings " + Quote(file) + " 2>/dev/null");
        EXPECT_EQ(drawings.Code, 0);
        const std::string warnings = Sh(Quote(Xlsdump()) + " --drawings " + Quote(file) + " 2>&1 >/dev/null").Out;
        EXPECT_EQ(CountLines(warnings, "warning:"), 1) << warnings;
        EXPECT_TRUE(Has(warnings, c.ChartSheet ? chartSheet : embedded)) << warnings;
        if (!c.ChartSheet) {
            EXPECT_TRUE(Has(warnings, ownEOF)) << warnings;
        }
        // Nothing is made up, and what the other sheets hold is all there.
        const std::string whole = Sh(Quote(Xlsdump()) + " --drawings " + Quote(intact) + " 2>/dev/null").Out;
        const std::string ofChart = "\"sheet\": " + std::to_string(c.Sheet) + ",";
        for (const auto& l : SplitLines(drawings.Out)) {
            EXPECT_TRUE(Has(whole, l)) << l;
        }
        for (const auto& l : SplitLines(whole))
            if (!Has(l, ofChart)) {
                EXPECT_TRUE(Has(drawings.Out, l)) << l;
            }
    }
}

// The reader counts the records a sheet drawing reads as the drawing reads
// them: a warning about a record after the drawing names the number and
// offset the record list gives it.
TEST(XLSDrawings, RecordsAfterADrawingKeepTheirNumbers)
{
    const std::string file = DrawingFixture("mutant_orphan_note.xls");
    const TRun warnings = Sh(Quote(Xlsdump()) + " --drawings " + Quote(file) + " 2>&1 >/dev/null");
    const size_t at = warnings.Out.find("record # ");
    ASSERT_NE(at, std::string::npos) << warnings.Out;
    long long number = -1;
    unsigned id = 0;
    unsigned long long offset = 0;
    ASSERT_EQ(std::sscanf(warnings.Out.c_str() + at, "record # %lld, %4X Offs: %llX", &number, &id, &offset), 3);
    EXPECT_EQ(id, 0x001Cu); // the NOTE record
    const std::string listed = "\"number\": " + std::to_string(number) + ", \"offset\": " + std::to_string(offset) +
                               ", \"id\": 28,";
    EXPECT_TRUE(Has(Sh(Quote(Xlsdump()) + " --records " + Quote(file)).Out, listed)) << listed;
}

// The NOTE records of a sheet reach the drawing library as a run: a note
// that fails anywhere in the run keeps its own warning, in file order with
// the short records' warnings, and its record stays raw in the same order.
TEST(XLSDrawings, FailingNotesInARunKeepTheirWarningsAndRecordsInOrder)
{
    struct TRec {
        uint16_t Id;
        std::string Body;
    };
    RegisterXLSDrawings();
    std::vector<TRec> base;
    {
        const std::string bytes = ReadFile(DrawingFixture("base.xls"));
        for (size_t at = 0; at + 4 <= bytes.size();) {
            const uint16_t id = uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
            const size_t len = size_t(uint8_t(bytes[at + 2]) | uint8_t(bytes[at + 3]) << 8);
            base.push_back({id, bytes.substr(at + 4, len)});
            at += 4 + len;
        }
    }
    // The first sheet's run of three notes (object ids 1, 2, 3).
    size_t first = 0;
    while (first < base.size() && base[first].Id != 0x001C)
        ++first;
    ASSERT_LT(first + 3, base.size());
    ASSERT_EQ(base[first + 3].Id, 0x023E);
    // A note of the run: one of the three, an object id no shape has (900
    // and up, on a cell of its own) or 0 for a record too short to be a note.
    auto note = [&](uint16_t id) {
        if (id == 0)
            return std::string("\x05\0\x06\0\0\0\0\0", 8);
        if (id <= 3)
            return base[first + id - 1].Body;
        std::string b = base[first].Body;
        b[0] = char(id - 880); // row
        b[2] = char(id - 890); // col
        b[6] = char(id & 0xFF);
        b[7] = char(id >> 8);
        return b;
    };
    struct TCase {
        std::vector<uint16_t> Run;
    };
    const TCase cases[] = {
        {{1, 999, 2, 3}},
        {{999, 1, 2, 3, 998}},
        {{1, 999, 0, 2, 998, 3}},
        {{0, 1, 2, 3, 0}},
        // longer than the records read ahead of their attaching
        {{1, 901, 902, 903, 904, 905, 906, 907, 908, 2, 909, 911, 0, 3, 910}},
    };
    xlstest::TTempDir dir;
    for (const TCase& c : cases) {
        std::string trace;
        for (uint16_t id : c.Run)
            trace += std::to_string(id) + " ";
        SCOPED_TRACE(trace);
        std::vector<TRec> recs(base.begin(), base.begin() + std::ptrdiff_t(first));
        for (uint16_t id : c.Run)
            recs.push_back({0x001C, note(id)});
        recs.insert(recs.end(), base.begin() + std::ptrdiff_t(first) + 3, base.end());
        // The stream, the sheets' BOUNDSHEET positions following their BOFs
        // (only substreams of their own: a chart inside a sheet has one too).
        std::string stream;
        std::vector<size_t> bofs, offsets;
        int depth = 0;
        for (const TRec& r : recs) {
            if (r.Id == 0x0809 && depth++ == 0)
                bofs.push_back(stream.size());
            if (r.Id == 0x000A && depth > 0)
                --depth;
            offsets.push_back(stream.size());
            const uint16_t len = uint16_t(r.Body.size());
            stream += char(r.Id & 0xFF);
            stream += char(r.Id >> 8);
            stream += char(len & 0xFF);
            stream += char(len >> 8);
            stream += r.Body;
        }
        size_t sheet = 1;
        for (size_t i = 0; i < recs.size(); ++i)
            if (recs[i].Id == 0x0085 && sheet < bofs.size()) {
                const uint32_t at = uint32_t(bofs[sheet++]);
                for (int k = 0; k < 4; ++k)
                    stream[offsets[i] + 4 + size_t(k)] = char(at >> (8 * k));
            }
        const std::string file = dir.Path + "/run.xls";
        WriteFile(file, stream);

        // What should be said and kept raw, in file order.
        std::vector<std::string> said;
        std::vector<std::string> kept;
        int attached = 0;
        for (size_t k = 0; k < c.Run.size(); ++k) {
            const size_t number = first + k, offset = offsets[first + k];
            char place[64];
            std::snprintf(place, sizeof place, "record # %zu, 001C Offs: %.8zX", number, offset);
            if (c.Run[k] == 0) {
                said.push_back("NOTE record of 8 bytes at offset " + std::to_string(offset) + " is too short");
                kept.push_back(note(0));
            } else if (c.Run[k] >= 900) {
                said.push_back("the note of cell " + std::to_string(c.Run[k] - 890) + "," +
                               std::to_string(c.Run[k] - 880) + " (" + place +
                               ") is not read: Can not find shape for note #" + std::to_string(c.Run[k]));
                kept.push_back(note(c.Run[k]));
            } else {
                ++attached;
            }
        }

        TLoadedXls loaded;
        TXLSDrawingLayer* layer = loaded.Load(file);
        ASSERT_NE(layer, nullptr);
        const std::vector<std::string>& warnings = loaded.Xls->Warnings;
        ASSERT_EQ(warnings.size(), said.size()) << ::testing::PrintToString(warnings);
        for (size_t k = 0; k < said.size(); ++k)
            EXPECT_TRUE(Has(warnings[k], said[k])) << warnings[k] << "\n" << said[k];
        // Raw: the refused notes, together and in order, nothing else changed.
        TRecordStorageSheet& st = loaded.Xls->GetSheet(0)->Records();
        std::vector<std::string> raw;
        int32_t at = -1;
        for (int32_t i = 0; i < st.Count(); ++i)
            if (RecordItemId(st.GetItems(i)) == 0x001C) {
                if (at >= 0)
                    EXPECT_EQ(i, at + int32_t(raw.size())) << "the raw notes stand apart";
                else
                    at = i;
                raw.emplace_back(reinterpret_cast<const char*>(RecordItemData(st.GetItems(i))),
                                 RecordItemLength(st.GetItems(i)));
            }
        EXPECT_EQ(raw, kept);
        std::vector<std::string> copyWarnings;
        layer->CopyToModel(loaded.Book, copyWarnings);
        EXPECT_EQ(loaded.Book.GetWorksheets()->GetItems(0)->Comments.Count(), attached);
    }
}

} // namespace
