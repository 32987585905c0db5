#include "engine/URttiUtil.h"

#include "core/ULog.h"

#include <map>
#include <mutex>

namespace {

struct TClassEntry {
    TRttiUtil::TCreateFn Create;
    TRttiUtil::TCreateComponentFn CreateComponent;
};

// Process-wide; registrations happen at start-up, lookups from the UI thread,
// but tests and the update thread may touch it too, so it is locked.
struct TRegistry {
    std::mutex Lock;
    std::map<std::string, TClassEntry> Classes;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

[[noreturn]] void RaiseNotFound(const std::string& qualifiedName) {
    std::string text = "Can not find class type: " + qualifiedName;
    TLog::GetGlobalLogger()->Error(text);
    throw std::runtime_error(text);
}

// A copy of the registered entry, so that the object is made outside the lock
// (a constructor may itself create parts by name).
TClassEntry FindEntry(const std::string& qualifiedName) {
    auto& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    auto it = r.Classes.find(qualifiedName);
    if (it == r.Classes.end()) RaiseNotFound(qualifiedName);
    return it->second;
}

} // namespace

std::string TRttiUtil::QualifiedClassName(const std::string& className) {
    // "TName" -> "UName.TName"; a name without the T prefix keeps its whole text.
    std::string bare = (!className.empty() && className[0] == 'T') ? className.substr(1) : className;
    return "U" + bare + "." + className;
}

std::string TRttiUtil::QualifiedName(const std::string& registeredName) {
    return "U" + registeredName + ".T" + registeredName;
}

void TRttiUtil::Register(const std::string& qualifiedName, TCreateFn fn, TCreateComponentFn componentFn) {
    auto& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Classes[qualifiedName] = TClassEntry{std::move(fn), std::move(componentFn)};
}

bool TRttiUtil::IsRegistered(const std::string& qualifiedName) {
    auto& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    return r.Classes.count(qualifiedName) != 0;
}

void TRttiUtil::Unregister(const std::string& qualifiedName) {
    auto& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Classes.erase(qualifiedName);
}

std::unique_ptr<TObject> TRttiUtil::CreateByClassName(const std::string& qualifiedName) {
    const TClassEntry entry = FindEntry(qualifiedName);
    if (entry.Create) return entry.Create();
    if (entry.CreateComponent) return entry.CreateComponent(nullptr);
    throw std::runtime_error("Can not create class type without a parameterless constructor: " + qualifiedName);
}

std::unique_ptr<TComponent> TRttiUtil::CreateComponentByClassName(const std::string& qualifiedName,
                                                                  TComponent* owner) {
    const TClassEntry entry = FindEntry(qualifiedName);
    if (!entry.CreateComponent) throw std::runtime_error("Invalid class typecast: " + qualifiedName + " is not a component");
    return entry.CreateComponent(owner);
}

void TRttiUtil::RaiseCastError(const char* heldAs, const char* target, const TObject& obj) {
    throw std::runtime_error(std::string("Cast Error: ") + heldAs + " to " + target + ", Real type: " + obj.ClassName());
}
