// The row reader the spreadsheet source creates: it holds both backends,
// picks one per workbook and falls back to the other when it fails.
#pragma once

#include <memory>

#include "sheet/model/UExcelReader.h"

class TAdoExcelObject;
class TNativeExcelObject;

class TAdaptiveExcelReader : public TExcelReader {
    SL2_CLASS(TAdaptiveExcelReader)
    TAdaptiveExcelReader();
    ~TAdaptiveExcelReader() override;

    // True for the provider: only with an "ExcelPath" whose version can be
    // read, and on a 32-bit system or with Excel's bitness equal to ours.
    static bool ChooseExcelBackend();
    // When both backends fail the error carries both texts, the native first.
    void LoadFile(const std::string& fileName) override;

    TAdoExcelObject& GetAdo() { return *FAdo; }
    TNativeExcelObject& GetNative() { return *FNative; }

private:
    std::unique_ptr<TAdoExcelObject> FAdo;
    std::unique_ptr<TNativeExcelObject> FNative;
};

// Makes the spreadsheet source's classes creatable by name; called once at start-up.
void RegisterExcelReaderClasses();
