// Small xlsx packages built in memory for the reader tests: stored (not
// deflated) ZIP entries, so that a test's XML reaches the reader as written.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xlsxtest {

// A stored (uncompressed) ZIP package of the given parts.
inline std::string StoredPackage(const std::vector<std::pair<std::string, std::string>>& parts)
{
    auto le16 = [](uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    std::string out, cd;
    for (const auto& [name, data] : parts) {
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        std::string common = le16(0) + le16(0) + le32(0) + le32(crc) + le32(uint32_t(data.size())) +
                             le32(uint32_t(data.size())) + le16(uint32_t(name.size())) + le16(0);
        uint32_t off = uint32_t(out.size());
        out += le32(0x04034B50) + le16(20) + common + name + data;
        cd += le32(0x02014B50) + le16(20) + le16(20) + common + le16(0) + le16(0) + le16(0) + le32(32) + le32(off) + name;
    }
    uint32_t cdOff = uint32_t(out.size());
    return out + cd + le32(0x06054B50) + le16(0) + le16(0) + le16(uint32_t(parts.size())) +
           le16(uint32_t(parts.size())) + le32(uint32_t(cd.size())) + le32(cdOff) + le16(0);
}

inline const char* SmlNamespaces()
{
    return "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
}

// A relationships part of the given Relationship elements, and one such
// element of a relationship type of the officeDocument namespace.
inline std::string Rels(const std::string& items)
{
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
           "</Relationships>";
}
inline std::string Rel(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
           type + "\" Target=\"" + target + "\"/>";
}

// A one-sheet workbook package (sheet "S") around the given style sheet and
// sheet data. sheetHead goes before sheetData (dimension, cols), prolog before
// the worksheet element (a DOCTYPE), extraRels into the workbook's relationships,
// workbookTail after the workbook's sheets element (calcPr).
inline std::string PackageWithStyles(const std::string& styles,
                                     const std::string& sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                                     const std::string& sheetHead = "", const std::string& prolog = "",
                                     const std::string& extraRels = "", const std::string& workbookTail = "")
{
    const std::string ns = SmlNamespaces();
    return StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/_rels/workbook.xml.rels",
         Rels(Rel("rId1", "worksheet", "s.xml") + Rel("rId2", "styles", "styles.xml") + extraRels)},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" +
                                workbookTail + "</workbook>"},
        {"xl/styles.xml", "<styleSheet " + ns + ">" + styles + "</styleSheet>"},
        {"xl/s.xml", prolog + "<worksheet " + ns + ">" + sheetHead + "<sheetData>" + sheetData + "</sheetData></worksheet>"},
    });
}

} // namespace xlsxtest
