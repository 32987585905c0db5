/*
 * Turns type names, roles and conversion shapes into the parts, UI objects and dialogs of a
 * convert session. Init lets a descendant fill this factory's tables, and the lookups by type and
 * extension read them, so it has to run first. Objects are then made by one of three routes:
 * directly with make_unique, by registered class name through TRttiUtil, or by Build, which calls
 * a function from a builder map shared by the whole process under a mutex. Loading a file finds
 * its convert type, settles its destination type, makes the session through NewSession and reads
 * the file into it last.
 */
#include "engine/UConvertSessionObjectFactory.h"

#include "core/UStringUtil.h"

#include "engine/U1ItemDestSetOptions.h"
#include "engine/U1ItemSourceSetOptions.h"
#include "engine/U1To1ItemMapOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/ULogConvertOutputer.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UFileExportOptions.h"
#include "engine/UNItemDestSetOptions.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/UNTo1ItemMapOptions.h"
#include "engine/UNToNItemMapOptions.h"
#include "core/ULog.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace {

// The lock covers each access to the map, because builders are registered process-wide and not per
// factory.
struct TBuilders {
    std::mutex Lock;
    std::map<std::string, TConvertSessionObjectFactory::TBuildFn> Fns;
};

// The function-local static is created on first call, so a builder can be registered during static
// initialisation of another source file without depending on the order in which those files are
// initialised.
TBuilders& Builders() {
    static TBuilders builders;
    return builders;
}

// Observed, not owned: whoever made the factory keeps it alive, and the factory's destructor
// resets this pointer.
TConvertSessionObjectFactory* GCurrentFactory = nullptr;

// Extension of the file-name part, with its dot ("" when there is none).
std::string ExtractFileExt(const std::string& fileName) {
    // Only the last suffix counts: "a.b.txt" gives ".txt". A name that is just a leading dot and
    // text, such as ".name", has no extension and gives "".
    return std::filesystem::path(fileName).extension().string();
}

// Being noreturn lets the shape builders end with this call and no return statement. The operation
// name and the convert type go into the text, so the message shows which builder refused which
// type.
[[noreturn]] void RaiseShape(const char* operation, const TConvertTypeOptions& options) {
    throw std::runtime_error(std::string("TConvertSessionObjectFactory.") + operation +
                             " Error ConvertTypeOptions: " + options.ConvertTypeText());
}

// Ends the item map side builders below, which have no base implementation; a product that needs
// one overrides the virtual method.
[[noreturn]] void RaiseAbstract(const char* operation) {
    throw std::runtime_error(std::string("Abstract Error: TConvertSessionObjectFactory.") + operation +
                             " is not provided by this program");
}

} // namespace

TConvertSessionObjectFactory* CurrentSessionObjectFactory() { return GCurrentFactory; }

void SetCurrentSessionObjectFactory(TConvertSessionObjectFactory* factory) { GCurrentFactory = factory; }

TConvertSessionObjectFactory::~TConvertSessionObjectFactory() {
    // Only the current factory resets the pointer. Destroying another factory, for instance one
    // that was replaced earlier, leaves the current one in place.
    if (GCurrentFactory == this) GCurrentFactory = nullptr;
}

// Each table is emptied just before its hook refills it, so a repeated call rebuilds the tables
// and drops entries that are no longer registered.
void TConvertSessionObjectFactory::Init() {
    FExtensions.clear();
    RegisterExtensions();
    FFileSettings.clear();
    RegisterFileSettings();
    FForms.clear();
    RegisterForms();
    // Both class tables are emptied before the single hook that fills them. Clearing one after the
    // hook would lose what it had just registered.
    FSourceClasses.clear();
    FDestClasses.clear();
    RegisterTypeClasses();
}

// --- builders by class name -------------------------------------------------

void TConvertSessionObjectFactory::RegisterBuilder(const std::string& className, TBuildFn fn) {
    auto& b = Builders();
    std::lock_guard<std::mutex> guard(b.Lock);
    // A second registration under the same name replaces the first one.
    b.Fns[className] = std::move(fn);
}

void TConvertSessionObjectFactory::UnregisterBuilder(const std::string& className) {
    auto& b = Builders();
    std::lock_guard<std::mutex> guard(b.Lock);
    b.Fns.erase(className);
}

