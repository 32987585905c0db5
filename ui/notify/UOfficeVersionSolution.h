// Fix hints for known Office data-provider problems in an error message: the
// database engine download for ".accdb" files, or the other bitness of the
// program. Both mend an install of the Office provider backend (the database
// engine in one of two bitnesses, beside a build of each bitness); where that
// backend does not exist, as on this platform, neither is offered. The
// environment values are injected (the real ones by default).
#pragma once

#include <functional>
#include <string>

struct TOfficeInfo {
    std::string OSBitness;     // "x64" or "x86"
    std::string AppBitness;    // this program's
    std::string AccessBitness; // "x86" when unknown
    std::string AccessVersion; // "v%d.%d.%d build %d", empty when no Access path is stored
    std::string ExcelBitness;
    std::string ExcelVersion;
    // The Office provider backend and its bitness builds exist here, so that
    // its fixes can be true.
    bool OfficeBackend = false;

    // The values of this machine (core/USystemUtil).
    static TOfficeInfo Current();
};

class TOfficeVersionSolution {
public:
    explicit TOfficeVersionSolution(TOfficeInfo info) : FInfo(std::move(info)) {}

    // True when a solution was found; its text and keyword are then set.
    bool Analyze(const std::string& message);
    const std::string& SolutionText() const { return FSolutionText; }
    const std::string& SolutionKeyword() const { return FSolutionKeyword; }

    // Where the report takes its values from; an empty source restores Current().
    static void SetInfoSource(std::function<TOfficeInfo()> source);
    static TOfficeInfo Info();

private:
    bool AccessIsOld() const;
    void SetEngine();
    void SetArchitecture();

    TOfficeInfo FInfo;
    std::string FMessage;
    std::string FSolutionText;
    std::string FSolutionKeyword;
};
