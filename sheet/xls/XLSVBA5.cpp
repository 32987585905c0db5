/*
 * Reads the VBA project out of an open compound file and holds it in memory. ReadVBA finds the dir
 * stream, expands it with Decompress and hands it to ParseDir, which walks its records through
 * TDirReader: project records first, then one run of records for each module. On a module's offset
 * record ParseDir opens that module's own stream, decompresses the source from there and lets
 * SetSource split it into lines. Text is decoded with the code page met earlier in the same walk,
 * so record order matters. Damage found on the way is thrown as an exception, and ReadVBA empties
 * the holder before passing it on.
 */
#include "sheet/xls/XLSVBA5.h"

#include "platform/UCompoundFile.h"
#include "platform/UEncoding.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// No project of a workbook comes near this; a container that claims more is hostile.
constexpr size_t kMaxDecompressed = 64u << 20;

// dir stream record ids (MS-OVBA 2.3.4.2).
enum : uint16_t {
    kProjectCodePage = 0x0003,
    kProjectVersion = 0x0009,
    kProjectModules = 0x000F,
    kDirEnd = 0x0010,
    kModuleName = 0x0019,
    kModuleStreamName = 0x001A,
    kModuleProcedural = 0x0021,
    kModuleOther = 0x0022,
    kModuleTerminator = 0x002B,
    kModuleOffset = 0x0031,
    kModuleStreamNameUnicode = 0x0032,
    kModuleNameUnicode = 0x0047,
};

// Little-endian read; the caller must have made sure that two bytes are there.
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more never lands in the sign
    // bit of an int: 10 00 00 80 gives 0x80000010.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Prefix test that folds only A-Z by hand, so the result does not depend on the locale: "ATTRIBUTE
// VB_Name" passes, and a line under nine characters fails before it is indexed.
bool StartsWithAttribute(const std::string& line)
{
    static const char kWord[] = "attribute";
    if (line.size() < 9)
        return false;
    for (size_t i = 0; i < 9; ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != kWord[i])
            return false;
    }
    return true;
}

// One dir-stream record in place.
struct TDirRecord {
    uint16_t Id = 0;
    uint32_t Size = 0;      // as stored
    // Points into the dir buffer and owns nothing, so it is valid only while that vector lives
    // unchanged.
    const uint8_t* Data = nullptr;
    size_t DataLength = 0;  // bytes taken (Size, or Size + 2 for PROJECTVERSION)
};

// Cursor over the decompressed dir stream, held by reference, so the vector must outlive the
// reader. FPos never passes the end, because Next moves only over bytes that Peek has checked; the
// unsigned subtractions in Peek depend on this.
class TDirReader {
public:
    explicit TDirReader(const std::vector<uint8_t>& dir) : FDir(dir) {}
    bool AtEnd() const { return FPos >= FDir.size(); }
    // The record at the current position, without moving on.
    TDirRecord Peek() const
    {
        if (FDir.size() - FPos < 6)
            throw std::runtime_error("The VBA dir stream ends inside a record header at offset " +
                                     std::to_string(FPos));
        TDirRecord r;
        r.Id = U16(FDir.data() + FPos);
        r.Size = U32(FDir.data() + FPos + 2);
        // PROJECTVERSION stores 4 as its size but holds 6 bytes.
        const uint64_t take = uint64_t(r.Size) + (r.Id == kProjectVersion ? 2 : 0);
        // The sum is 64 bits wide: a PROJECTVERSION size of 0xFFFFFFFF becomes 0x100000001 and is
        // refused, where 32 bits would wrap it to 1. The right side cannot go below zero, as six
        // header bytes were found above.
        if (take > FDir.size() - FPos - 6)
            throw std::runtime_error("VBA dir record " + std::to_string(r.Id) + " of " + std::to_string(r.Size) +
                                     " bytes runs past the end of the dir stream (offset " + std::to_string(FPos) +
                                     ")");
        r.Data = FDir.data() + FPos + 6;
        r.DataLength = size_t(take);
        return r;
    }
    TDirRecord Next()
    {
        TDirRecord r = Peek();
        FPos += 6 + r.DataLength;
        return r;
    }

private:
    const std::vector<uint8_t>& FDir;
    size_t FPos = 0;
};

} // namespace

