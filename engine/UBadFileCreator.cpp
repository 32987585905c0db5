#include "engine/UBadFileCreator.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "engine/UDataReader.h"
#include "engine/UTxtWriter.h"

namespace fs = std::filesystem;

namespace {

// True when the file can be written. An existing file is opened for append
// and left as it is (its rows are an earlier run's rejects, kept under a
// dated name when this run writes the file); a new one is created and
// removed again.
bool CanWrite(const std::string& path)
{
    std::error_code ec;
    bool existed = fs::exists(path, ec);
    if (existed && !fs::is_regular_file(path, ec))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return false;
    std::fclose(f);
    if (!existed)
        fs::remove(path, ec);
    return true;
}

// "book_bad.csv" written at 2024-05-01 13:45:10 -> "book_bad_20240501-134510.csv",
// with "-2", "-3", ... after the time when that name is taken.
std::string DatedName(const std::string& path)
{
    std::error_code ec;
    const fs::path p(path);
    std::time_t t = std::time(nullptr);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        t = st.st_mtime;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string stem = (p.parent_path() / p.stem()).string() + "_" + stamp;
    const std::string ext = p.extension().string();
    std::string name = stem + ext;
    for (int n = 2; fs::exists(name, ec) || ec; ++n) {
        if (n > 10000)
            throw std::runtime_error("no free name beside " + path);
        name = stem + "-" + std::to_string(n) + ext;
    }
    return name;
}

} // namespace

TBadFileCreator::TBadFileCreator() : Writer(std::make_unique<TTxtWriter>())
{
    Writer->SetEncoding("UTF-8 + BOM");
}

TBadFileCreator::~TBadFileCreator() = default; // the writer closes its stream itself

std::string TBadFileCreator::FallbackFolder()
{
    std::string docs = GetDocumentsFolder();
    if (docs.empty())
        docs = fs::temp_directory_path().string();
    return docs + "/Sheetlane2";
}

void TBadFileCreator::Prepare(TDataReader* reader)
{
    Reader = reader;
    FileName = reader->GetBadFileName();
    SourceFileName = FileName;
    KeptFileName.clear();
    CreatedThisRun = false;
    Writer->SetDelimiter(",");
    Writer->SetQuote('"');
    Writer->SetWriteHeader(reader->GetHeader());
    std::vector<std::string> names;
    ColumnCount = reader->GetFieldCount();
    names.reserve(static_cast<size_t>(ColumnCount > 0 ? ColumnCount : 0));
    for (int i = 0; i < ColumnCount; ++i)
        names.push_back(reader->GetFieldName(i));
    Writer->SetColumnNames(names);
    Writer->SetSourceFieldNames(names);
}

void TBadFileCreator::StartCreate()
{
    HasRows = false;
    HeldCount = 0;
    LostRows = 0;
    Failure.clear();
}

void TBadFileCreator::NoteFailure(const std::string& text, int64_t rows)
{
    LostRows += rows;
    if (!Failure.empty())
        return;
    Failure = text;
    // Rejected rows that reach no file are lost: the run must say so loudly,
    // in the command line's log too.
    TLog::GetGlobalLogger()->Error(text);
    try {
        TLog::GetLogger("cmdline")->Error(text);
    } catch (const std::exception&) {
        // The log file itself failed; the run's outputer reports that.
    }
}

void TBadFileCreator::Open()
{
    if (Opened)
        return;
    HasRows = false;
    const std::string folder = FallbackFolder();
    auto toFallback = [&] {
        std::error_code ec;
        fs::create_directories(folder, ec);
        FileName = folder + "/" + fs::path(FileName).filename().string();
    };
    if (!CanWrite(FileName))
        toFallback();
    for (int attempt = 0; attempt < 2 && !Opened; ++attempt) {
        try {
            KeepEarlierFile();
            Writer->SetFileName(FileName);
            Writer->BeforeWork();
            Opened = true;
            CreatedThisRun = true;
        } catch (const std::exception& e) {
            Writer->CloseQuietly();
            TLog::GetGlobalLogger()->Debug(std::string("Create bad file error: ") + e.what());
            // The file could not be made beside the source (the earlier file
            // cannot be rotated, say): the rejected rows go to the fallback
            // folder rather than nowhere.
            if (fs::path(FileName).parent_path() == fs::path(folder))
                break;
            toFallback();
        }
    }
}

