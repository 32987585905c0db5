#include "engine/UBadFileCreator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "engine/UDataReader.h"
#include "engine/UFileReader.h"
#include "engine/URunFiles.h"
#include "engine/UTxtWriter.h"
#include "platform/UShellFolders.h"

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

namespace {
// The fallback folder in the documents folder `docs`.
std::string FallbackFolderIn(std::string docs)
{
    if (docs.empty())
        docs = fs::temp_directory_path().string();
    return docs + "/Sheetlane2";
}
} // namespace

std::string TBadFileCreator::FallbackFolder()
{
    return FallbackFolderIn(GetDocumentsFolder());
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
    if (!CommitWriter) {
        // The rows are lines as the bad-rows file holds them, without header.
        CommitWriter = std::make_unique<TTxtWriter>();
        CommitWriter->SetEncoding("UTF-8");
        CommitWriter->SetDelimiter(",");
        CommitWriter->SetQuote('"');
    }
    CommitWriter->SetColumnNames(names);
    CommitWriter->SetSourceFieldNames(names);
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
            // Each row goes to the file whole or not at all: a row cut by a
            // full disk would be half a row in the file and whole in no file.
            Writer->SetHolding(true);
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
        Writer->FlushUnit();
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
    // Every row of the commit file is in the bad-rows file after this.
    const bool commitFileDone = !CommitFile.empty() && CommitLastRow < rowNo;
    // In row order: a write that fails then leaves no later row in the file
    // before the first row it could not take (the row a resumed run starts at).
    std::stable_sort(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(HeldCount),
                     [](const THeldRow& a, const THeldRow& b) { return a.RowNo < b.RowNo; });
    int64_t written = 0;
    size_t kept = 0;
    for (size_t i = 0; i < HeldCount; ++i) {
        // After a failed write the rows stay held: the first of them is where
        // a resumed run must start, for they are in no file.
        if (Held[i].RowNo < rowNo && Failure.empty()) {
            WriteValues(Held[i].Values);
            if (!Failure.empty()) {
                LostRows -= 1; // still held: GetLostRows counts it with the others
                if (kept != i)
                    std::swap(Held[kept], Held[i]);
                ++kept;
                continue;
            }
            ++written;
        } else {
            if (kept != i)
                std::swap(Held[kept], Held[i]);
            ++kept;
        }
    }
    HeldCount = kept;
    if (commitFileDone && Failure.empty())
        DropCommitFile();
    return written;
}

namespace {
constexpr const char* kCommitFileTag = "Sheetlane2 commit file";

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return text;
}

int64_t FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
} // namespace

std::string TBadFileCreator::CommitFileName(const std::string& badFileName)
{
    const fs::path p(badFileName);
    return ((p.parent_path() / p.stem()).string() + "_commit") + p.extension().string();
}

void TBadFileCreator::AddRunOutputs(const std::vector<std::string>& sourceFiles, std::vector<TRunOutput>& outputs)
{
    if (sourceFiles.empty())
        return;
    // Named, not made: a run that is refused writes nothing.
    const std::string folder = FallbackFolderIn(GetXdgDocumentsFolder());
    for (const std::string& source : sourceFiles) {
        const std::string of = " of the source file " + source;
        const std::string badFileName = TFileReader::BadFileNameOf(source);
        const std::string fallback = folder + "/" + fs::path(badFileName).filename().string();
        for (const std::string& bad : {badFileName, fallback}) {
            const std::string commit = CommitFileName(bad);
            // Two workbooks of one name but their extension share these files.
            outputs.push_back({"The bad-rows file " + bad + of, bad, "the rejected rows",
                               "the bad-rows file " + bad + of, "bad-rows", true, {}});
            outputs.push_back({"The commit file " + commit + of, commit, "the rows refused in a unit being committed",
                               "the commit file " + commit + of, "commit", true, {}});
        }
    }
}

void TBadFileCreator::WriteCommitFile(const std::string& sourceDesc, int64_t rowOffset)
{
    if (HeldCount == 0 || !CommitWriter)
        return;
    std::string path;
    try {
        // The bad-rows file exists before the commit: its size tells the
        // next run which rows reached it.
        Open();
        if (!Opened)
            return; // the rows are counted as lost when they are written
        path = CommitFileName(FileName);
        std::error_code ec;
        fs::remove(path, ec);
        std::string rows;
        CommitLastRow = 0;
        for (size_t i = 0; i < HeldCount; ++i) {
            rows += (i ? "," : "") + std::to_string(Held[i].RowNo + rowOffset);
            CommitLastRow = std::max(CommitLastRow, Held[i].RowNo);
        }
        CommitWriter->SetFileName(path);
        CommitWriter->BeforeWork();
        CommitWriter->WriteText(std::string(kCommitFileTag) + "\t" + std::to_string(FileSize(FileName)) + "\t" +
                                (HasRows ? "0" : "1") + "\t" + rows + "\t" + OneLine(sourceDesc) + "\r\n");
        for (size_t i = 0; i < HeldCount; ++i) {
            CommitWriter->NewRecord();
            for (int c = 0; c < ColumnCount; ++c)
                CommitWriter->SetValue(c, static_cast<size_t>(c) < Held[i].Values.size()
                                              ? Held[i].Values[static_cast<size_t>(c)]
                                              : std::string());
            CommitWriter->Write();
        }
        CommitWriter->AfterWork();
        CommitFile = path;
    } catch (const std::exception& e) {
        CommitWriter->CloseQuietly();
        std::error_code ec;
        if (!path.empty())
            fs::remove(path, ec);
        TLog::GetGlobalLogger()->Error("Can not write the commit file " + path + ": " + e.what() +
                                       "; a run ended during the commit loses the unit's refused rows");
    }
}