// Copies the bytes, so the record outlives the buffer it came from. The size is kept as stored
// while the length copied follows the same PROJECTVERSION rule as Peek; the two must stay in step,
// and data must hold that many bytes. A null pointer or zero length still adds a record, with
// empty Data.
void TRecordStorageVBA::Add(uint16_t id, uint32_t size, const uint8_t* data)
{
    TVBARecordData r;
    r.Id = id;
    r.Size = size;
    const size_t n = size + (id == kProjectVersion ? 2u : 0u);
    if (data && n)
        r.Data.assign(data, data + n);
    FItems.push_back(std::move(r));
}

void TVBAModuleSource::SetSource(const std::string& text)
{
    Source.clear();
    Attributes.Clear();
    // Lines end in CR LF, or in a lone CR (projects saved on a Mac) or LF.
    std::vector<std::string> lines;
    // b is the start of the current line and e its end. CR LF is stepped over as one break, so
    // "A\r\n\r\nB" gives "A", "" and "B", and a break at the very end adds no empty last line.
    size_t b = 0;
    while (b < text.size()) {
        size_t e = text.find_first_of("\r\n", b);
        if (e == std::string::npos)
            e = text.size();
        lines.push_back(text.substr(b, e - b));
        if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n')
            ++e;
        b = e + 1;
    }
    size_t i = 0;
    // Only the unbroken run at the top is taken; an attribute line further down, such as one
    // inside a procedure, stays in Source.
    while (i < lines.size() && StartsWithAttribute(lines[i]))
        Attributes.AddAfterSpace(lines[i++]);
    Source.assign(lines.begin() + std::ptrdiff_t(i), lines.end());
}

std::vector<uint8_t> TXLSVBA::Decompress(const uint8_t* data, size_t start, size_t end)
{
    std::vector<uint8_t> out;
    if (start >= end)
        return out;
    size_t pos = start + 1; // the signature byte (1), not checked
    // pos never exceeds end here, so the unsigned difference is sound; a single leftover byte
    // cannot hold a header and ends the loop.
    while (end - pos >= 2) {
        const uint16_t header = U16(data + pos);
        // The low 12 bits hold the chunk's whole size, header included, less 3, and pos is still
        // at the header. With 0xB00C that is 12 + 3 = 15 bytes, 13 of them after the header. The
        // cap at end means a last chunk that is cut short is decoded as far as its bytes go.
        const size_t chunkEnd = std::min(end, pos + (header & 0x0FFF) + 3);
        pos += 2;
        const size_t chunkStart = out.size();
        if (!(header & 0x8000)) {
            // A raw chunk: its 4096 bytes as they stand.
            const size_t n = std::min<size_t>(4096, chunkEnd - pos);
            out.insert(out.end(), data + pos, data + pos + n);
            pos = chunkEnd;
            continue;
        }
        while (pos < chunkEnd) {
            const uint8_t flags = data[pos++];
            // Flag bits are used from the lowest up, 0 for a literal byte and 1 for a two-byte
            // copy token. The last group of a chunk may have fewer than eight items, hence the
            // second condition.
            for (int bit = 0; bit < 8 && pos < chunkEnd; ++bit) {
                if (!(flags & (1 << bit))) {
                    out.push_back(data[pos++]);
                } else {
                    if (chunkEnd - pos < 2)
                        throw std::runtime_error("A copy token of the VBA compressed container is cut short");
                    const uint16_t token = U16(data + pos);
                    pos += 2;
                    // Counted from the chunk's start, not from the start of the output, since copy
                    // tokens may not reach into an earlier chunk.
                    const size_t difference = out.size() - chunkStart;
                    // The split of a token between offset and length shifts as the chunk grows:
                    // the offset gets the fewest bits, at least 4, that can span the bytes already
                    // written. After 20 bytes it gets 5 and the length 11, so token 0x1801 means
                    // offset 3 + 1 = 4 and length 1 + 3 = 4.
                    unsigned bitCount = 4;
                    while ((size_t(1) << bitCount) < difference)
                        ++bitCount;
                    const uint16_t lengthMask = uint16_t(0xFFFF >> bitCount);
                    const size_t length = size_t(token & lengthMask) + 3;
                    const size_t offset = size_t(token >> (16 - bitCount)) + 1;
                    if (offset > difference)
                        throw std::runtime_error("A copy token of the VBA compressed container reaches " +
                                                 std::to_string(offset) + " bytes back, before the start of its chunk (" +
                                                 std::to_string(difference) + " bytes)");
                    if (difference + length > 4096)
                        throw std::runtime_error("A chunk of the VBA compressed container decompresses to more than "
                                                 "4096 bytes");
                    // Goes byte by byte because source and target may overlap: offset 1 with
                    // length 5 repeats the last byte five times, which a block copy would not do.
                    for (size_t k = 0; k < length; ++k)
                        out.push_back(out[out.size() - offset]);
                }
            }
            // Copy tokens are checked before they write; this catches literals that run over, once
            // per flag group.
            if (out.size() - chunkStart > 4096)
                throw std::runtime_error("A chunk of the VBA compressed container decompresses to more than 4096 bytes");
        }
        if (out.size() > kMaxDecompressed)
            throw std::runtime_error("The VBA compressed container decompresses to more than 64 MiB");
    }
    return out;
}