bool TConvertSessionObjectFactory::HasBuilder(const std::string& className) {
    auto& b = Builders();
    std::lock_guard<std::mutex> guard(b.Lock);
    return b.Fns.count(className) != 0;
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::Build(const std::string& className, const TBuildArgs& args) {
    // The function is copied out under the lock and called after the lock is released. A builder
    // may itself call Build for a sub-object, and std::mutex is not recursive, so calling it under
    // the lock could deadlock. The copy also stays valid if the name is unregistered meanwhile.
    TBuildFn fn;
    {
        auto& b = Builders();
        std::lock_guard<std::mutex> guard(b.Lock);
        auto it = b.Fns.find(className);
        if (it != b.Fns.end()) fn = it->second;
    }
    // An empty function registered under the name ends here too, just like a name that was never
    // registered.
    if (!fn) {
        std::string text = "Can not find class type: " + className;
        TLog::GetGlobalLogger()->Error(text);
        throw std::runtime_error(text);
    }
    auto result = fn(args);
    // Callers can rely on a non-null result, since a builder that returns nothing is turned into
    // an exception here.
    if (!result) throw std::runtime_error("The builder of " + className + " made no object");
    return result;
}

// --- registrations ----------------------------------------------------------

void TConvertSessionObjectFactory::RegisterExtension(const std::string& ext, const std::string& convertType) {
    // An extension that SameText finds equal keeps its place and takes the new convert type, so
    // the list holds one entry per extension and the lookup has one possible answer.
    for (auto& [e, ct] : FExtensions)
        if (SameText(e, ext)) {
            ct = convertType;
            return;
        }
    FExtensions.emplace_back(ext, convertType);
}

void TConvertSessionObjectFactory::RegisterFileSetting(const std::string& convertType,
                                                       const TSessionFileSetting& setting) {
    // The key is compared exactly, unlike extensions and type names, which go through SameText.
    // GetFileSetting must be asked with the same spelling.
    FFileSettings[convertType] = setting;
}

namespace {
// Replaces the name of a type already in the list or appends a new pair. This keeps one entry per
// type, so a descendant can register a type again to override the class an earlier call gave it.
void SetTypeClass(std::vector<std::pair<std::string, std::string>>& list, const std::string& type,
                  const std::string& name) {
    for (auto& [t, n] : list)
        if (SameText(t, type)) {
            n = name;
            return;
        }
    list.emplace_back(type, name);
}
} // namespace

void TConvertSessionObjectFactory::RegisterSourceClass(const std::string& sourceType, const std::string& role,
                                                       const std::string& name) {
    // The subscript creates the role's list on its first registration. LookupClass relies on this
    // to tell an unknown role from a role that lacks the type.
    SetTypeClass(FSourceClasses[role], sourceType, name);
}

void TConvertSessionObjectFactory::RegisterDestClass(const std::string& destType, const std::string& role,
                                                     const std::string& name) {
    SetTypeClass(FDestClasses[role], destType, name);
}

// --- lookups ----------------------------------------------------------------

std::string TConvertSessionObjectFactory::LookupClass(const TClassTable& table, const std::string& type,
                                                      const std::string& role, const char* operation,
                                                      const char* typeLabel) {
    // Fails in two distinct ways: the role has no list at all, or the role is known but gives no
    // class name for the type. The label and operation differ between the source and destination
    // callers, so the text shows which table was asked.
    auto it = table.find(role);
    std::string where = std::string(typeLabel) + "/ClassType: " + type + "/" + role;
    if (it == table.end())
        throw std::runtime_error(std::string("TConvertSessionObjectFactory.") + operation +
                                 " TryGetValue False Error " + where);
    // The replacement is made on a copy after the error text is built. A failed lookup of "Tsv"
    // therefore reports "Tsv", although the "Txt" entry was searched. The comparison is exact, so
    // "CsvSet" is not replaced.
    std::string lookup = type;
    if (lookup == "Csv" || lookup == "Tsv") lookup = "Txt";
    std::string result;
    for (const auto& [t, n] : it->second)
        if (SameText(t, lookup)) {
            result = n;
            break;
        }
    // A type registered with an empty class name is treated like a type that is not registered.
    if (result.empty())
        throw std::runtime_error(std::string("TConvertSessionObjectFactory.") + operation + " Result Empty Error " +
                                 where);
    return result;
}

std::string TConvertSessionObjectFactory::GetSourceTypeClass(const std::string& sourceType,
                                                             const std::string& role) const {
    return LookupClass(FSourceClasses, sourceType, role, "GetSourceTypeClass", "SourceType");
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(const std::string& destType, const std::string& role) const {
    return LookupClass(FDestClasses, destType, role, "GetDestTypeClass", "DestType");
}

std::string TConvertSessionObjectFactory::GetConvertTypeOfExtension(const std::string& ext) const {
    for (const auto& [e, ct] : FExtensions)
        if (SameText(e, ext)) return ct;
    // An unregistered extension gives an empty convert type and no error, so the caller has to
    // deal with it.
    return {};
}

TSessionFileSetting TConvertSessionObjectFactory::GetFileSetting(const std::string& convertType) const {
    auto it = FFileSettings.find(convertType);
    // A convert type without a registered setting gets a default-constructed one, so NewSession
    // needs no special case for it.
    return it == FFileSettings.end() ? TSessionFileSetting{} : it->second;
}

// --- builders by type -------------------------------------------------------

namespace {
// For classes that can be made without arguments. The tables hold short registered names, which
// are qualified here before creation.
std::unique_ptr<TObject> CreateByName(const std::string& registeredName) {
    return TRttiUtil::CreateByClassName(TRttiUtil::QualifiedName(registeredName));
}
} // namespace

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceUIPackage(const std::string& sourceType) {
    std::string name = GetSourceTypeClass(sourceType, "SourceUIPackage");
    // This class needs a constructor argument, so it goes through a builder and not through
    // TRttiUtil. The table name has no leading T but the builder key does. The caller's own type
    // is passed on, not the "Txt" used for the lookup: "Csv" gives "Csv_Origin".
    if (name == "ShowDataSourceUIPackage") return Build("TShowDataSourceUIPackage", {{sourceType + "_Origin"}, {}});
    return CreateByName(name);
}

std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(const std::string& sourceType) {
    // The cast checks that the registered class really is a source options class, so a wrong table
    // entry shows up here and not in later use.
    return CreateAndCast<TSourceOptions>(TRttiUtil::QualifiedName(GetSourceTypeClass(sourceType, "SourceOptions")));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceController(const std::string& sourceType) {
    std::string name = GetSourceTypeClass(sourceType, "SourceController");
    // Takes the same "_Origin" argument as the UI package above, so the page and its controller
    // are made for the same type text.
    if (name == "ShowDataSourceController") return Build("TShowDataSourceController", {{sourceType + "_Origin"}, {}});
    return CreateByName(name);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetChoiceUIPackage(const std::string& sourceType) {
    return CreateByName(GetSourceTypeClass(sourceType, "SourceSetChoiceUIPackage"));
}

std::unique_ptr<TSourceSetChoiceOptions>
TConvertSessionObjectFactory::NewSourceSetChoiceOptions(const std::string& sourceType) {
    return CreateAndCast<TSourceSetChoiceOptions>(
        TRttiUtil::QualifiedName(GetSourceTypeClass(sourceType, "SourceSetChoiceOptions")));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetChoiceController(const std::string& sourceType) {
    return CreateByName(GetSourceTypeClass(sourceType, "SourceSetChoiceController"));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestUIPackage(const std::string& destType) {
    std::string name = GetDestTypeClass(destType, "DestUIPackage");
    if (name == "FileDestUIPackage") return Build("TFileDestUIPackage", {{destType}, {}});
    return CreateByName(name);
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(const std::string& destType) {
    std::string name = GetDestTypeClass(destType, "DestOptions");
    // One class serves several file types and learns which from the argument. Since "Csv" and
    // "Tsv" share the "Txt" entry, passing destType unchanged is what keeps them apart. Build
    // returns a TObject, hence the checked cast.
    if (name == "FileDestOptions") return CheckedCast<TDestOptions>(Build("TFileDestOptions", {{destType}, {}}), "TObject");
    return CreateAndCast<TDestOptions>(TRttiUtil::QualifiedName(name));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestController(const std::string& destType) {
    std::string name = GetDestTypeClass(destType, "DestController");
    if (name == "FileDestController") return Build("TFileDestController", {{destType}, {}});
    return CreateByName(name);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFileExportUIPackage(const std::string& destType) {
    return CreateByName(GetDestTypeClass(destType, "FileExportUIPackage"));
}

std::unique_ptr<TFileExportOptions> TConvertSessionObjectFactory::NewFileExportOptions(const std::string& destType) {
    return CreateAndCast<TFileExportOptions>(TRttiUtil::QualifiedName(GetDestTypeClass(destType, "FileExportOptions")));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFileExportController(const std::string& destType) {
    return CreateByName(GetDestTypeClass(destType, "FileExportController"));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestSetContainUIPackage(const std::string& destType) {
    std::string name = GetDestTypeClass(destType, "DestSetContainUIPackage");
    // The folder classes for package, options and controller are all made with the destination
    // type. The three methods each test their own role's name, so a new class with arguments needs
    // such a branch in each of them.
    if (name == "FolderContainUIPackage") return Build("TFolderContainUIPackage", {{destType}, {}});
    return CreateByName(name);
}

std::unique_ptr<TDestSetContainOptions>
TConvertSessionObjectFactory::NewDestSetContainOptions(const std::string& destType) {
    std::string name = GetDestTypeClass(destType, "DestSetContainOptions");
    if (name == "FolderContainOptions")
        return CheckedCast<TDestSetContainOptions>(Build("TFolderContainOptions", {{destType}, {}}), "TObject");
    return CreateAndCast<TDestSetContainOptions>(TRttiUtil::QualifiedName(name));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestSetContainController(const std::string& destType) {
    std::string name = GetDestTypeClass(destType, "DestSetContainController");
    if (name == "FolderContainController") return Build("TFolderContainController", {{destType}, {}});
    return CreateByName(name);
}

// --- builders by shape ------------------------------------------------------

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& o) {
    // The three shapes are tested in turn and the rest raises. A set source is built from its item
    // type, so the set type goes through StripSet first, and the last text tells the shared class
    // which of the two set shapes it serves.
    if (o.IsItemToItem()) return std::make_unique<T1ItemSourceSetOptions>(*this, o.SourceType);
    if (o.IsSetToItem())
        return std::make_unique<TNItemSourceSetOptions>(*this, TConvertTypeOptions::StripSet(o.SourceType), "SetTypeNTo1");
    if (o.IsSetToSet())
        return std::make_unique<TNItemSourceSetOptions>(*this, TConvertTypeOptions::StripSet(o.SourceType), "SetTypeNToN");
    RaiseShape("NewSourceSetOptions", o);
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& o) {
    // A set-to-item conversion has a single destination, so it shares the one-item class with
    // item-to-item and its DestType is passed without stripping.
    if (o.IsItemToItem() || o.IsSetToItem()) return std::make_unique<T1ItemDestSetOptions>(*this, o.DestType);
    if (o.IsSetToSet()) return std::make_unique<TNItemDestSetOptions>(*this, TConvertTypeOptions::StripSet(o.DestType));
    RaiseShape("NewDestSetOptions", o);
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& o) {
    if (o.IsItemToItem()) return std::make_unique<T1To1ItemMapOptions>();
    if (o.IsSetToItem()) return std::make_unique<TNTo1ItemMapOptions>();
    // Only the set-to-set map is given the factory and the convert type options; the other two are
    // made without arguments.
    if (o.IsSetToSet()) return std::make_unique<TNToNItemMapOptions>(*this, o);
    RaiseShape("NewItemMapOptions", o);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceAreaUIPackage(const TConvertTypeOptions& o) {
    // With a single source the area is simply that source's own page, found by role. Set sources
    // get a page made by a builder, with the same set type texts as in NewSourceSetOptions.
    if (o.IsItemToItem()) return NewSourceUIPackage(o.SourceType);
    std::string strip = TConvertTypeOptions::StripSet(o.SourceType);
    if (o.IsSetToItem()) return Build("TNItemSourceSetUIPackage", {{strip, "SetTypeNTo1"}, {}});
    if (o.IsSetToSet()) return Build("TNItemSourceSetUIPackage", {{strip, "SetTypeNToN"}, {}});
    RaiseShape("NewSourceAreaUIPackage", o);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestAreaUIPackage(const TConvertTypeOptions& o) {
    // The destination decides here: one item uses that destination's own page, a set uses the set
    // page with the item type.
    if (o.IsItemToItem() || o.IsSetToItem()) return NewDestUIPackage(o.DestType);
    if (o.IsSetToSet()) return Build("TNItemDestSetUIPackage", {{TConvertTypeOptions::StripSet(o.DestType)}, {}});
    RaiseShape("NewDestAreaUIPackage", o);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceSetController(const TConvertTypeOptions& o) {
    if (o.IsItemToItem()) return Build("T1ItemSourceSetController", {{o.SourceType}, {}});
    // The item type and set type text must match what NewSourceSetOptions passes, as the
    // controller and the options belong to the same part.
    std::string strip = TConvertTypeOptions::StripSet(o.SourceType);
    if (o.IsSetToItem()) return Build("TNItemSourceSetController", {{strip, "SetTypeNTo1"}, {}});
    if (o.IsSetToSet()) return Build("TNItemSourceSetController", {{strip, "SetTypeNToN"}, {}});
    RaiseShape("NewSourceSetController", o);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestSetController(const TConvertTypeOptions& o) {
    if (o.IsItemToItem() || o.IsSetToItem()) return Build("T1ItemDestSetController", {{o.DestType}, {}});
    if (o.IsSetToSet()) return Build("TNItemDestSetController", {{TConvertTypeOptions::StripSet(o.DestType)}, {}});
    RaiseShape("NewDestSetController", o);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewExecuteUIPackage(const TConvertTypeOptions& o) {
    if (o.IsItemToItem()) return Build("TConvertExecuteUIPackage");
    // Both set shapes share one page, and NewExcuteController groups the shapes the same way, so
    // page and controller stay a pair. Change the two together.
    if (o.IsSetToItem() || o.IsSetToSet()) return Build("TNItemConvertExecuteUIPackage");
    RaiseShape("NewExecuteUIPackage", o);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewExcuteController(const TConvertTypeOptions& o) {
    if (o.IsItemToItem()) return Build("TConvertSessionExecuteController");
    if (o.IsSetToItem() || o.IsSetToSet()) return Build("TNItemConvertSessionExecuteController");
    RaiseShape("NewExcuteController", o);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewItemMapUIPackage(const TConvertTypeOptions& o) {
    // Only a set-to-set conversion has items to map. The other two shapes get null objects, so the
    // caller still receives a package and need not test for nullptr.
    if (o.IsItemToItem() || o.IsSetToItem()) return Build("TNullItemMapUIPackage");
    if (o.IsSetToSet()) return Build("TItemMapUIPackage");
    RaiseShape("NewItemMapUIPackage", o);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewItemMapController(const TConvertTypeOptions& o) {
    if (o.IsItemToItem() || o.IsSetToItem()) return Build("TNullItemMapController");
    // The source and destination types are passed as they are, without StripSet, unlike the set
    // controllers above.
    if (o.IsSetToSet()) return Build("TNToNItemMapController", {{o.ConvertType, o.SourceType, o.DestType}, {}});
    return nullptr; // item to set: no item map page
}

// --- builders by destination type ------------------------------------------

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewPreviewUIPackage(const TConvertTypeOptions& o) {
    // The comparison is exact, so only a single "Table" gets the grid preview. "TableSet" or a
    // file type gets the plain package, and NewPreviewController pairs it with the null controller
    // by the same test.
    return Build(o.DestType == "Table" ? "TGridPreviewUIPackage" : "TPartUIPackage");
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewPreviewController(const TConvertTypeOptions& o) {
    return Build(o.DestType == "Table" ? "TGridPreviewController" : "TNullPreviewController");
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFieldMapUIPackage(const TConvertTypeOptions& o) {
    // A destination that is a set of tables or collections has no single field list to show, so it
    // gets the plain package, which matches the null controller below.
    bool setDest = o.DestType == "TableSet" || o.DestType == "MongoCollectionSet";
    return Build(setDest ? "TPartUIPackage" : "TFieldMapUIPackage");
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions& o) {
    // The base serves only these two set destinations and raises for others. A product with a real
    // field map overrides this method.
    if (o.DestType == "TableSet" || o.DestType == "MongoCollectionSet") return Build("TNullFieldMapController");
    RaiseShape("NewFieldMapController", o);
}

std::unique_ptr<TItemMapSideOptions> TConvertSessionObjectFactory::NewItemMapSourceOptions(const std::string&) {
    RaiseAbstract("NewItemMapSourceOptions");
}
std::unique_ptr<TItemMapSideOptions> TConvertSessionObjectFactory::NewItemMapDestOptions(const std::string&) {
    RaiseAbstract("NewItemMapDestOptions");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewItemMapSourceController(const std::string&) {
    RaiseAbstract("NewItemMapSourceController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewItemMapDestController(const std::string&) {
    RaiseAbstract("NewItemMapDestController");
}
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewItemMapDestDetailController(const std::string&) {
    RaiseAbstract("NewItemMapDestDetailController");
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDialog(const std::string& itemType, const std::string& step) {
    // The two steps split on different tests: Summary looks for exactly "Table", Convert asks
    // whether the type is a set. So "TableSet" gets the simple summary. Any other step raises, and
    // a descendant that has more steps overrides this method.
    if (step == "Summary") return Build(itemType == "Table" ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg");
    if (step == "Convert") return Build(TConvertTypeOptions::IsSetType(itemType) ? "TOutputAllDlg" : "TOutputDlg");
    throw std::runtime_error("Error ItemType/DlgType: " + itemType + "/" + step);
}

// --- sessions ---------------------------------------------------------------

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(std::unique_ptr<TConvertTypeOptions> options) {
    if (!options) throw std::runtime_error("TConvertSessionObjectFactory.NewSession: no convert-type options");
    // The setting must be read before the options are moved into the session, because the pointer
    // is null afterwards.
    TSessionFileSetting setting = GetFileSetting(options->ConvertType);
    auto session = std::make_unique<TConvertSession>(*this, std::move(options));
    session->ApplyFileSetting(setting);
    return session;
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewConvertUIPackage(const TConvertTypeOptions& o) {
    // The package makes its area packages from the options.
    return Build(o.IsSetToSet() ? "TBatchConvertUIPackage" : "TConvertUIPackage",
                 {{}, {const_cast<TConvertTypeOptions*>(&o)}});
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewViewConfiguration(TObject* session, TObject* convertUIPackage) {
    // The order of the objects is fixed: the builder finds the session at index 0 and the package
    // at index 1. Both are only observed.
    return Build("TConvertSessionViewConfiguration", {{}, {session, convertUIPackage}});
}

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) const {
    std::string ext = ExtractFileExt(fileName);
    // A name without an extension is refused before the search, so even an empty registered
    // extension could not match it.
    if (ext.empty()) return false;
    // Compares with == where GetConvertTypeOfExtension uses SameText, so the spelling must be
    // exactly the registered one.
    for (const auto& [e, ct] : FExtensions)
        if (e == ext) return true;
    return false;
}

std::unique_ptr<TTaskSession> TConvertSessionObjectFactory::LoadSession(const std::string& fileName) {
    // The typed result converts to the base pointer, so both entry points share one loading path.
    return LoadConvertSession(fileName);
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadConvertSession(const std::string& fileName) {
    // A missing file would otherwise load as an empty session of the
    // extension's kind and fail much later with a misleading message.
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined gives false and
    // ends in the same message. A directory is refused as well.
    if (!std::filesystem::is_regular_file(fileName, ec))
        throw std::runtime_error("Can not open session file " + fileName + ":\nthe file does not exist");
    auto options = TConvertTypeOptions::FromSessionFile(fileName);
    // What the file itself says comes first; the extension is only asked when the file yields no
    // convert type.
    if (!options) options = TConvertTypeOptions::FromConvertType(GetConvertTypeOfExtension(ExtractFileExt(fileName)));
    // "SelectFile" is a placeholder: the actual type is read from the file and must be set before
    // the session is built from the options. If the file says "Csv", the destination becomes
    // "Csv", or "CsvSet" for "SelectFileSet". ConvertType stays unchanged, so NewSession still
    // finds the file setting under the original type.
    if (options->DestType == "SelectFile") options->DestType = TConvertTypeOptions::ReadUnloadFileType(fileName);
    else if (options->DestType == "SelectFileSet")
        options->DestType = TConvertTypeOptions::ReadUnloadFileType(fileName) + "Set";
    auto session = NewSession(std::move(options));
    // The load comes after NewSession has applied the file setting, so the session already has its
    // setting when it reads the file.
    session->LoadFromFile(fileName);
    return session;
}

std::unique_ptr<TSessionExecutor> TConvertSessionObjectFactory::NewExecutor() {
    // The executor is made without a session; the caller hands it one through SetSession before
    // running it.
    return std::make_unique<TConvertSessionExecutor>();
}

std::unique_ptr<TOutputer> TConvertSessionObjectFactory::NewLogOutputer(const std::string&, const std::string& logFile) {
    auto outputer = std::make_unique<TLogConvertOutputer>();
    outputer->SetLogFile(logFile);
    return outputer;
}

bool TConvertSessionObjectFactory::IsFileSourceType(const std::string& t) {
    // Exact names of single items only: "CsvSet" or "csv" gives false, so a set type has to be
    // stripped before asking.
    return t == "Txt" || t == "Csv" || t == "Tsv" || t == "Ini" || t == "Excel" || t == "Xml" || t == "Json" ||
           t == "Rdf";
}

std::string TConvertSessionObjectFactory::ItemNoun(const std::string& setType) {
    return TConvertTypeOptions::SetNoun(setType);
}
