// The workbook component: reads a workbook file through the reader that its
// content calls for and exposes the sheets through the access layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSNames5.h"
#include "sheet/model/XLSSheetData5.h"
#include "sheet/model/XLSUtils5.h"


class TGrivet5 : public TXLSWorkbook {
    SL2_CLASS(TGrivet5)
    explicit TGrivet5(TComponent* owner = nullptr);
    ~TGrivet5() override;

    static constexpr const char* ComponentVersion = "5.20.46";
    TExcelVersion GetVersion() const { return FVersion; }
    const std::string& GetFilename() const { return FFilename; }
    void SetFilename(const std::string& name) { FFilename = name; }

    // LoadFromFile(Filename).
    void Read();
    // The reader is chosen by content whatever the name says: a ZIP package
    // goes to the package reader, a compound file or bare BIFF stream to the
    // BIFF reader. Raises with the reader's text; the previous workbook is
    // gone afterwards either way.
    void LoadFromFile(const std::string& fileName);
    // Reads an .xls workbook (compound file or bare BIFF stream) from memory,
    // whatever the bytes' origin; the workbook is not cached. Keep-VBA is off.
    void LoadFromStreamBIFF(std::string bytes);
    // The password an RC4-encrypted .xls file opens with; empty: the default
    // password only.
    std::string Password;
    // Back to `sheetCount` empty sheets (0..255).
    void Clear(int32_t sheetCount);

    // Loaded workbooks are kept per path, size and modification time, so that
    // the samples, the run preparation and the run itself parse a file once.
    static void ClearCache();

    TXLSErrorManager& GetErrors() { return FErrors; }
    // What the reader met and worked around in the loaded file (empty before a load).
    const std::vector<std::string>& GetLoadWarnings() const
    {
        static const std::vector<std::string> none;
        return FLoadWarnings ? *FLoadWarnings : none;
    }
    const TXLSNames& GetNames() const { return FNames; }


private:
    void AfterRead();
    TXLSErrorManager FErrors;
    TXLSNames FNames;
    std::shared_ptr<const std::vector<std::string>> FLoadWarnings;
    std::string FFilename;
    TExcelVersion FVersion = xvExcel2007;
};
