// This program's session kinds: one workbook sheet into one table (".xlf",
// "ExcelToTable") and every workbook of a folder into one table (".xln",
// "ExcelSetToTable").
//
// The factory registers the role names only. The classes behind them live in
// the libraries that own them and are made creatable by their own start-up
// registration functions (the spreadsheet source, the table destination, the
// folder choice and the UI).
#pragma once

#include "engine/UConvertSessionObjectFactory.h"

class TSheetlaneSessionObjectFactory : public TConvertSessionObjectFactory {
    SL2_CLASS(TSheetlaneSessionObjectFactory)
    // A ready factory (Init already called).
    TSheetlaneSessionObjectFactory();

    std::unique_ptr<TObject> NewDialog(const std::string& itemType, const std::string& step) override;
    std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions& options) override;

protected:
    void RegisterExtensions() override;
    void RegisterFileSettings() override;
    void RegisterForms() override {}
    void RegisterTypeClasses() override;
};
