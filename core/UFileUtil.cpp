/*
 * Reads, writes and describes files. Text is decoded to UTF-8 on the way in, and the loaders
 * rebuild its lines with CR LF. The previews build on each other: GetFilePreviewText chooses
 * between a head, a head with a tail, and a prefix, which rest on ReadFirstLines, ReadFileTail and
 * LoadTextFile. The writer and the size functions throw when the system refuses, while the path
 * tests, the modified time and the tail reader answer with a fallback value.
 */
#include "core/UFileUtil.h"

#include <filesystem>

#include "core/UBlockTextReader.h"
#include "core/UCharsetUtil.h"
#include "core/ULocale.h"
#include "platform/UAtomicFile.h"
#include "platform/UEncoding.h"
#include "platform/UOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 as days since 1899-12-30

// Recounts the local clock reading as if it were UTC, so the zone offset ends up in the number:
// time 0 in a zone one hour ahead gives 25569 + 3600/86400, about 25569.0417. If the time cannot
// be broken down, the result is in UTC.
double LocalDateTime(time_t t)
{
    struct tm lt {};
    if (!localtime_r(&t, &lt))
        return static_cast<double>(t) / 86400.0 + kUnixEpochDays;
    time_t asUtc = timegm(&lt); // the same wall-clock reading, counted as UTC
    return static_cast<double>(asUtc) / 86400.0 + kUnixEpochDays;
}

std::string Decimal(std::string text)
{
    const std::string& sep = FormatSettings().DecimalSeparator;
    size_t dot = text.find('.');
    if (dot != std::string::npos && sep != ".")
        text.replace(dot, 1, sep);
    return text;
}

// CR, LF and CR LF each end a line. A terminator at the very end opens no further line: "a\r\nb\n"
// gives two lines, "a\n\nb" three with an empty one between.
void SplitTextLines(const std::string& text, std::vector<std::string>& lines)
{
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t i = text.find_first_of("\r\n", start);
        if (i == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
}

} // namespace

void WriteTextFile(const std::string& text, const std::string& fileName)
{
    if (fileName.empty())
        return;
    std::string why;
    int fd = OpenOutputFile(fileName, O_WRONLY | O_CREAT | O_TRUNC, 0644, why);
    if (fd < 0)
        throw std::runtime_error("Cannot create file \"" + fileName + "\". " + why);
    std::string data = text + "\r\n";
    if (!WriteFully(fd, data)) {
        // Read before close, which may change errno.
        std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("Cannot write file \"" + fileName + "\". " + why);
    }
    // A delayed write error may surface only at close, so the file counts as written only once
    // this succeeds.
    if (::close(fd) != 0)
        throw std::runtime_error("Cannot write file \"" + fileName + "\". " + std::strerror(errno));
}

