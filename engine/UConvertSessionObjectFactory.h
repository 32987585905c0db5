// The registry of a product's session kinds: session-file extensions, file
// settings and the role-to-class tables by source and destination type, and
// the builder of every session object (sessions, parts, UI packages,
// controllers and step dialogs).
//
// Parts are created by qualified class name through TRttiUtil. The UI objects
// (packages, controllers, dialogs) are made by name too, but the engine never
// sees their classes: they come back as TObject and the UI casts them with
// CheckedCast<...>(obj, "TObject"). Classes that take constructor arguments are
// made through builders registered by class name (RegisterBuilder), which the
// UI and the other libraries fill at start-up.
#pragma once

#include "engine/USessionFileSetting.h"
#include "engine/USessionObjectFactory.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TConvertSession;
class TConvertTypeOptions;
class TDestOptions;
class TDestSetContainOptions;
class TDestSetOptions;
class TFileExportOptions;
class TItemMapOptions;
class TItemMapSideOptions;
class TSourceOptions;
class TSourceSetChoiceOptions;
class TSourceSetOptions;

// Arguments of a builder: texts (types, set types, masks) and observed objects.
struct TBuildArgs {
    std::vector<std::string> Texts;
    std::vector<TObject*> Objects;
};

class TConvertSessionObjectFactory : public TSessionObjectFactory {
    SL2_CLASS(TConvertSessionObjectFactory)
    using TBuildFn = std::function<std::unique_ptr<TObject>(const TBuildArgs&)>;

    ~TConvertSessionObjectFactory() override;
    // Fills the five tables through the Register* operations. Called once by
    // whoever creates the factory (a virtual call cannot reach a descendant
    // from the base constructor).
    void Init();

    // Builders of classes made with arguments, keyed by class name ("TFileDestOptions").
    static void RegisterBuilder(const std::string& className, TBuildFn fn);
    static void UnregisterBuilder(const std::string& className);
    static bool HasBuilder(const std::string& className);
    // An unknown class name raises "Can not find class type: " + name.
    static std::unique_ptr<TObject> Build(const std::string& className, const TBuildArgs& args = {});

    // Role lookups. "Csv" and "Tsv" are looked up as "Txt".
    std::string GetSourceTypeClass(const std::string& sourceType, const std::string& role) const;
    std::string GetDestTypeClass(const std::string& destType, const std::string& role) const;
    std::string GetConvertTypeOfExtension(const std::string& ext) const;
    TSessionFileSetting GetFileSetting(const std::string& convertType) const;

    // Builders by type.
    std::unique_ptr<TObject> NewSourceUIPackage(const std::string& sourceType);
    std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& sourceType);
    std::unique_ptr<TObject> NewSourceController(const std::string& sourceType);
    std::unique_ptr<TObject> NewSourceSetChoiceUIPackage(const std::string& sourceType);
    std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const std::string& sourceType);
    std::unique_ptr<TObject> NewSourceSetChoiceController(const std::string& sourceType);
    std::unique_ptr<TObject> NewDestUIPackage(const std::string& destType);
    std::unique_ptr<TDestOptions> NewDestOptions(const std::string& destType);
    std::unique_ptr<TObject> NewDestController(const std::string& destType);
    std::unique_ptr<TObject> NewFileExportUIPackage(const std::string& destType);
    std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& destType);
    std::unique_ptr<TObject> NewFileExportController(const std::string& destType);
    std::unique_ptr<TObject> NewDestSetContainUIPackage(const std::string& destType);
    std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(const std::string& destType);
    std::unique_ptr<TObject> NewDestSetContainController(const std::string& destType);

    // Builders by shape; each raises for a shape it does not serve.
    std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewSourceAreaUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewDestAreaUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewSourceSetController(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewDestSetController(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewExecuteUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewExcuteController(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewItemMapUIPackage(const TConvertTypeOptions& options);
    // nullptr, without error, for the item-to-set shape.
    std::unique_ptr<TObject> NewItemMapController(const TConvertTypeOptions& options);

    // Builders by destination type alone.
    std::unique_ptr<TObject> NewPreviewUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewPreviewController(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewFieldMapUIPackage(const TConvertTypeOptions& options);
    virtual std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions& options);
    virtual bool ShowsAllFieldMapColumns() const { return true; }

    // Sides of a set-to-set item map; no product provides them, so they raise.
    virtual std::unique_ptr<TItemMapSideOptions> NewItemMapSourceOptions(const std::string& sourceType);
    virtual std::unique_ptr<TItemMapSideOptions> NewItemMapDestOptions(const std::string& destType);
    virtual std::unique_ptr<TObject> NewItemMapSourceController(const std::string& sourceType);
    virtual std::unique_ptr<TObject> NewItemMapDestController(const std::string& destType);
    virtual std::unique_ptr<TObject> NewItemMapDestDetailController(const std::string& destType);

    // A step form ("Summary", "Convert", ...) of the wizard for an item type.
    virtual std::unique_ptr<TObject> NewDialog(const std::string& itemType, const std::string& step);

    // A new session of the convert type, with the type's file setting applied.
    std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> options);
    std::unique_ptr<TObject> NewConvertUIPackage(const TConvertTypeOptions& options);
    std::unique_ptr<TObject> NewViewConfiguration(TObject* session, TObject* convertUIPackage);

    // The extension (with its dot, with case) is one of the registered ones.
    bool IsSessionFile(const std::string& fileName) const override;
    // Opens a session file whose convert type is not known yet.
    std::unique_ptr<TTaskSession> LoadSession(const std::string& fileName) override;
    std::unique_ptr<TSessionExecutor> NewExecutor() override;
    // The session file name is not used.
    std::unique_ptr<TOutputer> NewLogOutputer(const std::string& sessionFile, const std::string& logFile) override;
    // The same, typed.
    std::unique_ptr<TConvertSession> LoadConvertSession(const std::string& fileName);

    static bool IsFileSourceType(const std::string& sourceType);
    static std::string ItemNoun(const std::string& setType);

protected:
    virtual void RegisterExtensions() = 0;
    virtual void RegisterFileSettings() = 0;
    virtual void RegisterForms() = 0;
    virtual void RegisterTypeClasses() = 0;

    void RegisterExtension(const std::string& ext, const std::string& convertType);
    void RegisterFileSetting(const std::string& convertType, const TSessionFileSetting& setting);
    void RegisterSourceClass(const std::string& sourceType, const std::string& role, const std::string& name);
    void RegisterDestClass(const std::string& destType, const std::string& role, const std::string& name);

private:
    using TTypeList = std::vector<std::pair<std::string, std::string>>; // type = registered name
    using TClassTable = std::map<std::string, TTypeList>;              // role -> list
    static std::string LookupClass(const TClassTable& table, const std::string& type, const std::string& role,
                                   const char* operation, const char* typeLabel);

    std::vector<std::pair<std::string, std::string>> FExtensions;
    std::map<std::string, TSessionFileSetting> FFileSettings;
    std::map<std::string, std::string> FForms;
    TClassTable FSourceClasses;
    TClassTable FDestClasses;
};

// The factory every part uses to build its sub-parts; set by the application
// at start-up. nullptr when none has been set.
TConvertSessionObjectFactory* CurrentSessionObjectFactory();
void SetCurrentSessionObjectFactory(TConvertSessionObjectFactory* factory);
