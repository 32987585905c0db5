#include "engine/UBadFileCreator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/UCrc32.h"
#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "engine/UDataReader.h"
#include "engine/UFileReader.h"
#include "engine/URunFiles.h"
#include "engine/UTxtWriter.h"
#include "platform/UFileId.h"
#include "platform/UOutputFile.h"
#include "platform/UShellFolders.h"

namespace fs = std::filesystem;

namespace {

// True when the file can be written: nothing stands at the name and its
// folder takes a new file, or a regular file of the run's own is there (its
// rows are an earlier run's rejects, kept under a dated name when this run
// writes the file). The probe makes and changes nothing, and a link at the
// name is not followed.
bool CanWrite(const std::string& path)
{
    return OutputRefusal(path).empty();
}

// True when something stands at the path (a symbolic link too, even one
// that leads nowhere).
bool Present(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) || fs::is_symlink(path, ec);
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
    for (int n = 2; Present(name); ++n) {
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
    // Named only: made when a refused row needs it (TakeFallback).
    return FallbackFolderIn(GetXdgDocumentsFolder());
}

void TBadFileCreator::Prepare(TDataReader* reader)
{
    Reader = reader;
    FileName = reader->GetBadFileName();
    SourceFileName = FileName;
    FallbackLock.reset();
    KeptFileName.clear();
    ContinueFile.clear();
    SourcePath.clear();
    SourcePathGiven.clear();
    CreatedThisRun = false;
    CommitFile.clear();
    RecordSize = -1;
    Recorded.clear();
    HeldUnrecorded = false;
    KeepCommitFile = false;
    CommitFileKeptForResume = false;
    CommitDesc.clear();
    CommitRowOffset = 0;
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

void TBadFileCreator::SetSourcePath(const std::string& path)
{
    std::error_code ec;
    SourcePathGiven = path;
    SourcePath = path.empty() ? path : fs::absolute(path, ec).lexically_normal().string();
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

namespace {
// The fallback bad-rows files this process took, each with the workbook
// whose rows it holds: two workbooks of one name in folders that take no
// file (a folder and its subfolder) are run by one process, and the second
// must neither take the first's file for an earlier run's nor write into it.
std::mutex& FallbackTakenLock()
{
    static std::mutex lock;
    return lock;
}
std::map<std::string, std::string>& FallbackTaken()
{
    static std::map<std::string, std::string> taken;
    return taken;
}

// "DIR/book_bad.csv", n -> "DIR/book_bad-n.csv"; n < 2 gives the name itself.
std::string FallbackVariant(const std::string& name, int n)
{
    if (n < 2)
        return name;
    const fs::path p(name);
    return ((p.parent_path() / p.stem()).string() + "-" + std::to_string(n)) + p.extension().string();
}
constexpr int kFallbackVariants = 100;
} // namespace

std::string TBadFileCreator::OpenTarget() const
{
    if ((!ContinueFile.empty() && ContinueFile == FileName) || CanWrite(FileName))
        return FileName;
    const std::string name = FallbackFolder() + "/" + fs::path(FileName).filename().string();
    // The first name no other workbook of this process took: "-2", "-3", ...
    // after the stem when it did.
    std::lock_guard<std::mutex> guard(FallbackTakenLock());
    for (int n = 1; n <= kFallbackVariants; ++n) {
        const std::string target = FallbackVariant(name, n);
        const auto taken = FallbackTaken().find(target);
        if (taken == FallbackTaken().end() || taken->second == SourceKey())
            return target;
    }
    return name;
}

std::string TBadFileCreator::SourceKey() const
{
    return SourcePath.empty() ? SourceFileName : SourcePath;
}


bool TBadFileCreator::TakeFallback(const std::string& target)
{
    // Made now that a refused row needs it, but never in a home that does
    // not exist: the rows then reach no file, and the run says so.
    MakeUserFolder(fs::path(target).parent_path().string(), 0777);
    // Locked before the run writes there: the run's check foresaw the
    // files beside the source only (this process's own lock of them is
    // taken once more). The file becomes this run's only once it is
    // locked: another run's file there is never taken for this one's by a
    // later row, which would keep it under a dated name while that run
    // writes it.
    // Named by its workbook: SourceFileName is the bad-rows file beside it.
    const std::string of = SourcePathGiven.empty() ? std::string() : " of the source file " + SourcePathGiven;
    try {
        FallbackLock = std::make_unique<TRunLock>(
            std::vector<std::string>{},
            std::vector<TLockedFile>{{target, "the bad-rows file " + target + of},
                                     {CommitFileName(target), "the commit file " + CommitFileName(target) + of},
                                     {CommitTempName(target), "the commit file's next copy " +
                                                                  CommitTempName(target) + of}});
    } catch (const std::exception& e) {
        std::string why = e.what();
        why = why.substr(0, why.find(": this run stops"));
        if (OpenError.empty())
            OpenError = why;
        NoteFailure("Can not create the bad file " + SourceFileName + " nor " + target + ": " + why +
                        "; the rejected rows are not kept",
                    0);
        return false;
    }
    FileName = target;
    {
        std::lock_guard<std::mutex> guard(FallbackTakenLock());
        FallbackTaken()[target] = SourceKey();
    }
    return true;
}

void TBadFileCreator::Open()
{
    if (Opened)
        return;
    HasRows = false;
    OpenError.clear();
    const std::string folder = FallbackFolder();
    const std::string target = OpenTarget();
    if (target != FileName && !TakeFallback(target))
        return;
    // A record an earlier run left at this name that this run did not
    // settle (it does not check out, or it is another workbook's that had
    // this name) counts the rows of the bad-rows file here by its size: kept
    // under a dated name, that file would no longer be the one it speaks of,
    // and the run that settles it would write them all once more. The rows
    // stay in no file, and the run ends before them.
    if (CommitFile.empty() && Present(CommitFileName(FileName))) {
        NoteFailure("Can not write the bad file " + FileName + ": the commit file " + CommitFileName(FileName) +
                        " beside it holds rows an earlier run refused that this run did not settle, and the earlier "
                        "bad-rows file is left where that file finds it",
                    0);
        return;
    }
    for (int attempt = 0; attempt < 2 && !Opened; ++attempt) {
        // The file a settled commit file completed is this workbook's: this
        // run writes on at its end.
        const bool goOn = !ContinueFile.empty() && ContinueFile == FileName;
        try {
            if (!goOn)
                KeepEarlierFile();
            Writer->SetFileName(FileName);
            Writer->SetAppend(goOn);
            Writer->BeforeWork();
            Writer->SetAppend(false);
            // The mark and the header on disk before any row: a run killed
            // before its first row reaches the file leaves a file that the
            // next run completes with its header in place. A file system that
            // does not take them fails the first row's write, which says so.
            try {
                Writer->Flush();
            } catch (const std::exception&) {
            }
            // Each row goes to the file whole or not at all: a row cut by a
            // full disk would be half a row in the file and whole in no file.
            Writer->SetHolding(true);
            Opened = true;
            CreatedThisRun = !goOn;
        } catch (const std::exception& e) {
            Writer->SetAppend(false);
            Writer->CloseQuietly();
            TLog::GetGlobalLogger()->Debug(std::string("Create bad file error: ") + e.what());
            OpenError = e.what();
            // The file could not be made beside the source (the earlier file
            // cannot be rotated, say): the rejected rows go to the fallback
            // folder rather than nowhere.
            if (fs::path(FileName).parent_path() == fs::path(folder) || !TakeFallback(target))
                break;
        }
    }
}

void TBadFileCreator::KeepEarlierFile()
{
    // Only a regular file: a link, device or folder of that name is not
    // ours (the open that follows refuses it).
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(FileName, ec)))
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
    HeldUnrecorded = true;
    row.RowNo = rowNo;
    row.InCommitFile = false;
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
    // In row order: a write that fails then leaves no later row in the file
    // before the first row it could not take (the row a resumed run starts at).
    std::stable_sort(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(HeldCount),
                     [](const THeldRow& a, const THeldRow& b) { return a.RowNo < b.RowNo; });
    if (HeldCount == 0 || Held[0].RowNo >= rowNo)
        return 0;
    // The commit file first: a run ended before the line that follows
    // these rows is resumed before them, and must find them recorded to
    // take them out of the bad-rows file again. Once the bad-rows file
    // failed, it is where these rows wait for the run resumed after them.
    if ((CommitFile.empty() || HeldUnrecorded) && !WriteCommitFile(CommitDesc, CommitRowOffset) &&
        !CommitFile.empty()) {
        // The record written before the commit no longer lists every row
        // about to reach the bad-rows file: left, it would not check out
        // against that file, and keep the next run from settling it.
        std::error_code ec;
        fs::remove(CommitFile, ec);
        EndRecord();
        for (size_t i = 0; i < HeldCount; ++i)
            Held[i].InCommitFile = false;
    }
    if (!Failure.empty())
        return 0;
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
            if (RecordSize >= 0)
                Recorded.push_back(Held[i]);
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

namespace {
constexpr const char* kCommitFileTag = "Sheetlane2 commit file";
constexpr const char* kBom = "\xEF\xBB\xBF";

// What a commit file's first line ends with: the CRC-32 of its text with
// that field left out (its first line's other fields, the line end, then its
// header line and rows), so that an edit of any length is caught.
std::string CommitChecksum(std::string_view first, std::string_view body)
{
    const uint32_t crc = Crc32(Crc32(Crc32(0, first), "\r\n"), body);
    char text[24];
    std::snprintf(text, sizeof text, "crc32:%08lx", static_cast<unsigned long>(crc));
    return text;
}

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

bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

std::string IdText(const TFileId& id)
{
    return id.Exists ? std::to_string(id.Dev) + ":" + std::to_string(id.Ino) : std::string();
}

// True when a file of `folder` (not of its subfolders) is the file of
// identity `id` (IdText).
bool IdInFolder(const std::string& folder, const std::string& id)
{
    if (id.empty())
        return false;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec))
        if (IdText(FileIdOf(it->path().string())) == id)
            return true;
    return false;
}

// What a row description says past the workbook's path ("From File: PATH
// Sheet S" gives " Sheet S"): the same sheet of a workbook that was renamed.
std::string DescTail(const std::string& desc, const std::string& path)
{
    const std::string head = "From File: " + path;
    return !path.empty() && desc.compare(0, head.size(), head) == 0 ? desc.substr(head.size()) : desc;
}

// The fields of a line as the bad-rows file writes it (every field quoted,
// quotes doubled, no line break inside), without its CR LF; -1 when it is
// not such a line.
int QuotedFields(std::string_view line)
{
    int n = 0;
    size_t i = 0;
    for (;;) {
        if (i >= line.size() || line[i] != '"')
            return -1;
        for (++i;; ++i) {
            if (i >= line.size() || line[i] == '\r' || line[i] == '\n')
                return -1;
            if (line[i] != '"')
                continue;
            if (i + 1 < line.size() && line[i + 1] == '"') {
                ++i;
                continue;
            }
            ++i;
            break;
        }
        ++n;
        if (i == line.size())
            return n;
        if (line[i] != ',')
            return -1;
        ++i;
    }
}

bool AllDigits(const std::string& s)
{
    return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The commit files in a folder: "BOOK_bad_commit.csv" (".txt" alike).
std::vector<std::string> CommitFilesIn(const std::string& folder, bool recursive)
{
    std::vector<std::string> out;
    std::error_code ec;
    auto take = [&](const fs::directory_entry& e) {
        const std::string name = e.path().filename().string();
        const std::string stem = e.path().stem().string();
        const std::string ext = e.path().extension().string();
        std::error_code fec;
        if ((ext == ".csv" || ext == ".txt") && stem.size() > 11 &&
            stem.compare(stem.size() - 11, 11, "_bad_commit") == 0 && e.is_regular_file(fec))
            out.push_back(e.path().string());
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            take(*it);
    } else {
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            take(*it);
    }
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

// A commit file as a killed run left it. Rows the kill met in a unit are
// settled from it only when it checks out; anything else is left for the
// user, whose rows they are.
struct TBadFileCreator::TCommitFile {
    std::string Path;
    std::string BadFile;
    int64_t SizeThen = -1;
    bool CreatedForIt = false;
    std::vector<int64_t> RowNos;
    std::string Desc;
    bool Identified = false; // names its workbook (path and identity)
    std::string Workbook;
    std::string WorkbookId;
    std::string WorkbookGiven; // as the run's source named it (in Desc)
    bool HasHeader = false;
    std::string Header; // the header line with its CR LF
    std::vector<std::string> Rows; // lines with their CR LF
    bool Cut = false; // ends inside a line: killed while it was written
    bool Checked = false; // its checksum matches (files of earlier versions have none)
    std::string Problem; // why it does not check out; empty when it does

    // False when `path` is no commit file of this program at all.
    bool Read(const std::string& path, int columns)
    {
        Path = path;
        const fs::path p(path);
        const std::string stem = p.stem().string();
        BadFile = (p.parent_path() / (stem.substr(0, stem.size() - 7) + p.extension().string())).string();
        std::string text;
        if (!ReadWhole(path, text)) {
            Problem = "it can not be read";
            return true;
        }
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t eol; (eol = text.find("\r\n", at)) != std::string::npos; at = eol + 2)
            lines.push_back(text.substr(at, eol - at + 2));
        Cut = at < text.size();
        if (lines.empty())
            return text.compare(0, std::strlen(kCommitFileTag), kCommitFileTag) == 0 && (Problem = "it ends inside its first line", true);
        std::vector<std::string> head;
        const std::string first = lines[0].substr(0, lines[0].size() - 2);
        for (size_t f = 0;;) {
            const size_t tab = first.find('\t', f);
            head.push_back(first.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
            if (tab == std::string::npos)
                break;
            f = tab + 1;
        }
        if (head[0] != kCommitFileTag)
            return false;
        if (head.size() != 5 && head.size() != 9 && head.size() != 10) {
            Problem = "its first line has " + std::to_string(head.size()) + " fields";
            return true;
        }
        // Whatever was changed in it, of any length, the checksum no longer
        // matches; said once the rest is read, so that the file is still
        // known by its workbook (a folder run settles one whose workbook is gone).
        std::string checksumProblem;
        if (head.size() == 10) {
            Checked = true;
            if (CommitChecksum(std::string_view(first).substr(0, first.size() - head[9].size() - 1),
                               std::string_view(text).substr(lines[0].size())) != head[9])
                checksumProblem = "its checksum does not match what it holds: it was changed after its run wrote it";
            head.pop_back();
        }
        if (!AllDigits(head[1]) && head[1] != "-1") {
            Problem = "its bad-rows file size \"" + head[1] + "\" is no number";
            return true;
        }
        SizeThen = std::atoll(head[1].c_str());
        if (head[2] != "0" && head[2] != "1") {
            Problem = "its field \"" + head[2] + "\" is neither 0 nor 1";
            return true;
        }
        CreatedForIt = head[2] == "1";
        for (size_t f = 0;;) {
            const size_t comma = head[3].find(',', f);
            const std::string n = head[3].substr(f, comma == std::string::npos ? std::string::npos : comma - f);
            if (!AllDigits(n) || std::atoll(n.c_str()) <= 0) {
                Problem = "its row numbers \"" + head[3] + "\" do not read";
                return true;
            }
            RowNos.push_back(std::atoll(n.c_str()));
            if (comma == std::string::npos)
                break;
            f = comma + 1;
        }
        Desc = head[4];
        size_t next = 1;
        if (head.size() == 9) {
            Identified = true;
            Workbook = head[5];
            WorkbookGiven = head[8];
            WorkbookId = head[6];
            if (head[7] != "0" && head[7] != "1") {
                Problem = "its header field \"" + head[7] + "\" is neither 0 nor 1";
                return true;
            }
            HasHeader = head[7] == "1";
            if (HasHeader) {
                if (lines.size() < 2) {
                    Problem = "it lacks its header line";
                    return true;
                }
                Header = lines[1];
                const int n = QuotedFields(std::string_view(Header).substr(0, Header.size() - 2));
                if (n < 0 || (columns > 0 && n != columns)) {
                    Problem = "its header line does not read as the workbook's " + std::to_string(columns) + " columns";
                    return true;
                }
                columns = n;
                next = 2;
            }
        }
        Rows.assign(lines.begin() + static_cast<std::ptrdiff_t>(std::min(next, lines.size())), lines.end());
        if (Rows.size() > RowNos.size() || (!Cut && Rows.size() != RowNos.size())) {
            Problem = "it holds " + std::to_string(Rows.size()) + " rows where its first line names " +
                      std::to_string(RowNos.size());
            return true;
        }
        for (size_t i = 0; i < Rows.size(); ++i) {
            const int n = QuotedFields(std::string_view(Rows[i]).substr(0, Rows[i].size() - 2));
            if (n < 0 || (columns > 0 && n != columns)) {
                Problem = "its row " + std::to_string(RowNos[i]) + " does not read as " +
                          (columns > 0 ? std::to_string(columns) + " quoted fields" : std::string("quoted fields"));
                return true;
            }
        }
        // One that ends inside a line cannot match: what it is, is said by
        // the rows this run reads again (Settle).
        if (!Cut)
            Problem = checksumProblem;
        return true;
    }
};

std::string TBadFileCreator::CommitFileName(const std::string& badFileName)
{
    const fs::path p(badFileName);
    return ((p.parent_path() / p.stem()).string() + "_commit") + p.extension().string();
}

std::string TBadFileCreator::CommitTempName(const std::string& badFileName)
{
    return CommitFileName(badFileName) + ".new";
}

bool TBadFileCreator::CanWriteBeside(const std::string& badFileName)
{
    // As Open's test finds it, without making the file: a regular file that
    // takes writes, or a folder that takes a new file. A link, a FIFO or a
    // device at the name (another account's, in a shared folder) is named as
    // the file the run would write, so that the run is refused over it
    // rather than turn to the fallback folder without a word; a folder of
    // that name only takes no file.
    if (const std::string what = NotAnOutputFile(badFileName); !what.empty() && what != "it is a folder")
        return true;
    struct stat st {};
    if (::stat(badFileName.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && ::access(badFileName.c_str(), W_OK) == 0;
    const std::string folder = fs::path(badFileName).parent_path().string();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

bool TBadFileCreator::LeftInFallback(const std::string& fallbackBadFile, const std::string& source)
{
    std::error_code ec;
    const std::string commit = CommitFileName(fallbackBadFile);
    if (fs::exists(CommitTempName(fallbackBadFile), ec))
        return true; // a copy cut short, removed by the run of any workbook of the name
    if (!fs::exists(commit, ec))
        return false;
    // Another workbook's, by the path and identity it names: none of this run's.
    TCommitFile cf;
    if (!cf.Read(commit, -1) || !cf.Problem.empty() || !cf.Identified)
        return true;
    const std::string path = fs::absolute(source, ec).lexically_normal().string();
    return cf.Workbook == path || cf.WorkbookId == IdText(FileIdOf(path));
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
        // The files the run may write, not every file it might: the fallback
        // folder's only when the source's folder takes no file, or when a
        // run of this workbook killed there left a commit file this run
        // settles. The former is written only when a row is refused, and
        // locked then (Open): two runs over workbooks of one name in folders
        // that take no file share no file until a row is refused in both.
        // A fallback the run turns to on a failure it could not foresee is
        // locked when it does too.
        const bool beside = CanWriteBeside(badFileName);
        const bool settles = LeftInFallback(fallback, source);
        std::vector<std::pair<std::string, bool>> files; // the file, locked when written
        if (beside)
            files.emplace_back(badFileName, false);
        if (!beside || settles)
            files.emplace_back(fallback, !settles);
        for (const auto& [bad, late] : files) {
            const std::string commit = CommitFileName(bad);
            // Two workbooks of one name but their extension share these files.
            outputs.push_back({"The bad-rows file " + bad + of, bad, "the rejected rows",
                               "the bad-rows file " + bad + of, "bad-rows", true, {}, late});
            outputs.push_back({"The commit file " + commit + of, commit, "the rows refused in a unit being committed",
                               "the commit file " + commit + of, "commit", true, {}, late});
            const std::string temp = CommitTempName(bad);
            outputs.push_back({"The commit file's next copy " + temp + of, temp,
                               "the rows refused in a unit being committed",
                               "the commit file's next copy " + temp + of, "commit", true, {}, late});
        }
    }
}

void TBadFileCreator::SetCommitSource(const std::string& sourceDesc, int64_t rowOffset)
{
    CommitDesc = sourceDesc;
    CommitRowOffset = rowOffset;
}

bool TBadFileCreator::WriteCommitFile(const std::string& sourceDesc, int64_t rowOffset)
{
    CommitDesc = sourceDesc;
    CommitRowOffset = rowOffset;
    CommitFailure.clear();
    // Nothing new to record: the file lists every row held already.
    if (HeldCount == 0 || (!CommitFile.empty() && !HeldUnrecorded) || !CommitWriter)
        return true;
    std::string path, temp;
    try {
        // An earlier run's record there that this run did not settle is
        // met before the bad-rows file opens: opening it keeps the earlier
        // file under a dated name, which that record counts rows of.
        // A record in the fallback folder may be another run's that writes
        // there now: its lock is asked first, so that such a run is named as
        // the one writing the file, not taken for an earlier one.
        if (!Opened && CommitFile.empty()) {
            const std::string target = OpenTarget();
            OpenError.clear();
            path = CommitFileName(target);
            if (target != FileName && !TakeFallback(target))
                throw std::runtime_error("neither the bad file " + SourceFileName + " nor " + target +
                                         " can be created (" + OpenError + "), so the rows refused can be kept "
                                         "nowhere");
            path = CommitFileName(FileName);
            if (Present(path))
                throw std::runtime_error("it holds rows an earlier run refused that this run did not settle, and is "
                                         "not written over");
        }
        // The bad-rows file exists before the commit, its header on disk:
        // its size tells the next run which rows reached it.
        Open();
        if (!Opened) {
            // Neither beside the source nor in the fallback folder: the rows
            // held can be kept nowhere a resumed run finds them, so the unit
            // they were refused in must not be committed.
            path = CommitFileName(FileName);
            const std::string why = !OpenError.empty() ? OpenError : Failure;
            throw std::runtime_error((FileName != SourceFileName ? "neither the bad file " + SourceFileName + " nor " +
                                                                       FileName
                                                                 : "the bad file " + SourceFileName) +
                                     " can be created" + (why.empty() ? std::string() : " (" + why + ")") +
                                     ", so the rows refused can be kept nowhere");
        }
        path = CommitFileName(FileName);
        temp = CommitTempName(FileName);
        if (RecordSize < 0) {
            RecordSize = FileSize(FileName);
            RecordCreated = !HasRows;
            Recorded.clear();
        }
        std::error_code ec;
        // A file there that this item did not write is an earlier run's
        // record that this run did not settle (it does not check out, or it
        // is another workbook's of this name): never written over.
        if (CommitFile.empty() && Present(path))
            throw std::runtime_error("it holds rows an earlier run refused that this run did not settle, and is not "
                                     "written over");
        fs::remove(temp, ec);
        // In row order, as they reach the bad-rows file: those written since
        // the record began, then those held.
        std::stable_sort(Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(HeldCount),
                         [](const THeldRow& a, const THeldRow& b) { return a.RowNo < b.RowNo; });
        std::vector<const THeldRow*> rows;
        rows.reserve(Recorded.size() + HeldCount);
        for (const THeldRow& r : Recorded)
            rows.push_back(&r);
        for (size_t i = 0; i < HeldCount; ++i)
            rows.push_back(&Held[i]);
        std::string numbers;
        for (size_t i = 0; i < rows.size(); ++i)
            numbers += (i ? "," : "") + std::to_string(rows[i]->RowNo + rowOffset);
        CommitWriter->SetFileName(temp);
        CommitWriter->SetWriteHeader(false);
        CommitWriter->BeforeWork();
        // The header line and the rows are made first (held, not written):
        // the first line ends with the checksum of the whole file.
        CommitWriter->SetHolding(true);
        const bool header = Writer->GetWriteHeader();
        if (header)
            CommitWriter->WriteHeaderLine();
        for (const THeldRow* r : rows) {
            CommitWriter->NewRecord();
            for (int c = 0; c < ColumnCount; ++c)
                CommitWriter->SetValue(c, static_cast<size_t>(c) < r->Values.size()
                                              ? r->Values[static_cast<size_t>(c)]
                                              : std::string());
            CommitWriter->Write();
        }
        const std::string body = CommitWriter->TakeHeld();
        // The workbook by path and identity: a run of it under another name
        // (or a folder run once it is gone) still finds the rows' file.
        const std::string first = std::string(kCommitFileTag) + "\t" + std::to_string(RecordSize) + "\t" +
                                  (RecordCreated ? "1" : "0") + "\t" + numbers + "\t" + OneLine(sourceDesc) + "\t" +
                                  OneLine(SourcePath) + "\t" + IdText(FileIdOf(SourcePath)) + "\t" +
                                  (header ? "1" : "0") + "\t" + OneLine(SourcePathGiven);
        CommitWriter->WriteText(first + "\t" + CommitChecksum(first, body) + "\r\n");
        CommitWriter->WriteText(body);
        CommitWriter->AfterWork();
        CommitWriter->SetHolding(false);
        // Whole, under its name at once: a kill never leaves the record of
        // rows already in the bad-rows file cut short.
        fs::rename(temp, path, ec);
        if (ec)
            throw std::runtime_error(ec.message());
        CommitFile = path;
        HeldUnrecorded = false;
        for (size_t i = 0; i < HeldCount; ++i)
            Held[i].InCommitFile = true;
        return true;
    } catch (const std::exception& e) {
        CommitWriter->CloseQuietly();
        CommitWriter->SetHolding(false);
        std::error_code ec;
        if (!temp.empty())
            fs::remove(temp, ec);
        CommitFailure = "Can not write the commit file " + path + ": " + e.what();
        TLog::GetGlobalLogger()->Error(CommitFailure);
        return false;
    }
}

void TBadFileCreator::EndRecord()
{
    CommitFile.clear();
    RecordSize = -1;
    Recorded.clear();
    HeldUnrecorded = HeldCount > 0;
}

void TBadFileCreator::LineWritten()
{
    // Rows still held that the file lists may be those of a unit being
    // committed: their record stays. Rows held since are recorded anew.
    if (CommitFile.empty() || KeepCommitFile)
        return;
    for (size_t i = 0; i < HeldCount; ++i)
        if (Held[i].InCommitFile)
            return;
    std::error_code ec;
    fs::remove(CommitFile, ec);
    EndRecord();
}

std::vector<std::string> TBadFileCreator::KeptCommitFiles;

void TBadFileCreator::DropCommitFile()
{
    // It holds refused rows the bad-rows file could not take: the run
    // resumed after them adds them to it.
    if (CommitFile.empty() || CommitFileKeptForResume)
        return;
    if (KeepCommitFile)
        KeptCommitFiles.push_back(CommitFile);
    else {
        std::error_code ec;
        fs::remove(CommitFile, ec);
    }
    EndRecord();
}

void TBadFileCreator::DropKeptCommitFiles(bool drop)
{
    for (const std::string& path : KeptCommitFiles) {
        std::error_code ec;
        if (drop)
            fs::remove(path, ec);
    }
    KeptCommitFiles.clear();
}

std::vector<std::string> TBadFileCreator::FallbackCommitCandidates() const
{
    // The fallback's commit file of this workbook's name, and those of its
    // variants that exist (a run that took a variant was killed there):
    // only a variant written for this very workbook is its.
    const std::string name = FallbackFolder() + "/" + fs::path(SourceFileName).filename().string();
    std::vector<std::string> out{CommitFileName(name)};
    for (int n = 2; n <= kFallbackVariants; ++n) {
        const std::string commit = CommitFileName(FallbackVariant(name, n));
        std::error_code ec;
        if (!fs::is_regular_file(commit, ec))
            continue;
        TCommitFile cf;
        if (cf.Read(commit, -1) && cf.Problem.empty() && cf.Identified && !SourcePath.empty() &&
            cf.Workbook == SourcePath && cf.WorkbookId == IdText(FileIdOf(SourcePath)))
            out.push_back(commit);
    }
    return out;
}

bool TBadFileCreator::UnsettledCommitRow(int64_t firstRowNo, const std::string& sourceDesc, std::string& path,
                                         int64_t& rowNo)
{
    if (SourceFileName.empty())
        return false;
    auto listsRowFrom = [&](const TCommitFile& cf, const std::string& p) {
        for (int64_t r : cf.RowNos)
            if (r >= firstRowNo) {
                path = p;
                rowNo = r;
                return true;
            }
        return false;
    };
    std::vector<std::string> candidates{CommitFileName(SourceFileName)};
    for (const std::string& p : FallbackCommitCandidates())
        candidates.push_back(p);
    for (const std::string& p : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(p, ec))
            continue;
        TCommitFile cf;
        if (!cf.Read(p, ColumnCount) || !cf.Problem.empty() || cf.Desc != OneLine(sourceDesc) ||
            Owner(cf, sourceDesc) != TOwner::This)
            continue;
        return listsRowFrom(cf, p);
    }
    // The workbook renamed since: its commit file bears the old name.
    if (SourcePath.empty())
        return false;
    const std::string id = IdText(FileIdOf(SourcePath));
    const std::string folder = fs::path(SourcePath).parent_path().string();
    if (id.empty())
        return false;
    for (const std::string& p : CommitFilesOf(folder.empty() ? "." : folder)) {
        TCommitFile cf;
        if (!cf.Read(p, ColumnCount) || !cf.Problem.empty() || !cf.Identified || cf.WorkbookId != id ||
            cf.Workbook == SourcePath ||
            DescTail(cf.Desc, cf.WorkbookGiven) != DescTail(OneLine(sourceDesc), OneLine(SourcePathGiven)))
            continue;
        return listsRowFrom(cf, p);
    }
    return false;
}

TBadFileCreator::TOwner TBadFileCreator::Owner(const TCommitFile& cf, const std::string& sourceDesc) const
{
    if (!cf.Problem.empty() || !cf.Identified || SourcePath.empty())
        return cf.Desc == OneLine(sourceDesc) ? TOwner::This : TOwner::OtherSheet;
    if (DescTail(cf.Desc, cf.WorkbookGiven) != DescTail(OneLine(sourceDesc), OneLine(SourcePathGiven)))
        return TOwner::OtherSheet;
    const std::string id = IdText(FileIdOf(SourcePath));
    if (cf.WorkbookId == id)
        return cf.Workbook == SourcePath ? TOwner::This : TOwner::Renamed;
    // Another file of the folder is the workbook it was written for (this
    // one was renamed, and a new file took its name): that file's run
    // settles it, found by its identity.
    if (IdInFolder(fs::path(cf.Workbook).parent_path().string(), cf.WorkbookId) &&
        fs::path(cf.Workbook).parent_path() == fs::path(SourcePath).parent_path())
        return TOwner::OtherWorkbook;
    // The same name, another file: the workbook saved anew where it was,
    // or a copy of the folder (or of the run's files) elsewhere.
    return cf.Workbook == SourcePath ? TOwner::This : TOwner::Elsewhere;
}

std::vector<std::string> TBadFileCreator::SettleCommitFile(int64_t firstRowNo, const std::string& sourceDesc)
{
    std::vector<std::string> warnings;
    if (SourceFileName.empty())
        return warnings;
    const std::string fallback = FallbackFolder();
    const std::string header = Writer->GetWriteHeader() ? Writer->HeaderLine() : std::string();
    bool found = false;
    std::vector<std::string> candidates{CommitFileName(SourceFileName)};
    for (const std::string& p : FallbackCommitCandidates())
        candidates.push_back(p);
    for (const std::string& path : candidates) {
        std::error_code ec;
        // A copy a kill cut short never replaced the file: it is nothing.
        if (fs::is_regular_file(path + ".new", ec))
            fs::remove(path + ".new", ec);
        TCommitFile cf;
        if (found || !fs::is_regular_file(path, ec))
            continue;
        // The name is this workbook's commit file: a file there that does not
        // read as one (emptied, or saved by an editor in another encoding or
        // with a byte-order mark) may still hold its refused rows, and is
        // said so rather than passed over.
        if (!cf.Read(path, ColumnCount))
            cf.Problem = "it does not begin with its line \"" + std::string(kCommitFileTag) +
                         "\": it was emptied, or saved in another encoding";
        const TOwner owner = cf.Problem.empty() ? Owner(cf, sourceDesc) : TOwner::This;
        // Another sheet's, settled by its own item; another workbook's of
        // this folder (this one took its name), or this workbook's under
        // the name it had, settled by identity.
        if (owner == TOwner::OtherSheet || owner == TOwner::OtherWorkbook || owner == TOwner::Renamed)
            continue;
        if (owner == TOwner::Elsewhere) {
            // In the fallback folder: a workbook of this name elsewhere.
            if (path != CommitFileName(SourceFileName))
                continue;
            // Beside the workbook, written for another file of its name:
            // the folder was copied here, or the run's files moved. What
            // that run left in its table is not known here, so the record
            // is neither settled nor written over: the user sees to it.
            throw std::runtime_error(
                "The commit file " + path + " beside " + SourcePathGiven + " was written by a run of " +
                cf.Workbook + ", another file (the folder was copied here, or the file moved here from there): "
                "that run ended while it committed a unit of rows, and the " + std::to_string(cf.RowNos.size()) +
                " rows it refused are listed there. Whether the table holds that unit is not known here, so " +
                SourcePathGiven + " is not imported and the file is left as it is. See to it where that run was "
                "(put it back beside " + cf.Workbook + " and resume that workbook as its log says), or, when the "
                "table holds that unit's rows once and the rows it lists are in a bad-rows file once, remove it; "
                "then run again.");
        }
        // Its header line is the workbook's: the one it would put at the
        // start of the bad-rows file.
        if (cf.Problem.empty() && cf.Identified && (cf.HasHeader ? cf.Header : std::string()) != header)
            cf.Problem = "its header line is not the workbook's";
        found = true;
        if (Settle(cf, firstRowNo, warnings, std::string(), header) && cf.BadFile == FileName)
            ContinueFile = cf.BadFile;
    }
    if (found || SourcePath.empty())
        return warnings;
    // The workbook was renamed since the run that was killed: its commit file
    // still bears the old name.
    const std::string id = IdText(FileIdOf(SourcePath));
    if (id.empty())
        return warnings;
    for (const std::string& folder : {fs::path(SourcePath).parent_path().string(), fallback})
        for (const std::string& path : CommitFilesOf(folder.empty() ? "." : folder)) {
            TCommitFile cf;
            if (!cf.Read(path, ColumnCount) || !cf.Problem.empty() || !cf.Identified || cf.WorkbookId != id ||
                cf.Workbook == SourcePath ||
                DescTail(cf.Desc, cf.WorkbookGiven) != DescTail(OneLine(sourceDesc), OneLine(SourcePathGiven)))
                continue;
            // Moved with its files (the same name in its new folder): the
            // run goes on with the bad-rows file those rows joined.
            if (Settle(cf, firstRowNo, warnings, "the workbook was " + cf.Workbook + " then", header) &&
                cf.BadFile == FileName)
                ContinueFile = cf.BadFile;
            return warnings;
        }
    return warnings;
}

const std::vector<std::string>& TBadFileCreator::CommitFilesOf(const std::string& folder)
{
    // A folder is listed once for the items of a run: the files a killed run
    // left are there from its start, and a folder run's items share folders.
    auto found = CommitFilesSeen.find(folder);
    if (found == CommitFilesSeen.end())
        found = CommitFilesSeen.emplace(folder, CommitFilesIn(folder, false)).first;
    return found->second;
}

std::vector<std::string> TBadFileCreator::SettleLeftCommitFiles(
    const std::vector<std::string>& folders, bool recursive, const std::function<bool(const std::string&)>& wouldRead,
    const std::vector<std::string>& items)
{
    std::set<std::string> itemIds;
    for (const std::string& item : items)
        itemIds.insert(IdText(FileIdOf(item)));
    std::vector<std::string> warnings;
    std::set<std::string> seen;
    std::vector<std::string> paths;
    for (const std::string& folder : folders)
        for (const std::string& p : CommitFilesIn(folder, recursive))
            paths.push_back(p);
    // The fallback folder's, of workbooks of these folders.
    for (const std::string& p : CommitFilesIn(FallbackFolder(), false))
        paths.push_back(p);
    for (const std::string& path : paths) {
        if (!seen.insert(path).second)
            continue;
        TCommitFile cf;
        if (!cf.Read(path, -1) || !cf.Identified)
            continue; // without its workbook's name: settled by a run of that workbook
        bool ours = false;
        for (const std::string& folder : folders) {
            std::error_code ec;
            fs::path base = fs::absolute(folder, ec).lexically_normal();
            if (base.filename().empty())
                base = base.parent_path();
            const fs::path rel = fs::path(cf.Workbook).lexically_relative(base);
            if (!rel.empty() && *rel.begin() != ".." && (recursive || !rel.has_parent_path()))
                ours = true;
        }
        std::error_code ec;
        if (!ours || !wouldRead(fs::path(cf.Workbook).filename().string()) || fs::exists(cf.Workbook, ec))
            continue; // its workbook's own run settles it
        // Renamed to a name this run reads: that item settles it.
        if (!cf.WorkbookId.empty() && itemIds.count(cf.WorkbookId))
            continue;
        // No run will read the workbook's rows again here: every row the
        // unit refused belongs in its bad-rows file.
        Settle(cf, INT64_MAX, warnings, "the workbook " + cf.Workbook + " is no longer there (moved or renamed)",
               std::string());
    }
    return warnings;
}

bool TBadFileCreator::Settle(const TCommitFile& cf, int64_t firstRowNo, std::vector<std::string>& warnings,
                             const std::string& whyGiven, const std::string& headerOfReader)
{
    std::error_code ec;
    const std::string intro = "The run before this one ended while the database committed a unit; " + cf.Path;
    // A file an earlier version wrote carries no checksum: what it holds is
    // taken as it stands, as that version did, and the log says so.
    const std::string why = cf.Checked || !cf.Problem.empty() ? whyGiven
                            : whyGiven + (whyGiven.empty() ? "" : "; ") +
                                  "it carries no checksum, as an earlier version wrote it: its rows are taken as they stand";
    auto untrusted = [&](const std::string& problem) {
        warnings.push_back(intro + " does not check out (" + problem + "): it is left as it is and none of its rows "
                           "is added to " + cf.BadFile + "; see that the rows it holds are in a bad-rows file once, "
                           "then remove it");
        return false;
    };
    if (!cf.Problem.empty())
        return untrusted(cf.Problem);
    const bool allAgain = std::all_of(cf.RowNos.begin(), cf.RowNos.end(), [&](int64_t n) { return n >= firstRowNo; });
    if (cf.Cut) {
        // Killed while it was written: the commit was never asked for.
        if (!allAgain)
            return untrusted("it ends inside a line");
        LogRunNote(LOG_INFO, "The run before this one ended while it wrote " + cf.Path +
                                 ", before the commit: this run reads its rows again");
        fs::remove(cf.Path, ec);
        return false;
    }
    // The rows are in row order, as they reach the bad-rows file: those
    // before the first row this run reads come first.
    std::vector<size_t> join;
    for (size_t i = 0; i < cf.Rows.size(); ++i)
        if (cf.RowNos[i] < firstRowNo)
            join.push_back(i);
    if (!join.empty() && join.back() + 1 != join.size())
        return untrusted("its row numbers are not in order");
    const size_t again = cf.Rows.size() - join.size();
    // The file's first bytes: its mark and, when the workbook has one, its header.
    const std::string header = cf.Identified ? cf.Header : headerOfReader;
    const std::string start = std::string(kBom) + header;
    std::string bad;
    const bool exists = fs::is_regular_file(fs::symlink_status(cf.BadFile, ec));
    if (exists && !ReadWhole(cf.BadFile, bad))
        return untrusted("its bad-rows file " + cf.BadFile + " can not be read");
    // A file that holds no row yet (nothing, a part of its start, or the empty
    // line a new file begins with) is written from its start.
    const bool fresh = (bad.size() <= start.size() && start.compare(0, bad.size(), bad) == 0) || bad == "\r\n";
    // Rows that reached the bad-rows file before the kill are not written
    // again; those this run reads again are taken out of it (the run was
    // ended before the line that resumes after them).
    size_t there = 0;
    size_t keepTo = bad.size(); // the bytes the file keeps of what it holds
    if (!fresh) {
        size_t at = static_cast<size_t>(std::max<int64_t>(cf.SizeThen, 0));
        if (bad.compare(0, start.size(), start) == 0)
            at = std::max(at, start.size());
        if (at > bad.size())
            return untrusted(cf.BadFile + " is shorter than it was before the commit");
        while (at < bad.size() && there < cf.Rows.size()) {
            if (there == join.size())
                keepTo = at;
            const std::string& row = cf.Rows[there];
            if (bad.compare(at, row.size(), row) != 0)
                break;
            at += row.size();
            ++there;
        }
        if (at < bad.size())
            return untrusted(cf.BadFile + " holds other rows after the ones this unit wrote there");
    }
    // Rows written there that this run reads again.
    const size_t taken = there > join.size() ? there - join.size() : 0;
    there = std::min(there, join.size());
    if (taken > 0) {
        const int64_t size = static_cast<int64_t>(keepTo);
        std::string cut;
        const int fd = OpenOutputFile(cf.BadFile, O_WRONLY, 0, cut);
        if (fd >= 0 && ::ftruncate(fd, size) != 0)
            cut = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        if (!cut.empty()) {
            warnings.push_back(intro + ": " + std::to_string(taken) + " rows it holds that this run reads again " +
                               "can not be taken out of " + cf.BadFile + " (" + cut +
                               "), so both are left as they are");
            return false;
        }
        bad.resize(keepTo);
    }
    std::string note = intro + " holds " + std::to_string(cf.Rows.size()) + " rows it refused" +
                       (why.empty() ? std::string() : " (" + why + ")");
    if (join.size() > there || (fresh && !join.empty())) {
        std::string text = fresh ? start : std::string();
        for (size_t k = there; k < join.size(); ++k)
            text += cf.Rows[join[k]];
        // Written whole or not at all: a full disk leaves the file as it was.
        std::string failure;
        const int64_t before = fresh ? 0 : static_cast<int64_t>(bad.size());
        std::FILE* f = OpenOutputStream(cf.BadFile, exists ? O_RDWR : O_RDWR | O_CREAT | O_EXCL, 0666, "r+b", failure);
        const bool made = f != nullptr;
        if (f) {
            if (fresh && ::ftruncate(fileno(f), 0) != 0)
                failure = std::strerror(errno);
            if (failure.empty() && (std::fseek(f, before, SEEK_SET) != 0 ||
                                    std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
                                    std::fflush(f) != 0 || ::fsync(fileno(f)) != 0))
                failure = std::strerror(errno);
            if (!failure.empty()) {
                // Back to what it held: the rows stay in the commit file alone.
                bool restored = ::ftruncate(fileno(f), before) == 0;
                if (fresh && restored && !bad.empty())
                    restored = ::pwrite(fileno(f), bad.data(), bad.size(), 0) == static_cast<ssize_t>(bad.size());
                if (!restored)
                    failure += "; it could not be cut back to what it held";
            }
            if (std::fclose(f) != 0 && failure.empty())
                failure = std::strerror(errno);
        }
        if (!exists && made && !failure.empty())
            fs::remove(cf.BadFile, ec);
        if (!failure.empty()) {
            warnings.push_back(note + ": they could not be added to " + cf.BadFile + " (" + failure +
                               "), so both are left as they are; run again once there is room");
            return false;
        }
    }
    if (!join.empty()) {
        note += "; the " + std::to_string(join.size()) + (firstRowNo == INT64_MAX ? "" : " before the first row this run reads") +
                " were in the unit the database committed: they are in " + cf.BadFile +
                (there > 0 ? " (" + std::to_string(there) + " of them were there already)" : std::string(" now"));
    }
    if (again > 0)
        note += "; this run reads the other " + std::to_string(again) + " again";
    if (taken > 0)
        note += " (" + std::to_string(taken) + " of them had reached " + cf.BadFile +
                " before the run ended: they are taken out of it)";
    LogRunNote(LOG_INFO, note);
    // A bad-rows file made only for those rows holds no row of its own.
    const bool startOnly = bad.size() <= start.size() && start.compare(0, bad.size(), bad) == 0;
    if (join.empty() && cf.CreatedForIt && (fresh || startOnly) && exists)
        fs::remove(cf.BadFile, ec);
    fs::remove(cf.Path, ec);
    // The rows of that unit and of this run are one workbook's rows: a run
    // goes on with that file, never keeps it as an earlier run's.
    return !join.empty();
}

bool TBadFileCreator::KeptForResume(const THeldRow& row) const
{
    return !Failure.empty() && !CommitFile.empty() && row.InCommitFile;
}

int64_t TBadFileCreator::FirstHeldRowNo() const
{
    int64_t first = INT64_MAX;
    for (size_t i = 0; i < HeldCount; ++i)
        if (!KeptForResume(Held[i]))
            first = std::min(first, Held[i].RowNo);
    return first;
}

int64_t TBadFileCreator::GetKeptRows() const
{
    int64_t n = 0;
    for (size_t i = 0; i < HeldCount; ++i)
        n += KeptForResume(Held[i]) ? 1 : 0;
    return n;
}

int64_t TBadFileCreator::GetLostRows() const
{
    if (Failure.empty())
        return LostRows;
    return LostRows + static_cast<int64_t>(HeldCount) - GetKeptRows();
}

std::string TBadFileCreator::FailureText() const
{
    const int64_t lost = GetLostRows();
    const int64_t kept = GetKeptRows();
    std::string text = lost > 0 || kept == 0 ? std::to_string(lost) + " rejected rows are in no bad file: " + Failure
                                             : Failure;
    if (kept > 0)
        text += "; the run ends here, and the " + std::to_string(kept) +
                " rows it refused before the first row not committed are kept in " + CommitFile +
                ", which the run resumed from the log's last line adds to the bad file";
    return text;
}

int64_t TBadFileCreator::DropHeld()
{
    // Rows kept in the commit file for the resumed run are no rows it meets again.
    const int64_t kept = GetKeptRows();
    if (kept > 0)
        CommitFileKeptForResume = true;
    const int64_t n = static_cast<int64_t>(HeldCount) - kept;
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
