// The set controllers between a session's source and destination sets and
// the pages of the source and destination types, and the base classes of
// those pages' controllers.
#pragma once

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UPartUIPackage.h"

#include <memory>
#include <string>

class TSourceOptions;
class TSourceSetOptions;
class TDestSetOptions;

class TSourceController : public TDataConvertController {
    SL2_CLASS(TSourceController)
    virtual void SetSetType(const std::string& setType) { SetType = setType; }
    virtual void SetSourceFile(const std::string& fileName) = 0;
    std::string SetType = "SetType1To1";
};

class TSourceSetController : public TDataConvertController {
    SL2_CLASS(TSourceSetController)
    explicit TSourceSetController(std::string itemType) : ItemType(std::move(itemType)) {}
    void SetModel(TDataConvertModel* model) override;
    void SetSourceFile(const std::string& fileName);
    std::string ItemType;
    TSourceSetOptions* SourceSet = nullptr;
    TSourceController* ItemSourceController = nullptr;
};

class T1ItemSourceSetController : public TSourceSetController {
    SL2_CLASS(T1ItemSourceSetController)
    explicit T1ItemSourceSetController(const std::string& itemType);
    ~T1ItemSourceSetController() override;
    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;

private:
    std::unique_ptr<TSourceController> FItem;
};

class TDestController : public TDataConvertController {
    SL2_CLASS(TDestController)
    virtual void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
    virtual void SourceChanged() {}
    virtual void View() = 0;
    TSourceOptions* SourceOptions = nullptr;
};

class TDestSetController : public TDataConvertController {
    SL2_CLASS(TDestSetController)
    explicit TDestSetController(std::string itemType) : ItemType(std::move(itemType)) {}
    void SetModel(TDataConvertModel* model) override;
    virtual void SetSourceSet(TSourceSetOptions* sourceSet) { SourceSet = sourceSet; }
    virtual void SourceChanged() = 0;
    virtual void View() = 0;
    std::string ItemType;
    TSourceSetOptions* SourceSet = nullptr;
    TDestSetOptions* DestSet = nullptr;
    TDestController* ItemDestController = nullptr;
};

class T1ItemDestSetController : public TDestSetController {
    SL2_CLASS(T1ItemDestSetController)
    explicit T1ItemDestSetController(const std::string& itemType);
    ~T1ItemDestSetController() override;
    void SetSourceSet(TSourceSetOptions* sourceSet) override;
    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SourceChanged() override;
    void View() override;

private:
    std::unique_ptr<TDestController> FItem;
};

// The source area of a set session: the set-choice package (the folder page)
// and, for file sources, the item source package (the first-file page).
class TNItemSourceSetUIPackage : public TPartUIPackage {
    SL2_CLASS(TNItemSourceSetUIPackage)
    TNItemSourceSetUIPackage(std::string itemType, std::string setType);
    ~TNItemSourceSetUIPackage() override;
    // Binds both parts to one form; the wizards bind them to two steps instead.
    void Bind(QWidget* form) override;
    std::unique_ptr<TPartUIPackage> ChoicePackage;
    std::unique_ptr<TPartUIPackage> ItemSourcePackage; // file source types only
    std::string ItemType;
    std::string SetType;
};

class TNItemSourceSetOptions;

// The source set of an N-to-1 or N-to-N session: the set-choice controller
// and, for file sources, the item source controller, which shows the set's
// first item whenever the choice changed.
class TNItemSourceSetController : public TSourceSetController {
    SL2_CLASS(TNItemSourceSetController)
    TNItemSourceSetController(const std::string& itemType, std::string setType);
    ~TNItemSourceSetController() override;
    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    // Saves the choice's page and notifies (the folder's first file is shown).
    void SaveChoice();
    TDataConvertController* ChoiceController() const { return FChoice.get(); }
    std::string SetType;
    TNItemSourceSetOptions* NSourceSet = nullptr;

private:
    void FirstFileChanged();
    bool FFileSource = false;
    std::unique_ptr<TDataConvertController> FChoice;
    std::unique_ptr<TSourceController> FItem;
};

class TDestSetContainController : public TDataConvertController {
    SL2_CLASS(TDestSetContainController)
    virtual void SourceChanged(TSourceOptions* source) {}
};

class TNItemDestSetUIPackage : public TPartUIPackage {
    SL2_CLASS(TNItemDestSetUIPackage)
    explicit TNItemDestSetUIPackage(std::string itemType);
    ~TNItemDestSetUIPackage() override;
    void Bind(QWidget* form) override;
    std::unique_ptr<TPartUIPackage> ContainPackage;
    std::string ItemType;
};

class TNItemDestSetOptions;

// The destination of a set-to-set session: the container page, and an item
// destination controller (not a sub-controller) that views the result.
class TNItemDestSetController : public TDestSetController {
    SL2_CLASS(TNItemDestSetController)
    explicit TNItemDestSetController(const std::string& itemType);
    ~TNItemDestSetController() override;
    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SourceChanged() override;
    void View() override;
    TNItemDestSetOptions* NDestSet = nullptr;

private:
    std::unique_ptr<TDestSetContainController> FContain;
    std::unique_ptr<TDestController> FItem;
};
