/*
 * Reads a file block by block, splits the bytes at line feeds and queues the decoded lines in
 * FLines. Open comes first; the caller then alternates HasMoreLines and ReadLine. ReadLine drains
 * the queue and calls LoadBlock when it is used up, which advances FPos and leaves an unfinished
 * last line in FCarry for the next block. SetEncoding affects lines not yet split, whereas
 * SetPosition throws away everything buffered.
 */
#include "core/UBlockTextReader.h"

#include "core/UCharsetUtil.h"
#include "core/ULog.h"
#include "platform/UEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

TBlockTextReader::~TBlockTextReader()
{
    if (FFd >= 0)
        ::close(FFd);
}

void TBlockTextReader::Open(const std::string& fileName)
{
    if (FFd >= 0) {
        ::close(FFd);
        // Reset at once, so that an exception before the new descriptor is stored cannot make the
        // destructor close the old number again.
        FFd = -1;
    }
    FileName = fileName;
    Bom = ReadFileBOM(fileName);
    FFd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0)
        throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    struct stat st {};
    if (::fstat(FFd, &st) != 0)
        throw std::runtime_error("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
    FSize = st.st_size;
    // The encoding is set before the position, because SetPosition consults FUtf16 to decide
    // whether the mark is skipped.
    SetEncoding("Auto Detect");
    SetPosition(0);
    LinesRead = 0;
}

void TBlockTextReader::SetEncoding(const std::string& name)
{
    EncodingName = (!name.empty() && name != "Auto Detect") ? name : BOMToEncodingName(Bom);
    TLogger* log = TLog::GetGlobalLogger();
    if (log->Accepts(LOG_DEBUG))
        log->Debug("BlockTextReader EncodingName " + EncodingName);
    // Only these two names switch to two-byte units; "UTF-8" and "Ansi" are split and decoded
    // alike, through Utf8OrCp1252.
    FUtf16 = EncodingName == "Unicode" || EncodingName == "Unicode Big Endian";
    FBigEndian = EncodingName == "Unicode Big Endian";
}

void TBlockTextReader::SetPosition(int64_t offset)
{
    // A byte-order mark is not text: reading from the start skips it.
    if (offset == 0 && !Bom.empty()) {
        // The mark is skipped only when its width fits the chosen encoding: a UTF-8 mark moves
        // offset 0 to 3, but a two-byte mark under "Ansi" is read as text.
        bool markMatches = (Bom.size() == 3 && !FUtf16) || (Bom.size() == 2 && FUtf16);
        if (markMatches)
            offset = static_cast<int64_t>(Bom.size());
    }
    FPos = offset < 0 ? 0 : offset;
    // Bytes and lines left from the old position would otherwise be joined to the text at the new
    // one.
    FCarry.clear();
    FLines.clear();
    FIndex = 0;
}

bool TBlockTextReader::HasMoreLines() const
{
    return FIndex < FLines.size() || FPos < FSize || !FCarry.empty();
}

void TBlockTextReader::AddLine(std::string_view raw)
{
    if (FUtf16) {
        // A carriage return is two bytes here, 00 0D in big endian and 0D 00 in little endian, and
        // both must go together.
        if (raw.size() >= 2 && ((FBigEndian && raw[raw.size() - 2] == 0 && raw.back() == '\r') ||
                                (!FBigEndian && raw[raw.size() - 2] == '\r' && raw.back() == 0)))
            raw.remove_suffix(2);
        FLines.push_back(Utf16ToUtf8(raw, FBigEndian));
    } else {
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        FLines.push_back(Utf8OrCp1252(raw));
    }
}

void TBlockTextReader::LoadBlock()
{
    FLines.clear();
    FIndex = 0;
    // Read blocks until at least one line is complete or the file ends; a line longer
    // than a block simply spans several reads.
    while (FLines.empty()) {
        bool atEnd = FPos >= FSize;
        if (!atEnd) {
            // A 5 MiB file read from offset 0 takes one block of 4194304 bytes and one of 1048576.
            size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(BlockSize), FSize - FPos));
            size_t old = FCarry.size();
            FCarry.resize(old + want);
            size_t got = 0;
            while (got < want) {
                // pread may deliver less than asked, so the loop continues at offset FPos + got;
                // FPos itself moves only after the block is in.
                ssize_t n = ::pread(FFd, FCarry.data() + old + got, want - got, static_cast<off_t>(FPos + static_cast<int64_t>(got)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw std::runtime_error("Cannot read file \"" + FileName + "\". " + std::strerror(errno));
                if (n == 0)
                    break;
                got += static_cast<size_t>(n);
            }
            FCarry.resize(old + got);
            FPos += static_cast<int64_t>(got);
            if (got < want)
                FSize = FPos; // the file shrank under us: stop at what is there
            atEnd = FPos >= FSize;
        }
        // Split the complete lines off the front.
        std::string_view data(FCarry);
        size_t start = 0;
        size_t unit = UnitSize();
        if (unit == 1) {
            for (size_t i = data.find('\n'); i != std::string_view::npos; i = data.find('\n', start)) {
                AddLine(data.substr(start, i - start));
                start = i + 1;
            }
        } else {
            // Stepping by whole units keeps the test aligned: big-endian U+0100 U+0A00 is 01 00 0A
            // 00, whose 00 0A at offset 1 is no line break.
            for (size_t i = 0; i + 1 < data.size(); i += 2) {
                bool lf = FBigEndian ? (data[i] == 0 && data[i + 1] == '\n') : (data[i] == '\n' && data[i + 1] == 0);
                if (lf) {
                    AddLine(data.substr(start, i - start));
                    start = i + 2;
                }
            }
        }
        // Done after the splitting because data views FCarry. If a block ends in "ab\ncd", "cd"
        // stays and the next read is appended behind it.
        FCarry.erase(0, start);
        if (atEnd) {
            // A last line without a line break still counts, while a file ending in one adds no
            // empty line: "a\n" gives just "a".
            if (!FCarry.empty())
                AddLine(FCarry);
            FCarry.clear();
            break;
        }
    }
}

void TBlockTextReader::ReadLine()
{
    // LoadBlock clears FLines, so it may run only once the queued lines are used up.
    if (FIndex >= FLines.size() && (FPos < FSize || !FCarry.empty()))
        LoadBlock();
    if (FIndex < FLines.size())
        CurrentLine = std::move(FLines[FIndex++]);
    else
        CurrentLine.clear();
    ++LinesRead;
}
