// The spreadsheet source page: the workbook file, its sheet ("All" for every
// sheet), the header flag and a preview of the first rows.
#pragma once

#include "ui/framework/UDataConvertView.h"
#include "ui/framework/USourceUIPackage.h"
#include "ui/wizard/USetControllers.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class TAdaptiveExcelReader;
class TExcelSourceOptions;
class TDataReader;

class TExcelSourceUIPackage : public TSourceUIPackage {
    SL2_CLASS(TExcelSourceUIPackage)
    void Bind(QWidget* form) override;
    QLabel* lblDataFile = nullptr;
    QLineEdit* edtDataFile = nullptr;
    QComboBox* cbbSheet = nullptr;
    QLabel* lblRows = nullptr;
    QCheckBox* chkHeader = nullptr;
    QTableWidget* grdSheet = nullptr;
};

class TExcelSourceView : public TDataConvertView {
    SL2_CLASS(TExcelSourceView)
    explicit TExcelSourceView(TExcelSourceUIPackage* package);
    ~TExcelSourceView() override;
    bool Validate() override;
    void SetFileName(const std::string& name);
    std::string GetFileName() const;
    void SelectSheet(const std::string& name);
    std::string GetSheetName() const;
    void SetHeader(bool flag);
    bool GetHeader() const;
    void ClearPage();
    void LoadSheetList();
    void SheetChanged(QObject* sender);
    void RefreshPreview();

private:
    void FileChanged(QObject* sender);
    void HeaderClicked(QObject* sender);
    TExcelSourceUIPackage* P;
    std::unique_ptr<TAdaptiveExcelReader> FReader;
};

class TExcelSourceController : public TSourceController {
    SL2_CLASS(TExcelSourceController)
    void SaveToModel() override;
    void LoadFromModel() override;
    void InitUI() override;
    void SetModel(TDataConvertModel* model) override;
    void SetSourceFile(const std::string& fileName) override;
    TExcelSourceView* View() const { return static_cast<TExcelSourceView*>(GetView()); }

private:
    TExcelSourceOptions* FOptions = nullptr;
};

// Fills a preview grid: column 0 the row number, row 0 the field names (when
// header), up to maxRows rows; columns wider than 200 pixels are cut to 200.
void FillPreviewGrid(QTableWidget* grid, TDataReader& reader, int maxRows, bool header);
// The preview's column width rule: up to 200 pixels a column grows to the
// font's point size times the text's length; a wider one is set to 200.
void AutoWidth(QTableWidget* grid, int column, const QString& text);
