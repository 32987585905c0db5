// Class registry: objects made by qualified class name ("UName.TName") and
// checked casts with one error text.
//
// Which concrete class plays a role (a session part, a UI package, a database
// role class) is decided at run time by name. Classes become creatable only
// through explicit registration calls made at start-up in a fixed order, never
// through static initializers that the linker could drop.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <utility>

// Root of every class that is made by name or cast by name. ClassName() gives
// the object's own class name for the "Real type" of a cast error.
class TObject {
public:
    virtual ~TObject() = default;
    static constexpr const char* StaticClassName() { return "TObject"; }
    virtual const char* ClassName() const { return "TObject"; }
};

// Declares a class's name for the registry and the checked casts. Put it first
// in the class body of every TObject descendant; it leaves the access public.
#define SL2_CLASS(Name)                                                   \
public:                                                                   \
    static constexpr const char* StaticClassName() { return #Name; }     \
    const char* ClassName() const override { return #Name; }

// An object made with an owner. The owner is only observed: whoever creates a
// component holds it in a unique_ptr.
class TComponent : public TObject {
    SL2_CLASS(TComponent)
    explicit TComponent(TComponent* owner = nullptr) : FOwner(owner) {}
    TComponent* GetOwner() const { return FOwner; }

private:
    TComponent* FOwner;
};

class TRttiUtil {
public:
    using TCreateFn = std::function<std::unique_ptr<TObject>()>;
    using TCreateComponentFn = std::function<std::unique_ptr<TComponent>(TComponent* owner)>;

    // Qualified name of a class name: "TName" -> "UName.TName".
    static std::string QualifiedClassName(const std::string& className);
    // Qualified name of a registered name N: "UN.TN".
    static std::string QualifiedName(const std::string& registeredName);

    // Makes T creatable by its qualified name "U" + name + ".T" + name, with its
    // parameterless constructor (and, for components, the owner constructor).
    template <class T>
    static void RegisterRttiClass() { RegisterRttiClassAs<T>(QualifiedClassName(T::StaticClassName())); }

    // The same under a qualified name given whole (the database provider class).
    template <class T>
    static void RegisterRttiClassAs(const std::string& qualifiedName) {
        TCreateComponentFn componentFn;
        if constexpr (std::is_base_of_v<TComponent, T> && std::is_constructible_v<T, TComponent*>)
            componentFn = [](TComponent* owner) -> std::unique_ptr<TComponent> { return std::make_unique<T>(owner); };
        TCreateFn fn;
        if constexpr (std::is_default_constructible_v<T>)
            fn = []() -> std::unique_ptr<TObject> { return std::make_unique<T>(); };
        Register(qualifiedName, std::move(fn), std::move(componentFn));
    }

    // Low-level registration; a later registration of a name replaces the earlier one.
    static void Register(const std::string& qualifiedName, TCreateFn fn, TCreateComponentFn componentFn = {});
    static bool IsRegistered(const std::string& qualifiedName);
    static void Unregister(const std::string& qualifiedName);

    // A new object of the class registered under the qualified name. An unknown
    // name is logged at error level on the default logger and raised as
    // "Can not find class type: " + name.
    static std::unique_ptr<TObject> CreateByClassName(const std::string& qualifiedName);
    // The same through the owner constructor; the class must be a component.
    static std::unique_ptr<TComponent> CreateComponentByClassName(const std::string& qualifiedName,
                                                                  TComponent* owner);

    // "Cast Error: " + heldAs + " to " + target + ", Real type: " + actual.
    [[noreturn]] static void RaiseCastError(const char* heldAs, const char* target, const TObject& obj);
};

// Checked cast of an object held as class `heldAs`: the object itself when it is
// a T, nullptr for nullptr, otherwise the "Cast Error: " exception.
template <class T, class S>
T* CheckedCast(S* obj, const char* heldAs = S::StaticClassName()) {
    if (obj == nullptr) return nullptr;
    if (T* t = dynamic_cast<T*>(obj)) return t;
    TRttiUtil::RaiseCastError(heldAs, T::StaticClassName(), *obj);
}

// Owning form: on a failed cast the object is freed with the exception.
template <class T, class S>
std::unique_ptr<T> CheckedCast(std::unique_ptr<S> obj, const char* heldAs = S::StaticClassName()) {
    T* t = CheckedCast<T>(obj.get(), heldAs);
    obj.release();
    return std::unique_ptr<T>(t);
}

// TRttiUtil.CreateByClassName, then the checked cast from "TObject".
template <class T>
std::unique_ptr<T> CreateAndCast(const std::string& qualifiedName) {
    return CheckedCast<T>(TRttiUtil::CreateByClassName(qualifiedName), "TObject");
}
