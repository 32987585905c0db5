// Builds small ZIP packages in memory for the hostile-input tests, the fuzz
// seeds and the benchmarks: stored or deflated entries, a repeated deflate
// block for very large entries that stay a few kilobytes on disk, and lies
// in the headers (declared size, duplicate names) on request.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ziptest {

inline std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(uint16_t(v & 0xFFFF)) + Le16(uint16_t(v >> 16)); }

// Raw deflate of data; finish=false leaves the stream open after a full
// flush, so that copies of the result can be chained.
inline std::string RawDeflate(const std::string& data, bool finish = true)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, finish ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct TEntry {
    std::string Name;
    std::string Data;       // uncompressed bytes (ignored when Packed is set)
    bool Deflate = true;
    // A ready-made deflate stream with its size and CRC (for huge entries).
    std::string Packed;
    uint64_t PackedSize = 0;
    uint32_t PackedCrc = 0;
    int64_t DeclaredSize = -1; // a lie in both headers when >= 0
};

// An entry of `head` + count copies of `unit` + `tail`, deflated without ever
// holding the whole: the unit's deflate block (full flush, so it depends on
// nothing before it) is repeated. The CRC comes from crc32_combine.
inline TEntry RepeatedEntry(const std::string& name, const std::string& head, const std::string& unit, uint64_t count,
                            const std::string& tail)
{
    TEntry e;
    e.Name = name;
    std::string h = RawDeflate(head, false), u = RawDeflate(unit, false), t = RawDeflate(tail, true);
    e.Packed.reserve(h.size() + size_t(count) * u.size() + t.size());
    e.Packed += h;
    for (uint64_t i = 0; i < count; ++i)
        e.Packed += u;
    e.Packed += t;
    auto crcOf = [](const std::string& s) {
        return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
    };
    uint32_t crc = crcOf(head);
    const uint32_t unitCrc = crcOf(unit);
    for (uint64_t i = 0; i < count; ++i)
        crc = uint32_t(crc32_combine64(crc, unitCrc, z_off64_t(unit.size())));
    crc = uint32_t(crc32_combine64(crc, crcOf(tail), z_off64_t(tail.size())));
    e.PackedCrc = crc;
    e.PackedSize = head.size() + count * unit.size() + tail.size();
    return e;
}

// A ZIP of the entries in order (no ZIP64: entries stay under 4 GiB).
inline std::string BuildZip(const std::vector<TEntry>& entries)
{
    std::string out, cd;
    for (const TEntry& e : entries) {
        const bool packed = !e.Packed.empty();
        const std::string data = packed ? e.Packed : e.Deflate ? RawDeflate(e.Data) : e.Data;
        const uint32_t crc =
            packed ? e.PackedCrc : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()), uInt(e.Data.size())));
        const uint64_t size = packed ? e.PackedSize : e.Data.size();
        const uint32_t declared = uint32_t(e.DeclaredSize >= 0 ? uint64_t(e.DeclaredSize) : size);
        const std::string common = Le16(0) + Le16(packed || e.Deflate ? 8 : 0) + Le32(0) + Le32(crc) +
                                   Le32(uint32_t(data.size())) + Le32(declared) + Le16(uint16_t(e.Name.size())) + Le16(0);
        const uint32_t off = uint32_t(out.size());
        out += Le32(0x04034B50) + Le16(20) + common + e.Name + data;
        cd += Le32(0x02014B50) + Le16(20) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(32) + Le32(off) +
              e.Name;
    }
    const uint32_t cdOff = uint32_t(out.size());
    out += cd;
    out += Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(uint16_t(entries.size())) + Le16(uint16_t(entries.size())) +
           Le32(uint32_t(cd.size())) + Le32(cdOff) + Le16(0);
    return out;
}

// The parts of a one-sheet workbook around the given worksheet XML (and
// optional styles and shared strings), as entries ready for BuildZip.
inline std::vector<TEntry> MinimalWorkbook(const std::string& sheetXml, const std::string& stylesXml = "",
                                           const std::string& sharedStringsXml = "", bool deflate = true)
{
    const std::string ct =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "</Types>";
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string wb =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    std::string wbRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>";
    if (!stylesXml.empty())
        wbRels += "<Relationship Id=\"rId2\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                  "Target=\"styles.xml\"/>";
    if (!sharedStringsXml.empty())
        wbRels += "<Relationship Id=\"rId3\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                  "Target=\"sharedStrings.xml\"/>";
    wbRels += "</Relationships>";
    std::vector<TEntry> e;
    e.push_back({"[Content_Types].xml", ct, deflate});
    e.push_back({"_rels/.rels", rels, deflate});
    e.push_back({"xl/workbook.xml", wb, deflate});
    e.push_back({"xl/_rels/workbook.xml.rels", wbRels, deflate});
    if (!stylesXml.empty())
        e.push_back({"xl/styles.xml", stylesXml, deflate});
    if (!sharedStringsXml.empty())
        e.push_back({"xl/sharedStrings.xml", sharedStringsXml, deflate});
    e.push_back({"xl/worksheets/sheet1.xml", sheetXml, deflate});
    return e;
}

// A worksheet part around the given sheetData children.
inline std::string SheetXml(const std::string& rows, const std::string& beforeData = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           beforeData + "<sheetData>" + rows + "</sheetData></worksheet>";
}

} // namespace ziptest
