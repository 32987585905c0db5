// The set controllers between a session's source and destination sets and
// the pages of the source and destination types, and the base classes of
// those pages' controllers.
#pragma once

#include "ui/framework/UDataConvertController.h"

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
