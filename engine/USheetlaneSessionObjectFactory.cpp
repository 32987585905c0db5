/*
 * Fills the convert-session factory with this program's two session kinds and answers requests for
 * dialogs and field map controllers. The Register overrides tie a file extension to a convert
 * type, and a type to its file settings and to the class names of its parts. NewDialog and
 * NewFieldMapController build what they know by class name and pass other requests to the base
 * class.
 */
#include "engine/USheetlaneSessionObjectFactory.h"

#include "engine/UConvertTypeOptions.h"

// Init runs here and not in a base constructor, because virtual calls made there would not yet
// reach this class's overrides.
TSheetlaneSessionObjectFactory::TSheetlaneSessionObjectFactory() { Init(); }

void TSheetlaneSessionObjectFactory::RegisterExtensions() {
    RegisterExtension(".xlf", "ExcelToTable");
    RegisterExtension(".xln", "ExcelSetToTable");
}

void TSheetlaneSessionObjectFactory::RegisterFileSettings() {
    RegisterFileSetting("ExcelToTable", {"SessionList", "1 To 1 Excel Load Session (*.xlf)|*.xlf", "xlf", "Load"});
    RegisterFileSetting("ExcelSetToTable", {"NTo1SessionList", "N To 1 Excel Load Session (*.xln)|*.xln", "xln", "Load"});
}

void TSheetlaneSessionObjectFactory::RegisterTypeClasses() {
    RegisterSourceClass("Excel", "SourceUIPackage", "ExcelSourceUIPackage");
    RegisterSourceClass("Excel", "SourceOptions", "ExcelSourceOptions");
    RegisterSourceClass("Excel", "SourceController", "ExcelSourceController");
    RegisterDestClass("Table", "DestUIPackage", "TableDestUIPackage");
    RegisterDestClass("Table", "DestOptions", "TableDestOptions");
    RegisterDestClass("Table", "DestController", "TableDestController");
    RegisterSourceClass("Excel", "SourceSetChoiceUIPackage", "FolderChoiceUIPackage");
    RegisterSourceClass("Excel", "SourceSetChoiceOptions", "FolderChoiceOptions");
    RegisterSourceClass("Excel", "SourceSetChoiceController", "FolderChoiceController");
}

std::unique_ptr<TObject> TSheetlaneSessionObjectFactory::NewDialog(const std::string& itemType, const std::string& step) {
    if (itemType == "Excel" && step == "Source") return Build("TOpenExcelDlg");
    // A folder session picks its first workbook with the same dialog that a single-workbook
    // session uses.
    if (itemType == "ExcelSet" && step == "SourceFirst") return Build("TOpenExcelDlg");
    // The mask is the folder dialog's file filter for the workbooks it lists.
    if (itemType == "ExcelSet" && step == "SourceSet")
        return Build("TOpenFolderDlg", {{"*.xls;*.xlsx;*.xlsb;*.xlsm;*.*"}, {}});
    if (itemType == "Table" && step == "Dest") return Build("TSetTableDlg");
    return TConvertSessionObjectFactory::NewDialog(itemType, step);
}

std::unique_ptr<TObject> TSheetlaneSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions& options) {
    // The destination type alone decides; the source type plays no part in the choice.
    if (options.DestType == "Table") return Build("TTableFieldMapController");
    return TConvertSessionObjectFactory::NewFieldMapController(options);
}
