/*
 * Gives readers of one source file their shared behaviour. SetFileName checks the file and stores
 * its path; the column lookups then serve the file's own columns, whose text comes from the
 * derived reader's GetColumnText, with the optional file-name column placed after them. Line
 * counts go through a process-wide cache behind a mutex. LogFileInfo reports the path and count
 * that SetFileName stored, so it has to run after it.
 */
#include "engine/UFileReader.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/UDebugHelper.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UTxtFileLineCounter.h"

namespace fs = std::filesystem;

namespace {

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
    // The extra column sits just past the file's own: with three own columns, index 3 is
    // "FileName" and index 4 throws; with FileNameColumn off, index 3 throws too.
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
        // Built on the first read and kept until SetFileName clears it, so FileNameWithoutExt must
        // be set before that read. For "in/a.b.csv" the value is "a.b" with the flag on, else
        // "a.b.csv". The returned view points into this member.
        if (FFileNameValue.empty()) {
            fs::path p(FileName);
            FFileNameValue = (FileNameWithoutExt ? p.stem() : p.filename()).string();
        }
        return FFileNameValue;
    }
    return GetColumnText(column);
}

bool TFileReader::GetFieldDate(int column, TCellDate& date)
{
    if (column < 0 || static_cast<size_t>(column) >= FieldNames.size())
        return false; // the extra file-name column holds text
    return GetColumnDate(column, date);
}

bool TFileReader::GetColumnDate(int /*column*/, TCellDate& /*date*/) { return false; }

bool TFileReader::SourceRowEmpty()
{
    for (size_t i = 0; i < FieldNames.size(); ++i)
        if (!GetColumnText(static_cast<int>(i)).empty())
            return false;
    return true;
}

int TFileReader::GetFieldCount()
{
    return static_cast<int>(FieldNames.size()) + (FileNameColumn ? 1 : 0);
}

std::string TFileReader::BadFileNameOf(const std::string& fileName)
{
    // Only the file-name part carries an extension; a dot in a folder name does not.
    fs::path p(fileName);
    std::string ext = p.extension().string();
    // The bad-rows file gets a different extension from its source: "in/data.txt" gives
    // "in/data_bad.csv", "in/data.csv" gives "in/data_bad.txt".
    std::string newExt = (ext == ".txt" || ext == ".xls" || ext == ".xlsx") ? ".csv" : ".txt";
    std::string base = fileName.substr(0, fileName.size() - ext.size());
    return base + "_bad" + newExt;
}

void TFileReader::SetFileName(const std::string& path)
{
    std::error_code ec;
    if (path.empty())
        throw std::runtime_error("The session names no source file: its key \"SourceFile\" is empty.");
    if (!fs::is_regular_file(path, ec))
        throw std::runtime_error("Can not find file: " + PathForMessage(path));
    // On failure file_size returns the largest value, not 0, so ec is tested after the call; a
    // size that can't be read also ends up here.
    if (fs::file_size(path, ec) == 0 || ec)
        throw std::runtime_error("The file is empty: " + PathForMessage(path));
    // Assigned only after the checks, so a rejected path leaves the previous file name in place.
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
    log->Debug(FileName);
    log->Debug(FormatFileSize(FileName));
    if (CountsLines())
        log->Debug(std::to_string(LineCount) + " lines");
    if (LogsPreview())
        log->Debug(GetFilePreviewText(FileName, LineCount));
    TDebugHelper::MarkSeen(FileName);
}

int64_t TFileLineCountCache::GetLineCount(const std::string& path)
{
    // The write time at full precision, so a file rewritten within the same
    // second is counted again.
    std::error_code ec;
    // Read before the lines are counted: if the file changes during the count, the entry keeps the
    // older time and the next call counts again.
    auto time = fs::last_write_time(path, ec);
    std::string timeText = ec ? std::string("0") : std::to_string(time.time_since_epoch().count());
    // Held during the count as well, so two threads asking for the same file don't both read it;
    // callers for other files wait meanwhile.
    std::lock_guard<std::mutex> guard(CacheLock());
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.Time == timeText)
        return it->second.Count;
    TLineCountEntry entry{GetFileLineCount(path), timeText};
    Cache()[path] = entry;
    return entry.Count;
}

void TFileLineCountCache::Clear()
{
    std::lock_guard<std::mutex> guard(CacheLock());
    Cache().clear();
}
