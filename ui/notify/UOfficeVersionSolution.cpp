#include "ui/notify/UOfficeVersionSolution.h"

#include "core/USystemUtil.h"

#include <cctype>

namespace {

std::function<TOfficeInfo()>& Source() {
    static std::function<TOfficeInfo()> source;
    return source;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

} // namespace

TOfficeInfo TOfficeInfo::Current() {
    // The report runs when something is broken already, perhaps the settings
    // store these values come from: an unreadable value keeps its default.
    auto read = [](std::string (*get)(), const char* fallback) {
        try {
            return get();
        } catch (const std::exception&) {
            return std::string(fallback);
        }
    };
    TOfficeInfo i;
    i.OSBitness = read(GetOSBitness, "x86");
    i.AppBitness = read(GetAppBitness, "x86");
    i.AccessBitness = read(GetAccessBitness, "x86");
    i.AccessVersion = read(GetAccessVersion, "");
    i.ExcelBitness = read(GetExcelBitness, "x86");
    i.ExcelVersion = read(GetExcelVersion, "");
    // One build of the program, and no Office database engine to install:
    // the workbook's own readers and the ODBC stand-in serve every file.
    i.OfficeBackend = false;
    return i;
}

void TOfficeVersionSolution::SetInfoSource(std::function<TOfficeInfo()> source) { Source() = std::move(source); }

TOfficeInfo TOfficeVersionSolution::Info() { return Source() ? Source()() : TOfficeInfo::Current(); }

bool TOfficeVersionSolution::AccessIsOld() const {
    // "v16.0.1 build 2" -> 16; an unknown version counts as old.
    const std::string& v = FInfo.AccessVersion;
    if (v.empty()) return true;
    size_t at = v.find('v');
    at = at == std::string::npos ? 0 : at + 1;
    int major = 0;
    bool digits = false;
    for (; at < v.size() && v[at] != '.'; ++at) {
        if (!std::isdigit(static_cast<unsigned char>(v[at]))) return true;
        major = major * 10 + (v[at] - '0');
        digits = true;
        if (major > 1000) break;
    }
    return !digits || major < 12;
}

void TOfficeVersionSolution::SetEngine() {
    FSolutionText = "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and install "
                    "Microsoft Access Database Engine.";
    FSolutionKeyword = "office_engine";
}

void TOfficeVersionSolution::SetArchitecture() {
    std::string text = "Please reinstall Sheetlane2 {ChangeToArch} version. ";
    text.replace(text.find("{ChangeToArch}"), 14, FInfo.AppBitness == "x64" ? "x86" : "x64");
    FSolutionText = text;
    FSolutionKeyword = "arch";
}

bool TOfficeVersionSolution::Analyze(const std::string& message) {
    FMessage = message;
    FSolutionText.clear();
    FSolutionKeyword.clear();
    if (!Contains(message, ".mdb") && !Contains(message, ".accdb") && !Contains(message, "Cannot create ODBC alias"))
        return false;
    // The fixes below all mend an install of the Office provider backend:
    // none is true where that backend does not exist.
    if (!FInfo.OfficeBackend) return false;
    const bool accdb = Contains(message, ".accdb");
    const bool old = AccessIsOld();
    if (FInfo.AppBitness == "x86") {
        if (!accdb) return false;
        if (FInfo.AccessBitness == "x64" || (FInfo.AccessBitness == "x86" && old)) {
            SetEngine();
            return true;
        }
        return false;
    }
    if (FInfo.AppBitness == "x64") {
        if (accdb) {
            if (old || FInfo.AccessBitness == "x86") {
                SetEngine();
                return true;
            }
            return false;
        }
        if (FInfo.AccessVersion.empty() || FInfo.AccessBitness == "x86") {
            SetArchitecture();
            return true;
        }
        return false;
    }
    return false;
}
