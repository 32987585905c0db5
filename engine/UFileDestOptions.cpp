/*
 * Joins a file part (path and encoding) and a kind's export part into one destination, and keeps
 * the field map of both in the session file. Saving and loading go through the two parts first and
 * end with the "Fields" entry, which is packed and parsed here. For a run, PrepareDataWriter lets
 * the export part make and configure a writer, then takes ownership of it. The builders at the end
 * let the factory create this destination and its folder counterpart by class name.
 */
#include "engine/UFileDestOptions.h"

#include "core/UMyIniFile.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UFileDateFormatMatcher.h"
#include "engine/UFileWriter.h"
#include "engine/UFolderContainOptions.h"

#include <stdexcept>

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    // Empty pieces are kept, also at the end: "ID**yyyy-mm-dd*" split at "*" gives "ID", "",
    // "yyyy-mm-dd" and "". LoadFromFile counts on this for its four pieces.
    for (;;) {
        const size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

void CheckStorable(const std::string& text, const char* what) {
    if (text.find_first_of("|*") != std::string::npos)
        throw std::runtime_error(std::string("TFileDestOptions.SaveToFile: the ") + what + " \"" + text +
                                 "\" holds \"|\" or \"*\", which the session file can not store");
}

std::vector<std::string> ListOf(const TDestOptions& d, bool dates) {
    std::vector<std::string> out;
    for (int i = 0; i < d.FieldCount(); ++i) out.push_back(dates ? d.GetDateFormat(i) : d.GetValue(i));
    return out;
}

std::unique_ptr<TFileExportOptions> ExportFor(TConvertSessionObjectFactory* factory, const std::string& kind) {
    return CheckedCast<TFileExportOptions>(factory->NewFileExportOptions(kind), "TObject");
}

} // namespace

TFileDestOptions::TFileDestOptions(std::string fileKind, std::unique_ptr<TFileExportOptions> exportPart)
    : FileKind(std::move(fileKind)), Export(std::move(exportPart)) {
    if (!Export) throw std::runtime_error("File destination \"" + FileKind + "\" has no export part");
    // The matcher keeps a plain pointer to the export part, so Export must not be replaced while
    // the matcher is in use. Being declared after Export, OwnedMatcher is also destroyed before
    // it.
    OwnedMatcher = Export->CreateMatcher();
    Matcher = OwnedMatcher.get();
}

TFileDestOptions::~TFileDestOptions() {
    Matcher = nullptr;
    // Inside a destructor this call reaches this class's own FreeParts, while Export still exists.
    FreeParts();
}

void TFileDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    // Every entry is checked before the first write, so a text that can not be stored leaves the
    // session file as it was.
    std::string fields;
    for (int i = 0; i < FieldCount(); ++i) {
        CheckStorable(GetFieldName(i), "field name");
        CheckStorable(GetDateFormat(i), "date format");
        CheckStorable(GetValue(i), "NULLIF text");
        if (i) fields += '|';
        // The type piece is written empty: field ID with format yyyy-mm-dd and NULLIF text NA
        // becomes "ID**yyyy-mm-dd*NA".
        fields += GetFieldName(i) + "**" + GetDateFormat(i) + "*" + GetValue(i);
    }
    DestFilePart.SaveToFile(fileName, section);
    Export->SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "Fields", fields);
}

void TFileDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    DestFilePart.LoadFromFile(fileName, section);
    // The export part gets the path before its own load, so that it can already use FileName
    // there.
    Export->FileName = DestFilePart.DestFile;
    Export->LoadFromFile(fileName, section);
    TMyIniFile ini(fileName);
    const std::string fields = ini.ReadString(section, "Fields", "");
    if (fields.empty()) return;
    std::vector<TDestItemInfo> items;
    for (const std::string& entry : Split(fields, '|')) {
        const std::vector<std::string> pieces = Split(entry, '*');
        // The second piece, the type, is not used, and pieces after the fourth are ignored.
        if (pieces.size() < 4) throw std::runtime_error("TFileDestOptions.LoadFromFile, Parse Fields Error.");
        TDestItemInfo info;
        ClearDestItemInfo(info);
        info.FieldName = pieces[0];
        info.DateFormat = pieces[2];
        info.Value = pieces[3];
        items.push_back(info);
    }
    // Parsed whole before the map changes, so a bad entry leaves the map as it was;
    // a second load replaces the map rather than doubling it.
    ClearItems();
    for (const TDestItemInfo& info : items) AddItem(info);
}

bool TFileDestOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TFileDestOptions*>(&other);
    return o && DestFilePart.Equals(o->DestFilePart) && Export->Equals(*o->Export) && TDestOptions::Equals(other);
}

void TFileDestOptions::FreeParts() {
    // Frees a writer that was made but not handed over, as when ConfigWriter raises; after a full
    // PrepareDataWriter the base call frees it instead.
    if (Export) Export->FreeWriter();
    TDestOptions::FreeParts();
}

void TFileDestOptions::PrepareDataWriter() {
    Export->FileName = DestFilePart.DestFile;
    Export->CreateWriter();
    if (!Export->Writer) throw std::runtime_error("The export part of \"" + FileKind + "\" made no writer");
    Export->Writer->SetFileName(DestFilePart.DestFile);
    Export->Writer->SetEncoding(DestFilePart.Encoding);
    // The two lists made by ListOf run parallel to FieldNames, with an empty text where a field
    // has none. The flagged names arrive as the export part's NumericFields.
    Export->SetFieldInfo(FieldNames, ListOf(*this, true), FlaggedNames, ListOf(*this, false));
    Export->ExportFlag = ExportFlag;
    // Comes last because it passes settings to a writer that by now has its file name and
    // encoding, with the field lists and ExportFlag in place.
    Export->ConfigWriter();
    // The move leaves Export->Writer null, so each run has to start with CreateWriter again.
    Writer = std::move(Export->Writer);
}

std::string TFileDestOptions::GetDestDescription() const {
    return "File: " + DestFilePart.DestFile + " " + Export->GetExportDescription();
}

std::string TFileDestOptions::GetItemName() const {
    const std::string& f = DestFilePart.DestFile;
    const size_t slash = f.rfind('/');
    // "out/a.csv" gives "a.csv"; a path without a slash is returned whole.
    return slash == std::string::npos ? f : f.substr(slash + 1);
}

void RegisterFileDestinationBuilders(TConvertSessionObjectFactory* factory) {
    TConvertSessionObjectFactory::RegisterBuilder("TFileDestOptions", [factory](const TBuildArgs& args) {
        const std::string kind = args.Texts.empty() ? std::string() : args.Texts[0];
        return std::unique_ptr<TObject>(std::make_unique<TFileDestOptions>(kind, ExportFor(factory, kind)));
    });
    TConvertSessionObjectFactory::RegisterBuilder("TFolderContainOptions", [factory](const TBuildArgs& args) {
        const std::string kind = args.Texts.empty() ? std::string() : args.Texts[0];
        return std::unique_ptr<TObject>(std::make_unique<TFolderContainOptions>(kind, ExportFor(factory, kind)));
    });
}
