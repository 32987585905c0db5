/*
 * Holds the options for unloading blobs, copies, compares and stores them, and derives each row's
 * file path from them. The base class handles its own options first in each operation. Rows are
 * spread over numbered folders, and EnsureBlobFolder creates the one that GetBlobFilePath names.
 */
#include "db/UBlobUnloadOptions.h"

#include <cstdio>

#include "core/UFileUtil.h"
#include "core/UMyIniFile.h"

void TBlobUnloadOptions::Assign(const TLobConvertOptions& other) {
    TLobConvertOptions::Assign(other);
    // Another kind of options passes on only its base part; the three fields here then keep their
    // values.
    if (auto* o = dynamic_cast<const TBlobUnloadOptions*>(&other)) {
        ToSeparateFile = o->ToSeparateFile;
        FolderRoot = o->FolderRoot;
        FolderFileCount = o->FolderFileCount;
    }
}

void TBlobUnloadOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TLobConvertOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteBool(section, "ToSeparateFile", ToSeparateFile);
    ini.WriteString(section, "FolderRoot", FolderRoot);
    ini.WriteInteger(section, "FolderFileCount", FolderFileCount);
    ini.UpdateFile();
}

void TBlobUnloadOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TLobConvertOptions::LoadFromFile(fileName, section);
    TMyIniFile ini(fileName);
    ToSeparateFile = ini.ReadBool(section, "ToSeparateFile", false);
    FolderRoot = ini.ReadString(section, "FolderRoot", "");
    // A missing entry gives 1000 files per folder.
    FolderFileCount = ini.ReadInteger(section, "FolderFileCount", 1000);
}

// Options of another type are never equal; the null test must come first, as the later comparisons
// use the pointer.
bool TBlobUnloadOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TBlobUnloadOptions*>(&other);
    return o && TLobConvertOptions::Equals(other) && o->ToSeparateFile == ToSeparateFile &&
           o->FolderRoot == FolderRoot && o->FolderFileCount == FolderFileCount;
}

namespace {
std::string Eight(int64_t n) {
    char buf[32];
    // Pads with zeros to eight digits; longer numbers are kept whole.
    std::snprintf(buf, sizeof buf, "%.8lld", static_cast<long long>(n));
    return buf;
}
}  // namespace

std::string TBlobUnloadOptions::GetBlobFilePath(int64_t row) const {
    // A count below 1 would divide by zero: one folder then holds everything.
    const int64_t perFolder = FolderFileCount > 0 ? FolderFileCount : INT32_MAX;
    // With 1000 files per folder, row 2500 gives "00000002/00002500" below the root.
    return FolderRoot + "/" + Eight(row / perFolder) + "/" + Eight(row);
}

void TBlobUnloadOptions::EnsureBlobFolder(int64_t row) const {
    // Must match the division in GetBlobFilePath, or the file's folder would not be the one
    // created.
    const int64_t perFolder = FolderFileCount > 0 ? FolderFileCount : INT32_MAX;
    CreateDirectoryChain(FolderRoot + "/" + Eight(row / perFolder));
}