// Runs both before a read and after a failed one, so a field that ReadVBA or ParseDir fills must
// be reset here or it would carry over from one workbook to the next.
void TXLSVBA::Clear()
{
    FModules.clear();
    FProject.Clear();
    FProjectLines.clear();
    FProjectWM.clear();
    FDirRecords.Clear();
    FKept.clear();
    FVBAPresent = false;
    FCodepage = 1252;
}

int32_t TXLSVBA::ReadVBA(const TCompoundFile& cf)
{
    Clear();
    // A missing or wrongly typed entry at these three steps means there is no project and returns
    // 0; from the dir stream's content on, trouble is thrown instead.
    const int32_t cur = cf.Find(TCompoundFile::Root, "_VBA_PROJECT_CUR");
    if (cur < 0 || cf.Entry(cur).Type != TCompoundFile::etStorage)
        return 0;
    const int32_t vba = cf.Find(cur, "VBA");
    if (vba < 0 || cf.Entry(vba).Type != TCompoundFile::etStorage)
        return 0;
    const int32_t dir = cf.Find(vba, "dir");
    if (dir < 0 || cf.Entry(dir).Type != TCompoundFile::etStream)
        return 0;
    try {
        const std::string bytes = cf.ReadStream(dir);
        const std::vector<uint8_t> text =
            Decompress(reinterpret_cast<const uint8_t*>(bytes.data()), 0, bytes.size());
        ParseDir(text, cf, vba);
        FVBAPresent = true;
        // The project's streams, kept as they are.
        for (int32_t i = 0; i < cf.EntryCount(); ++i) {
            if (cf.Entry(i).Type != TCompoundFile::etStream)
                continue;
            int32_t p = cf.Entry(i).Parent;
            // Climbs the parents to see whether the stream lies anywhere below the project
            // storage. The step limit ends the climb even if damaged parent links form a loop.
            int32_t steps = 0;
            while (p >= 0 && p != cur && ++steps < 64)
                p = cf.Entry(p).Parent;
            if (p == cur)
                FKept.emplace_back(cf.EntryPath(i), cf.ReadStream(i));
        }
    } catch (...) {
        // Modules and records read before the failure must not remain visible as half a project.
        Clear();
        throw;
    }
    return 1;
}

