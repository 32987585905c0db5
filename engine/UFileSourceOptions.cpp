/*
 * Keeps the settings of a file source: path and URL go to and from an ini section, and a load may
 * fetch the file before any reader opens it. SetFileName derives the item name and caption from
 * the path, so the load goes through it instead of assigning FileName. ConfigDataReader later
 * copies the file-name column flags to the reader, and InitTableStruct fills the table structure
 * through registered hooks.
 */
#include "engine/UFileSourceOptions.h"

#include "core/UApp.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "engine/UConvertSession.h"
#include "engine/UFileDownloader.h"
#include "engine/UFileReader.h"
#include "engine/UMockProgressMonitor.h"

#include <filesystem>
#include <stdexcept>
#include <strings.h>

void TFileSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "SourceFile", FileName);
    ini.WriteString(section, "SourceUrl", Url);
}

void TFileSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::LoadFromFile(fileName, section);
    TMyIniFile ini(fileName);
    SetFileName(ini.ReadString(section, "SourceFile", ""));
    if (FileName.empty()) SetFileName(ini.ReadString(section, "DataFile", ""));
    Url = ini.ReadString(section, "SourceUrl", "");
    // Comes last because Download needs both Url and FileName. A load for keys only never
    // downloads, and a failed download leaves this method as an exception.
    if (!Url.empty() && !TKeysOnlyLoad::Active() && (!TApp::IsGuiRunning() || !FileExists(FileName))) Download();
}

void TFileSourceOptions::Download() {
    TLogger* log = TLog::GetLogger("cmdline");
    log->Info("Start download");
    log->Info("From " + Url);
    log->Info("To " + FileName);
    // The error text is kept until the end, so that "End download" is logged and the downloader is
    // destroyed before the exception is raised.
    std::string failure;
    {
        // Declared before the downloader, which is given its address: locals are destroyed in
        // reverse order, so the monitor outlives it.
        TMockProgressMonitor monitor;
        TFileDownloader downloader;
        downloader.SetMonitor(&monitor);
        try {
            downloader.Download(Url, FileName);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // Where the workbook came from, when a redirect led elsewhere.
        if (!downloader.FinalUrl.empty() && downloader.FinalUrl != Url)
            log->Info("Redirected to " + downloader.FinalUrl);
    }
    log->Info("End download");
    if (!failure.empty()) throw std::runtime_error("Download exception: " + failure);
}

bool TFileSourceOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TFileSourceOptions*>(&other);
    if (!o) return false;
    if (SetType != "SetType1To1") return TSourceOptions::Equals(other);
    // With a URL set, the local path isn't compared here: two parts fetching the same URL into
    // different files can still be equal. For other set types, path and URL are both left to the
    // base comparison.
    if (!Url.empty()) return Url == o->Url && TSourceOptions::Equals(other);
    return GetFileName() == o->GetFileName() && TSourceOptions::Equals(other);
}

std::string TFileSourceOptions::GetItemName() const {
    return std::filesystem::path(FileName).filename().string();
}

void TFileSourceOptions::SetParam(const std::string& key, const std::string& value) {
    if (strcasecmp(key.c_str(), "url") == 0) Url = value;
}

void TFileSourceOptions::GetParam(const std::string& key, std::string& result) const {
    // Keys match in any letter case. An unknown key leaves result as the caller passed it.
    if (strcasecmp(key.c_str(), "url") == 0) result = Url;
    else if (strcasecmp(key.c_str(), "datafile") == 0) result = FileName;
}

void TFileSourceOptions::SetFileName(const std::string& name) {
    FileName = name;
    // Only the last extension goes: "in/a.b.xlsx" gives "a.b".
    ItemName = std::filesystem::path(name).stem().string();
    Caption = ItemName;
}

void TFileSourceOptions::ConfigDataReader() {
    // An empty Reader, or one that isn't a file reader, gives null here and is left alone.
    if (auto* reader = dynamic_cast<TFileReader*>(Reader.get())) {
        reader->FileNameColumn = FileNameColumn;
        reader->FileNameWithoutExt = FileNameWithoutExt;
    }
}

void TFileSourceOptions::InitTableStruct() {
    // Has to come first, since the field names below are taken from the selected columns.
    SelectAll();
    if (!TableStruct) CreateTableStruct();
    if (!TableStruct) return;
    const TSourceTableStructHooks& hooks = TableStructHooks();
    // Either hook may be unregistered, so each is tested; the names are set before the sample is
    // read for types.
    if (hooks.SetFieldNames) hooks.SetFieldNames(*TableStruct, GetSelectedOriginColumnNames());
    if (hooks.ReadSampleForFieldTypes) hooks.ReadSampleForFieldTypes(*TableStruct, SampleRows);
}