std::string TryWriteTextFile(const std::string& fileName)
{
    try {
        // Even the empty text gets its CR LF, so an existing file is left two bytes long. An empty
        // name returns early and counts as success.
        WriteTextFile("", fileName);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string LoadTextFile(const std::string& fileName)
{
    std::string raw = ReadWholeFile(fileName);
    std::string text;
    // The mark is cut off before decoding so that it does not become part of the text. The size
    // tests send an empty or one-byte file to the last branch.
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = Utf8OrCp1252(std::string_view(raw).substr(3));
    else if (raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE')
        text = Utf16ToUtf8(std::string_view(raw).substr(2), false);
    else if (raw.size() >= 2 && raw[0] == '\xFE' && raw[1] == '\xFF')
        text = Utf16ToUtf8(std::string_view(raw).substr(2), true);
    else
        text = Utf8OrCp1252(raw);
    std::vector<std::string> lines;
    SplitTextLines(text, lines);
    std::string out;
    out.reserve(text.size() + lines.size());
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string ExtractFileName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot in a folder name does not count: in "a.b/c" the last dot is at 1 and the name starts
    // at 4. A name like ".profile" is all extension, so removing it leaves nothing.
    if (dot == std::string::npos || dot < nameStart)
        return {};
    return path.substr(dot);
}

std::string RemoveFileExt(const std::string& name)
{
    // Only the final extension goes: "data.xls.backup.xls" keeps "data.xls.backup".
    std::string ext = ExtractFileExt(name);
    if (ext.empty())
        return name;
    return name.substr(0, name.size() - ext.size());
}

std::string ExtractFileNameNoExt(const std::string& path)
{
    return RemoveFileExt(ExtractFileName(path));
}

void CreateDirectoryChain(const std::string& path)
{
    // Parents come first because mkdir makes one level at a time: "a/b" tries "a", then "a/b".
    // Starting at 1 keeps the root slash from yielding an empty part.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            std::string part = path.substr(0, pos);
            if (!DirectoryExists(part))
                ::mkdir(part.c_str(), 0755);
        }
    }
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

double GetFileModifiedTime(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        return LocalDateTime(static_cast<time_t>(-11644473600LL)); // 1601-01-01 00:00 UTC
    double t = LocalDateTime(st.st_mtim.tv_sec);
    // Whole milliseconds are added as a fraction of a day; anything finer is dropped.
    return t + static_cast<double>(st.st_mtim.tv_nsec / 1000000) / 86400000.0;
}

int32_t GetFileSize32(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    // Keeps the low 32 bits and reads them as signed: 3 GiB comes out as -1073741824 and 4 GiB as
    // 0.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(st.st_size)));
}

std::string FormatFileSize(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    // Sizes of 2 GiB and more are shown whole, not cut to 32 bits.
    auto size = static_cast<uint64_t>(st.st_size);
    char buf[64];
    // 1023 gives "1023 Bytes" and 1536 gives "1.500 KB". 1572864 gives "1.500 MB" with three
    // spaces in front, from the width of 8; the decimal mark follows the current settings.
    if (size < 1024) {
        std::snprintf(buf, sizeof buf, "%llu Bytes", static_cast<unsigned long long>(size));
        return buf;
    }
    if (size < 1048576) {
        std::snprintf(buf, sizeof buf, "%3.3f KB", static_cast<double>(size) / 1024.0);
        return Decimal(buf);
    }
    std::snprintf(buf, sizeof buf, "%8.3f MB", static_cast<double>(size) / 1048576.0);
    return Decimal(buf);
}

void ReadFirstLines(const std::string& fileName, int n, std::vector<std::string>& lines, const std::string& encodingName)
{
    lines.clear();
    TBlockTextReader reader;
    reader.Open(fileName);
    reader.SetEncoding(encodingName);
    reader.SetPosition(0);
    while (static_cast<int>(lines.size()) < n && reader.HasMoreLines()) {
        reader.ReadLine();
        std::string l = reader.CurrentLine;
        // Trims spaces and control characters from the end. The cast matters where char is signed:
        // UTF-8 bytes from 0x80 up would compare as negative and be trimmed too.
        while (!l.empty() && static_cast<unsigned char>(l.back()) <= ' ')
            l.pop_back();
        lines.push_back(std::move(l));
    }
}

std::string ReadHeadText(const std::string& fileName, int n)
{
    std::vector<std::string> lines;
    ReadFirstLines(fileName, n, lines, DetectFileEncoding(fileName));
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string ReadFileTail(const std::string& fileName, int64_t byteCount)
{
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || byteCount <= 0) {
        ::close(fd);
        return {};
    }
    int64_t size = st.st_size;
    int64_t start = size > byteCount ? size - byteCount : 0;
    std::string raw(static_cast<size_t>(size - start), '\0');
    size_t got = 0;
    // pread may deliver less than asked, so it is repeated from where it stopped. An error or an
    // early end of file leaves the loop with what has been read so far.
    while (got < raw.size()) {
        ssize_t n = ::pread(fd, raw.data() + got, raw.size() - got, static_cast<off_t>(start) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    raw.resize(got);
    size_t zero = raw.find('\0');
    if (zero != std::string::npos)
        raw.resize(zero);
    // A tail may start inside a UTF-8 sequence; skip the cut bytes rather than misread the rest.
    size_t skip = 0;
    // A UTF-8 sequence has at most three continuation bytes (10xxxxxx) after its lead byte, so
    // three steps are enough.
    while (skip < raw.size() && skip < 3 && (static_cast<unsigned char>(raw[skip]) & 0xC0) == 0x80)
        ++skip;
    std::string_view view(raw);
    // The bytes go only if the rest is valid UTF-8. In Windows-1252 text a byte such as 0x80 is a
    // character of its own and has to stay.
    if (skip && IsValidUtf8(view.substr(skip)))
        view.remove_prefix(skip);
    return Utf8OrCp1252(view);
}

std::string LastLines(const std::string& text, int n)
{
    // Zero or less asks for the whole text, not for none of it.
    if (n <= 0)
        return text;
    std::vector<std::string> lines;
    SplitTextLines(text, lines);
    if (lines.size() <= static_cast<size_t>(n))
        return text;
    std::string out;
    for (size_t i = lines.size() - static_cast<size_t>(n); i < lines.size(); ++i) {
        out += lines[i];
        out += "\r\n";
    }
    return out;
}

std::string ReadTailText(const std::string& fileName, int n)
{
    // Only the last 1,048,576 bytes are searched, so very long lines can give fewer than n, the
    // first of them cut.
    return LastLines(ReadFileTail(fileName, 1048576), n);
}

std::string ReadTextPrefix(const std::string& fileName, size_t n)
{
    std::string text = LoadTextFile(fileName);
    // A character takes at least one byte, so a text of at most n bytes cannot exceed n
    // characters.
    if (text.size() <= n)
        return text;
    // n counts characters: step over whole UTF-8 sequences.
    size_t bytes = 0, chars = 0;
    while (bytes < text.size() && chars < n) {
        auto c = static_cast<unsigned char>(text[bytes]);
        // The lead byte tells the length: 110xxxxx starts two bytes, 1110xxxx three, and other
        // values from 0x80 up count as four.
        bytes += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        ++chars;
    }
    return text.substr(0, std::min(bytes, text.size()));
}

std::string GetFilePreviewText(const std::string& fileName, int64_t lineCount)
{
    const std::string gap = "\r\n\r\n...\r\n\r\n\r\n";
    struct stat st {};
    int64_t size = ::stat(fileName.c_str(), &st) == 0 ? st.st_size : 0;
    // One or two lines in a large file are very long ones, and a head counted in lines could
    // return all of it; this cuts by characters instead.
    if (lineCount <= 2 && size > 100000)
        return ReadTextPrefix(fileName, 100000) + gap;
    // A count of 101 shows the first 80 and last 20 lines with the gap between; up to 100 the head
    // alone covers them.
    if (lineCount > 100)
        return ReadHeadText(fileName, 80) + gap + ReadTailText(fileName, 20);
    return ReadHeadText(fileName, 100);
}

std::string PathForMessage(const std::string& path)
{
    std::filesystem::path p(path);
    if (path.empty() || p.is_absolute())
        return path;
    // With an error code the call reports a missing or unreadable working directory instead of
    // throwing, so building a message does not raise an error of its own.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec)
        return path + " (relative to the working directory, which cannot be read: " + ec.message() + ")";
    // The path is tidied as text alone, without looking at the disk: "../a.xls" tried from
    // "/data/in" shows as "/data/a.xls".
    return path + " (tried " + (cwd / p).lexically_normal().string() + ", relative to the working directory " +
           cwd.string() + ")";
}