void TBadFileCreator::DropCommitFile()
{
    if (CommitFile.empty())
        return;
    std::error_code ec;
    fs::remove(CommitFile, ec);
    CommitFile.clear();
}

void TBadFileCreator::SettleCommitFile(int64_t firstRowNo, const std::string& sourceDesc)
{
    if (SourceFileName.empty())
        return;
    const std::string beside = CommitFileName(SourceFileName);
    if (!SettleCommitFileAt(beside, firstRowNo, sourceDesc))
        SettleCommitFileAt(CommitFileName(FallbackFolder() + "/" + fs::path(SourceFileName).filename().string()),
                           firstRowNo, sourceDesc);
}

bool TBadFileCreator::SettleCommitFileAt(const std::string& path, int64_t firstRowNo, const std::string& sourceDesc)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t eol = text.find("\r\n", at);
        if (eol == std::string::npos)
            break; // a line the kill cut: the file was not finished, so no commit was asked for
        lines.push_back(text.substr(at, eol - at + 2));
        at = eol + 2;
    }
    std::vector<std::string> head;
    if (!lines.empty()) {
        std::string first = lines[0].substr(0, lines[0].size() - 2);
        for (size_t at = 0;;) {
            const size_t tab = first.find('\t', at);
            head.push_back(first.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos || head.size() == 5)
                break;
            at = tab + 1;
        }
    }
    if (head.size() < 5 || head[0] != kCommitFileTag)
        return false;
    if (head[4] != OneLine(sourceDesc))
        return false; // another sheet's: settled by its own item
    std::vector<int64_t> rowNos;
    for (size_t at = 0; at < head[3].size();) {
        rowNos.push_back(std::atoll(head[3].c_str() + at));
        const size_t comma = head[3].find(',', at);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    const int64_t sizeThen = std::atoll(head[1].c_str());
    const bool createdForIt = head[2] == "1";
    const std::string bad = (fs::path(path).parent_path() /
                             (fs::path(path).stem().string().substr(0, fs::path(path).stem().string().size() - 7) +
                              fs::path(path).extension().string()))
                                .string();
    const size_t rows = std::min(rowNos.size(), lines.size() - 1);
    std::vector<size_t> join;
    for (size_t i = 0; i < rows; ++i)
        if (rowNos[i] < firstRowNo)
            join.push_back(i);
    const size_t again = rows - join.size();
    const int64_t sizeNow = FileSize(bad);
    // Rows that reached the bad-rows file before the kill are not written again.
    size_t there = 0;
    if (sizeNow > sizeThen && sizeThen >= 0) {
        std::ifstream in(bad, std::ios::binary);
        in.seekg(sizeThen);
        std::ostringstream rest;
        rest << in.rdbuf();
        const std::string after = rest.str();
        for (size_t at = after.find("\r\n"); at != std::string::npos; at = after.find("\r\n", at + 2))
            ++there;
    }
    std::string note = "The run before this one ended while the database committed a unit; " + path + " holds " +
                       std::to_string(rows) + " rows it refused";
    if (join.size() > there) {
        std::FILE* f = std::fopen(bad.c_str(), "ab");
        bool ok = f != nullptr;
        if (ok && sizeNow <= 0)
            ok = std::fwrite("\xEF\xBB\xBF", 1, 3, f) == 3;
        for (size_t k = there; ok && k < join.size(); ++k) {
            const std::string& line = lines[join[k] + 1];
            ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
        }
        if (f && std::fclose(f) != 0)
            ok = false;
        if (!ok) {
            LogRunNote(LOG_ERROR, note + ": they could not be added to " + bad + ", so it is left as it is");
            return true;
        }
    }
    if (!join.empty())
        note += "; the " + std::to_string(join.size()) + " before the first row this run reads were in the unit "
                "the database committed: they are in " + bad +
                (there > 0 ? " (" + std::to_string(std::min(there, join.size())) + " of them were there already)"
                           : std::string(" now"));
    if (again > 0)
        note += "; this run reads the other " + std::to_string(again) + " again";
    LogRunNote(LOG_INFO, note);
    // A bad-rows file made only for that unit holds no row of its own.
    if (join.empty() && createdForIt && sizeNow == sizeThen)
        fs::remove(bad, ec);
    fs::remove(path, ec);
    return true;
}

int64_t TBadFileCreator::FirstHeldRowNo() const
{
    int64_t first = INT64_MAX;
    for (size_t i = 0; i < HeldCount; ++i)
        first = std::min(first, Held[i].RowNo);
    return first;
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
