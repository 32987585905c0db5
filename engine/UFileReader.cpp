#include "engine/UFileReader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/UDebugHelper.h"
#include "core/ULog.h"

namespace fs = std::filesystem;

namespace {

// Counts LF bytes; a last line without LF counts too. Unreadable or empty files count 0.
int64_t CountFileLines(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::vector<char> buffer(1 << 20);
    int64_t lines = 0;
    size_t total = 0;
    char last = '\n';
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        for (size_t i = 0; i < n; ++i)
            lines += buffer[i] == '\n';
        last = buffer[n - 1];
        total += n;
    }
    std::fclose(f);
    if (total > 0 && last != '\n')
        ++lines;
    return lines;
}

std::string SizeText(uintmax_t size)
{
    char text[64];
    if (size < 1024)
        std::snprintf(text, sizeof text, "%ju Bytes", size);
    else if (size < 1048576)
        std::snprintf(text, sizeof text, "%3.3f KB", static_cast<double>(size) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%8.3f MB", static_cast<double>(size) / 1048576.0);
    return text;
}

// A head preview of at most maxLines lines, each followed by CR LF.
std::string HeadPreview(const std::string& path, int maxLines)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, text;
    for (int i = 0; i < maxLines && std::getline(in, line); ++i) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        text += line;
        text += "\r\n";
    }
    return text;
}

struct TLineCountEntry {
    int64_t Count = 0;
    std::string Time;
};

std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, TLineCountEntry>& Cache()
{
    static std::map<std::string, TLineCountEntry> cache;
    return cache;
}

} // namespace

std::string TFileReader::GetFieldName(int column)
{
    size_t own = FieldNames.size();
    if (FileNameColumn && column >= 0 && static_cast<size_t>(column) == own)
        return "FileName";
    if (column < 0 || static_cast<size_t>(column) >= own)
        throw std::runtime_error("Column index " + std::to_string(column) + " out of range (" +
                                 std::to_string(GetFieldCount()) + " columns) in " + FileName);
    return FieldNames[static_cast<size_t>(column)];
}

std::string_view TFileReader::GetFieldValue(int column)
{
    if (FileNameColumn && column >= 0 && static_cast<size_t>(column) == FieldNames.size()) {
        if (FFileNameValue.empty()) {
            fs::path p(FileName);
            FFileNameValue = (FileNameWithoutExt ? p.stem() : p.filename()).string();
        }
        return FFileNameValue;
    }
    return GetColumnText(column);
}

int TFileReader::GetFieldCount()
{
    return static_cast<int>(FieldNames.size()) + (FileNameColumn ? 1 : 0);
}

std::string TFileReader::GetBadFileName()
{
    // Only the file-name part carries an extension; a dot in a folder name does not.
    fs::path p(FileName);
    std::string ext = p.extension().string();
    std::string newExt = (ext == ".txt" || ext == ".xls" || ext == ".xlsx") ? ".csv" : ".txt";
    std::string base = FileName.substr(0, FileName.size() - ext.size());
    return base + "_bad" + newExt;
}

void TFileReader::SetFileName(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        throw std::runtime_error("Can not find file: " + path);
    if (fs::file_size(path, ec) == 0 || ec)
        throw std::runtime_error("The file is empty: " + path);
    FileName = path;
    FFileNameValue.clear();
    if (CountsLines())
        LineCount = TFileLineCountCache::GetLineCount(path);
}

void TFileReader::LogFileInfo()
{
    if (TDebugHelper::IsSeen(FileName))
        return;
    TLogger* log = TLog::GetGlobalLogger();
    std::error_code ec;
    uintmax_t size = fs::file_size(FileName, ec);
    log->Debug(FileName);
    log->Debug(ec ? std::string("0 Bytes") : SizeText(size));
    if (CountsLines())
        log->Debug(std::to_string(LineCount) + " lines");
    if (LogsPreview())
        log->Debug(HeadPreview(FileName, 100));
    TDebugHelper::MarkSeen(FileName);
}

int64_t TFileLineCountCache::GetLineCount(const std::string& path)
{
    std::error_code ec;
    auto time = fs::last_write_time(path, ec);
    std::string timeText = ec ? std::string("0") : std::to_string(time.time_since_epoch().count());
    std::lock_guard<std::mutex> guard(CacheLock());
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.Time == timeText)
        return it->second.Count;
    TLineCountEntry entry{CountFileLines(path), timeText};
    Cache()[path] = entry;
    return entry.Count;
}

void TFileLineCountCache::Clear()
{
    std::lock_guard<std::mutex> guard(CacheLock());
    Cache().clear();
}
