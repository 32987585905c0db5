/*
 * Loads a workbook through an ADO or a native backend and turns to the other when the first fails.
 * Both backends belong to the reader; Summary merely points at the current one and is set before
 * each call of the base LoadFile.
 */
#include "sheet/model/UAdaptiveExcelReader.h"

#include <stdexcept>

#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "sheet/model/UAdoExcelObject.h"
#include "sheet/model/UNativeExcelObject.h"

TAdaptiveExcelReader::TAdaptiveExcelReader()
    : FAdo(std::make_unique<TAdoExcelObject>()), FNative(std::make_unique<TNativeExcelObject>())
{
    Summary = FAdo.get();
}

// The backends are destroyed before the base destructor runs, so Summary must not still point at
// one.
TAdaptiveExcelReader::~TAdaptiveExcelReader() { Summary = nullptr; }

bool TAdaptiveExcelReader::ChooseExcelBackend()
{
    const std::string os = GetOSBitness(), app = GetAppBitness(), excel = GetExcelBitness(), version = GetExcelVersion();
    TLog::GetLogger("Global")->Debug("OSArch: " + os + ", AppArch: " + app + ", ExcelArch: " + excel + ", ExcelVersion: " + version + ". ");
    if (version.empty())
        return false;
    // A provider is loaded into the process, so its bitness must match: a 64-bit process beside
    // 32-bit Excel gets false, hence the native backend.
    return os == "x86" || app == excel;
}

void TAdaptiveExcelReader::LoadFile(const std::string& fileName)
{
    TLogger* log = TLog::GetLogger("Global");
    const bool ado = ChooseExcelBackend();
    Summary = ado ? static_cast<TExcelObject*>(FAdo.get()) : static_cast<TExcelObject*>(FNative.get());
    log->Debug(ado ? "Use AdoExcelObject" : "Use NativeExcelObject");
    std::string first;
    try {
        TExcelReader::LoadFile(fileName);
        return;
    } catch (const std::exception& e) {
        first = e.what();
        log->Debug(first);
    }
    // Native is retried unconditionally, ADO only when a provider is available for the file.
    if (ado) {
        log->Debug("AdoExcelObject failed, try NativeExcelObject.");
        Summary = FNative.get();
    } else if (IsExcelProviderAvailable(fileName)) {
        log->Debug("NativeExcelObject failed, try AdoExcelObject.");
        Summary = FAdo.get();
    } else {
        // No Office driver here: its "can't open lib" would only bury the cause.
        log->Debug("NativeExcelObject failed; no Office data provider driver is registered.");
        throw std::runtime_error(first);
    }
    try {
        TExcelReader::LoadFile(fileName);
    } catch (const std::exception& e) {
        // The native reader's text says most about a bad file: it goes first.
        const std::string second = e.what();
        // Summary ends on the native backend whichever order was tried. With ado true, the native
        // text is in second, otherwise in first.
        Summary = FNative.get();
        throw std::runtime_error(ado ? second + "\n" + first : first + "\n" + second);
    }
}
