// The workbook component: reads a workbook file through the reader that its
// content calls for and exposes the sheets through the access layer.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSNames5.h"
#include "sheet/model/XLSSheetData5.h"
#include "sheet/model/XLSUtils5.h"

class TXLSEventCell;
class TXLSBiffWorkbook;
struct TXLSHeldBiff;

class TGrivet5 : public TXLSWorkbook {
    SL2_CLASS(TGrivet5)
    explicit TGrivet5(TComponent* owner = nullptr);
    ~TGrivet5() override;

    // ---- published properties and events
    static constexpr const char* ComponentVersion = "5.20.46";
    // xvExcel97 when an xls workbook was read (or the version was set so),
    // else xvExcel2007.
    TExcelVersion GetVersion() const { return FVersion; }
    // Nothing when the version is current. xvExcel97: warning 6003 when the
    // workbook has more than one sheet or one sheet with cells, then the
    // workbook becomes an empty .xls workbook of one sheet. Any other: the
    // xls workbook is let go and the version becomes xvExcel2007.
    void SetVersion(TExcelVersion version);
    const std::string& GetFilename() const { return FFilename; }
    void SetFilename(const std::string& name) { FFilename = name; }
    // Handed to the model of every read; a read with either set, or with a
    // cell event, is not served from the load cache.
    bool DirectRead = false;
    bool DirectWrite = false;
    TXLSErrorManager& GetErrors() { return FErrors; }
    std::function<void(TXLSEventCell& cell)> OnReadCell;
    std::function<void(TXLSEventCell& cell)> OnWriteCell;
    // Asked for the password of an RC4-encrypted .xls file (the xls reader
    // calls it with the file name); unset: Password, then the default one.
    std::function<void(const std::string& sender, std::string& password)> OnPassword;
    // Always unassigned: a formula function event is never called.
    std::function<void()> GetOnFunction() const { return {}; }
    void SetOnFunction(const std::function<void()>&) {}
    // Progress of a read, in percent (handed to the model).
    std::function<void(int32_t percent)> OnProgress;
    // Computes user-defined functions of formulas; nothing here calls it.
    std::function<void(const std::string& name, std::vector<std::string>& args, std::string& result)> OnUserFunction;

    // LoadFromFile(Filename).
    void Read();
    // The reader is chosen by content whatever the name says: a ZIP package
    // goes to the package reader, a compound file or bare BIFF stream to the
    // BIFF reader. Raises with the reader's text; the previous workbook is
    // gone afterwards either way.
    void LoadFromFile(const std::string& fileName);
    // Reads the rest of the stream. With test, bytes that do not start with
    // a ZIP package's local-file signature are read as an .xls workbook;
    // otherwise they are read as a package.
    void LoadFromStream(std::istream& stream, bool test);
    // Reads an .xls workbook (compound file or bare BIFF stream) from memory,
    // whatever the bytes' origin; the workbook is not cached. Keep-VBA is off.
    void LoadFromStreamBIFF(std::string bytes);
    // The password an RC4-encrypted .xls file opens with; empty: the default
    // password only.
    std::string Password;
    // Back to `sheetCount` empty sheets (0..255).
    void Clear(int32_t sheetCount);
    // The model's loading mark (its BeginLoad).
    void BeginRead();
    // Holds the xls workbook object of an .xls read (its BIFF sheets and
    // drawings, for InsertBIFFPicture) until the component is cleared, reads
    // again, becomes an xlsx workbook or goes. A reader of values only (the
    // spreadsheet source) turns it off: the object is then freed as soon as
    // the sheets are read, and the import holds no more memory than the model.
    bool KeepXlsWorkbook = true;
    // The xls workbook object held; nullptr after an xlsx read, with
    // KeepXlsWorkbook off, or without a registered reader that hands it back.
    TXLSBiffWorkbook* GetXlsWorkbook() const;
    // With an xls workbook object held: the picture file that the anchor names
    // is stored in its drawing group and a picture of it goes into the BIFF
    // drawing of the sheet at the index, at the anchor's first cell with its
    // offsets and its second cell with the offsets given (fractions of the
    // cell); true. Raises when the picture cannot be inserted, leaving the
    // drawings as they were. False, doing nothing, without one.
    bool InsertBIFFPicture(const TXLSPictureAnchor& anchor, int32_t sheetIndex, double col2Offset,
                           double row2Offset) override;

    // Loaded workbooks are kept per path, size and modification time, so that
    // the samples, the run preparation and the run itself parse a file once.
    static void ClearCache();

    // What the reader met and worked around in the loaded file (empty before a load).
    const std::vector<std::string>& GetLoadWarnings() const
    {
        static const std::vector<std::string> none;
        return FLoadWarnings ? *FLoadWarnings : none;
    }
    const TXLSNames& GetNames() const { return FNames; }

protected:
    void BookChanging() override;

private:
    void AfterRead();
    // A fresh model with the component's settings and events, for one read.
    std::shared_ptr<TXc12Manager> NewReadBook();
    // The component's settings ask for a real read (no cached model).
    bool NeedsOwnRead() const { return DirectRead || OnReadCell || OnPassword; }
    void ReadBytes(std::string& bytes, bool package);
    TXLSErrorManager FErrors;
    TXLSNames FNames;
    std::shared_ptr<const std::vector<std::string>> FLoadWarnings;
    std::string FFilename;
    TExcelVersion FVersion = xvExcel2007;
    // With KeepXlsWorkbook: the xls workbook object together with the model
    // it refers to (shared with the load cache); last, so it goes first.
    std::shared_ptr<TXLSHeldBiff> FXls;
};
