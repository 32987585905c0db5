#include "engine/UTaskSession.h"

#include "core/ULog.h"
#include "platform/UAtomicFile.h"
#include "platform/UOutputFile.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {
// The recently-used list is a convenience: a settings store that cannot be
// written must not fail the save or load of the session itself. The list keeps
// the full path: a name relative to the folder of one command-line run means
// nothing to the start dialog later.
void AddToMru(TMruList& mru, const std::string& fileName) {
    try {
        std::error_code ec;
        std::filesystem::path full = std::filesystem::absolute(fileName, ec);
        mru.AddString(ec ? fileName : full.lexically_normal().string());
    } catch (const std::exception& e) {
        // In the run's log too: a settings lock a stopped process holds costs
        // the run a wait, which the log says.
        LogRunNote(LOG_WARN, "Can not update the recently-used list " + mru.GetKey() + ":\n" + e.what());
    }
}
// True when the file holds more than blank lines. The save dialog makes a new
// session file by writing one empty line into it (to learn that it can be
// written); a copy of that is no earlier session to keep.
bool HoldsText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    char c = 0;
    while (in.get(c))
        if (!std::isspace(static_cast<unsigned char>(c))) return true;
    return false;
}
} // namespace

TTaskSession::TTaskSession() = default;
TTaskSession::~TTaskSession() = default;

void TTaskSession::SaveToFile(const std::string& fileName) {
    FFileName = fileName;
    std::error_code ec;
    // The copies are written only as regular files of their own, never
    // through a link at their names; they keep the session's permissions (it
    // may hold a stored password).
    const bool exists = std::filesystem::exists(fileName, ec);
    struct stat st {};
    const mode_t mode = exists && ::stat(fileName.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0666;
    if (exists && HoldsText(fileName)) {
        try {
            // Made anew with the session's mode, not written into a copy
            // already there, which keeps its own mode (and may be another
            // account's file): a session that holds a password would reach it.
            WriteFileAtomicWithMode(fileName + ".bak", ReadWholeFile(fileName), mode);
        } catch (const std::exception&) {
            // A copy that cannot be kept does not stop the save.
        }
    }
    FMru.SetActive(true);
    AddToMru(FMru, fileName);
    // The parts write key by key; they write into a copy that replaces the file
    // only when every part succeeded, so a failed save never leaves half a session.
    std::string temp = fileName + ".saving";
    try {
        std::filesystem::remove(temp);
        if (exists)
            WriteOutputFile(temp, ReadWholeFile(fileName), mode, true);
        SaveModels(temp);
        std::filesystem::rename(temp, fileName);
    } catch (const std::exception& e) {
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("Can not save session file " + fileName + ":\n" + e.what());
    }
}

void TTaskSession::LoadFromFile(const std::string& fileName) {
    FFileName = fileName;
    AddToMru(FMru, fileName);
}

void TTaskSession::ApplyFileSetting(const TSessionFileSetting& setting) {
    FMru.SetKey(setting.MruSubKey.empty() ? std::string() : "Software\\Tarnwick\\Sheetlane2\\" + setting.MruSubKey);
    FFileFilter = setting.FileFilter;
    FDefaultExt = setting.DefaultExt;
    FSectionName = setting.Section;
}

bool TTaskSession::IsModified() const {
    if (FFileName.empty()) return true;
    auto fresh = CreateSameKind();
    // Checking for changes must not reorder the user's recent files.
    fresh->GetMruList().SetActive(false);
    fresh->LoadFromFile(FFileName);
    return !fresh->Equals(*this);
}

std::string TTaskSession::GetCaption() const { return FFileName.empty() ? GetDescription() : FFileName; }
