/*
 * Keeps a workbook source's sheet and header choice, stores them in an INI section and hands them
 * to the row reader. Loading or SetSheet fills the fields; ConfigDataReader then creates the
 * reader if there is none, passes it the file name, sheet and header, and takes the caption back
 * from it. GetDataReader adds the selected columns before it returns the reader.
 */
#include "sheet/model/UExcelSourceOptions.h"

#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"
#include "sheet/model/UAdaptiveExcelReader.h"

void TExcelSourceOptions::SaveToFile(const std::string& fileName, const std::string& section)
{
    TFileSourceOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    // The INI layer writes a quoted name inside one more pair of quotes.
    ini.WriteString(section, "Sheet", Sheet);
    ini.WriteString(section, "Header", Header ? "-1" : "0");
}

void TExcelSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section)
{
    TFileSourceOptions::LoadFromFile(fileName, section);
    TMyIniFile ini(fileName);
    SetSheet(ini.ReadString(section, "Sheet", ""));
    // The bare name goes through SetSheet again instead of being assigned, so that the caption
    // follows it by the same rules.
    SetSheet(DequoteValue(Sheet, '\''));
    // "Header=true" must not import the header row as data.
    Header = ini.ReadCheckedBool(section, "Header", false);
}

bool TExcelSourceOptions::Equals(const TDataConvertModel& other) const
{
    const auto* o = dynamic_cast<const TExcelSourceOptions*>(&other);
    if (!o || Sheet != o->Sheet || Header != o->Header)
        return false;
    return TFileSourceOptions::Equals(other);
}

void TExcelSourceOptions::SetSheet(const std::string& name)
{
    Sheet = name;
    // "Data$" gives the caption "Data", while Sheet keeps the "$". For "ALL" the earlier caption
    // stays.
    if (UpperCase(name) != "ALL") {
        std::string caption;
        for (char c : name)
            if (c != '$')
                caption += c;
        Caption = caption;
    }
}

TAdaptiveExcelReader* TExcelSourceOptions::GetExcelReader() const { return dynamic_cast<TAdaptiveExcelReader*>(Reader.get()); }

void TExcelSourceOptions::CreateDataReader() { Reader = std::make_unique<TAdaptiveExcelReader>(); }

void TExcelSourceOptions::ConfigDataReader()
{
    if (!Reader)
        CreateDataReader();
    TFileSourceOptions::ConfigDataReader();
    TAdaptiveExcelReader* reader = GetExcelReader();
    if (!reader)
        return;
    // The file name must be set before HasSheet or SelectFirstSheet, since both load the file.
    reader->SetFileName(FileName);
    // Only with this set type and a sheet other than "ALL" is the workbook searched here;
    // otherwise the name is passed on unchecked. The fallback changes the reader's sheet but
    // leaves Sheet as it was.
    if (SetType != "SetTypeNToN" || UpperCase(Sheet) == "ALL")
        reader->SetSheetName(Sheet);
    else if (reader->HasSheet(Sheet))
        reader->SetSheetName(Sheet);
    else
        reader->SelectFirstSheet();
    reader->SetHeader(Header);
    if (UpperCase(reader->GetSheetName()) != "ALL")
        Caption = reader->GetSheetName();
}

TDataReader* TExcelSourceOptions::GetDataReader()
{
    TDataReader* reader = TFileSourceOptions::GetDataReader();
    if (TAdaptiveExcelReader* excel = GetExcelReader()) {
        std::vector<int32_t> columns;
        // The reader takes an empty list as all columns, so nothing is collected when all are
        // selected. An index that does not parse or is negative is skipped.
        if (!AllColumnsSelected())
            for (const std::string& idx : SelectedIndexes) {
                int32_t n = -1;
                if (ParseIniInteger(idx, n) && n >= 0)
                    columns.push_back(n);
            }
        excel->SetReadColumns(std::move(columns));
    }
    return reader;
}

std::string TExcelSourceOptions::GetSourcePath() const
{
    if (!Url.empty())
        return Url;
    return Sheet.empty() ? FileName : FileName + " sheet: " + Sheet;
}

std::string TExcelSourceOptions::GetSourceSummary() const
{
    if (Url.empty())
        return GetSourcePath();
    return Url + (Sheet.empty() ? "" : " sheet: " + Sheet) + " (downloaded to " + FileName + ")";
}

void RegisterExcelReaderClasses() { TRttiUtil::RegisterRttiClass<TAdaptiveExcelReader>(); }

void RegisterExcelSourceClasses()
{
    TRttiUtil::RegisterRttiClass<TExcelSourceOptions>();
    RegisterExcelReaderClasses();
}