void TXLSVBA::ParseDir(const std::vector<uint8_t>& dir, const TCompoundFile& cf, int32_t vbaStorage)
{
    TDirReader rd(dir);
    TCodepageDecoder codepage(1252);
    // Captures the decoder by reference, so a code page record changes how all later names and
    // sources are decoded.
    auto text8 = [&codepage](const uint8_t* p, size_t n) {
        return codepage.ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
    };
    uint32_t moduleCount = 0;
    for (;;) {
        if (rd.AtEnd())
            throw std::runtime_error("EOF missing in VBA dir stream");
        // Looks without moving, so that the first module's name record is left for the module loop
        // to read.
        const TDirRecord peek = rd.Peek();
        if (peek.Id == kModuleName)
            break;
        const TDirRecord r = rd.Next();
        FDirRecords.Add(r.Id, r.Size, r.Data);
        if (r.Id == kDirEnd)
            return; // a project without modules
        if (r.Id == kProjectModules && r.DataLength >= 2)
            moduleCount = U16(r.Data);
        if (r.Id == kProjectCodePage && r.DataLength >= 2) {
            // Keeps the number as the file states it, even when the decoder rejects it and falls
            // back to 1252.
            FCodepage = U16(r.Data);
            try {
                codepage.SetCodepage(FCodepage);
            } catch (const std::exception&) {
                codepage.SetCodepage(1252);
            }
        }
    }
    // The stored count decides how many modules are read, and each one runs up to its terminator
    // record. With no count record it stays 0, and a module name then fails the end check below.
    for (uint32_t m = 0; m < moduleCount; ++m) {
        auto mod = std::make_unique<TVBAModuleSource>();
        std::string name8, nameUnicode, stream8, streamUnicode;
        for (;;) {
            if (rd.AtEnd())
                throw std::runtime_error("The VBA dir stream ends inside module " + std::to_string(m + 1));
            TDirRecord r = rd.Next();
            // A private copy, because the offset record is rewritten before it is stored.
            std::vector<uint8_t> data(r.Data, r.Data + r.DataLength);
            switch (r.Id) {
            case kModuleName:
                name8 = text8(r.Data, r.DataLength);
                // Both name records set Name, so the later one wins; the Unicode form normally
                // follows.
                mod->Name = name8;
                break;
            case kModuleNameUnicode:
                nameUnicode = Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(r.Data), r.DataLength), false);
                mod->Name = nameUnicode;
                break;
            case kModuleStreamName:
                stream8 = text8(r.Data, r.DataLength);
                break;
            case kModuleStreamNameUnicode:
                streamUnicode =
                    Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(r.Data), r.DataLength), false);
                break;
            case kModuleProcedural:
                mod->ModuleType = 0;
                break;
            case kModuleOther:
                mod->ModuleType = 1;
                break;
            // The stream is looked up and decoded right here, so the name records and the code
            // page must have come before this one.
            case kModuleOffset: {
                if (r.DataLength < 4)
                    throw std::runtime_error("The MODULEOFFSET record of module \"" + mod->Name + "\" is too short");
                // The stream is named by MODULESTREAMNAME, which may differ from the module's name.
                std::string streamName = !streamUnicode.empty() ? streamUnicode
                                         : !stream8.empty()     ? stream8
                                         : !nameUnicode.empty() ? nameUnicode
                                                                : name8;
                const int32_t s = cf.Find(vbaStorage, streamName);
                if (s < 0 || cf.Entry(s).Type != TCompoundFile::etStream)
                    throw std::runtime_error("The stream \"" + streamName + "\" of VBA module \"" + mod->Name +
                                             "\" is missing");
                const std::string bytes = cf.ReadStream(s);
                const uint32_t offset = U32(r.Data);
                if (offset > bytes.size())
                    throw std::runtime_error("The source of VBA module \"" + mod->Name + "\" starts at " +
                                             std::to_string(offset) + ", past the end of its " +
                                             std::to_string(bytes.size()) + "-byte stream");
                const std::vector<uint8_t> src =
                    Decompress(reinterpret_cast<const uint8_t*>(bytes.data()), offset, bytes.size());
                // The text up to its last line end (a lone CR ends lines in Mac projects).
                size_t keep = 0;
                for (size_t i = src.size(); i > 0; --i)
                    if (src[i - 1] == '\n' || src[i - 1] == '\r') {
                        keep = i;
                        break;
                    }
                mod->SetSource(text8(src.data(), keep));
                mod->StreamName = streamName;
                // The record kept in memory says 16, in agreement with TextOffset, not the offset
                // just used. The streams in FKept are unchanged copies, so neither value locates
                // the source in them. The resize keeps the length that Add will read, based on
                // r.Size.
                data.assign({16, 0, 0, 0});
                data.resize(r.DataLength, 0);
                mod->TextOffset = 16;
                break;
            }
            default:
                break;
            }
            mod->Records.Add(r.Id, r.Size, data.data());
            // Outside the switch, so this break leaves the record loop; the terminator itself has
            // already been stored.
            if (r.Id == kModuleTerminator)
                break;
        }
        FModules.push_back(std::move(mod));
    }
    if (rd.AtEnd() || rd.Peek().Id != kDirEnd)
        throw std::runtime_error("EOF missing in VBA dir stream");
    const TDirRecord end = rd.Next();
    FDirRecords.Add(end.Id, end.Size, end.Data);
}
