// The class factory through which the workbook model makes the objects it
// stores for its lists (names, merged cells, hyperlinks, validations,
// conditional formats, the autofilter and its columns, the sheet drawing), so
// that a model filled by a reader holds the access layer's classes in place of
// its own base classes. A model without a factory makes its base classes.
#pragma once

#include <cstdint>
#include <memory>

// Base of every class the factory makes.
class TXLSClassObject {
public:
    virtual ~TXLSClassObject() = default;
};

// What the model asks the factory for.
enum TXLSClassKind : int32_t {
    xckNames = 0,               // the workbook's defined-name list
    xckName = 1,                // one defined name
    xckMergedCells = 2,
    xckMergedCell = 3,
    xckHyperlinks = 4,
    xckHyperlink = 5,           // remembers the owner given (its list)
    xckDataValidations = 6,
    xckDataValidation = 7,
    xckConditionalFormat = 8,
    xckConditionalFormats = 9,
    xckAutofilter = 10,         // with the owner given
    xckAutofilterColumn = 11,
    xckDrawingDoc = 12,         // a worksheet's drawing document
};

class TXLSClassFactory {
public:
    virtual ~TXLSClassFactory() = default;
    // A new object of the kind, owned by the caller; owner: the object it is
    // made for (kept by the kinds that say so). nullptr for any other kind.
    virtual std::unique_ptr<TXLSClassObject> CreateAClass(int32_t kind, void* owner) = 0;
};

// The factory's object of the kind when it makes one of class T, else a T of
// the model's own (no factory, or one that makes nothing of that kind).
template <class T>
std::unique_ptr<T> CreateByFactory(TXLSClassFactory* factory, int32_t kind, void* owner)
{
    if (factory) {
        std::unique_ptr<TXLSClassObject> made = factory->CreateAClass(kind, owner);
        if (T* typed = dynamic_cast<T*>(made.get())) {
            made.release();
            return std::unique_ptr<T>(typed);
        }
    }
    return std::make_unique<T>();
}

class TXc12Manager;
class TXLSNames;

// The workbook component's factory: the access layer's classes over one
// model. Hyperlinks and conditional formats test places in the workbook with
// the model's formula compiler, made at the first test.
class TXLSClassFactoryImpl : public TXLSClassFactory {
public:
    explicit TXLSClassFactoryImpl(TXc12Manager* model = nullptr);
    ~TXLSClassFactoryImpl() override;
    TXLSClassFactoryImpl(const TXLSClassFactoryImpl&) = delete;
    TXLSClassFactoryImpl& operator=(const TXLSClassFactoryImpl&) = delete;

    void SetModel(TXc12Manager* model);
    TXc12Manager* GetModel() const { return FModel; }
    // The defined-name list autofilters are bound to (not owned; may be null).
    void SetNames(TXLSNames* names) { FNames = names; }

    // Slot 0.
    std::unique_ptr<TXLSClassObject> CreateAClass(int32_t kind, void* owner) override;

private:
    struct TProbe;
    TXc12Manager* FModel;
    TXLSNames* FNames = nullptr;
    std::unique_ptr<TProbe> FProbe;
};