void TBadFileCreator::KeepEarlierFile()
{
    // Only a regular file: a device or folder of that name is not ours.
    std::error_code ec;
    if (!fs::is_regular_file(FileName, ec))
        return;
    const std::string kept = DatedName(FileName);
    fs::rename(FileName, kept, ec);
    if (ec)
        throw std::runtime_error("Can not keep the earlier bad file \"" + FileName + "\" as \"" + kept +
                                 "\": " + ec.message());
    KeptFileName = kept;
    const std::string note = "The bad file of an earlier run is kept as " + kept;
    LogRunNote(LOG_INFO, note);
}

template <class Fill>
void TBadFileCreator::Write(Fill fill)
{
    try {
        Open();
        if (!Opened) {
            NoteFailure("Can not create the bad file " + SourceFileName +
                        (FileName != SourceFileName ? " nor " + FileName : std::string()) +
                        ": the rejected rows are not kept");
            return;
        }
        Writer->NewRecord();
        fill();
        Writer->Write();
        // On disk at once: a run that is killed keeps the rows it rejected,
        // and a full disk is noticed at the row it refuses.
        Writer->Flush();
        HasRows = true;
    } catch (const std::exception& e) {
        NoteFailure(std::string("Write bad file error: ") + FileName + ": " + e.what());
    }
}

void TBadFileCreator::WriteRow()
{
    Write([&] {
        for (int i = 0; i < ColumnCount; ++i)
            Writer->SetValue(i, Reader->GetFieldValue(i));
    });
}

void TBadFileCreator::WriteValues(const std::vector<std::string>& values)
{
    Write([&] {
        for (int i = 0; i < ColumnCount; ++i)
            Writer->SetValue(i, static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : std::string());
    });
}

TBadFileCreator::THeldRow& TBadFileCreator::NextHeld(int64_t rowNo)
{
    if (HeldCount == Held.size())
        Held.emplace_back();
    THeldRow& row = Held[HeldCount++];
    row.RowNo = rowNo;
    row.Values.resize(static_cast<size_t>(ColumnCount > 0 ? ColumnCount : 0));
    return row;
}

void TBadFileCreator::HoldRow(int64_t rowNo)
{
    THeldRow& row = NextHeld(rowNo);
    for (size_t i = 0; i < row.Values.size(); ++i) {
        try {
            row.Values[i].assign(Reader->GetFieldValue(static_cast<int>(i)));
        } catch (...) {
            row.Values[i].clear();
        }
    }
}

void TBadFileCreator::HoldValues(int64_t rowNo, const std::vector<std::string>& values)
{
    THeldRow& row = NextHeld(rowNo);
    for (size_t i = 0; i < row.Values.size(); ++i) {
        if (i < values.size())
            row.Values[i].assign(values[i]);
        else
            row.Values[i].clear();
    }
}

int64_t TBadFileCreator::WriteHeldBefore(int64_t rowNo)
{
    int64_t written = 0;
    size_t kept = 0;
    for (size_t i = 0; i < HeldCount; ++i) {
        if (Held[i].RowNo < rowNo) {
            WriteValues(Held[i].Values);
            ++written;
        } else {
            if (kept != i)
                std::swap(Held[kept], Held[i]);
            ++kept;
        }
    }
    HeldCount = kept;
    return written;
}

int64_t TBadFileCreator::DropHeld()
{
    const int64_t n = static_cast<int64_t>(HeldCount);
    HeldCount = 0;
    return n;
}

void TBadFileCreator::EndCreate()
{
    Close();
    DeleteIfEmpty();
}

void TBadFileCreator::Close()
{
    if (!Opened)
        return;
    Opened = false;
    try {
        Writer->AfterWork();
    } catch (const std::exception& e) {
        // Every row was handed to the file system as it was written (and
        // counted when that failed): the close loses no row of its own.
        NoteFailure(std::string("Close bad file error: ") + e.what(), 0);
    }
}

void TBadFileCreator::DeleteIfEmpty()
{
    if (HasRows || FileName.empty())
        return;
    // Only ever a regular file: a device or folder of that name is not ours.
    std::error_code ec;
    if (!fs::is_regular_file(FileName, ec))
        return;
    // A file of an earlier run stays as it is: its rows are still to be seen to.
    if (CreatedThisRun)
        fs::remove(FileName, ec);
}
