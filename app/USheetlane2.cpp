/*
 * Owns the single application object from its first use until it is freed.
 */
#include "app/USheetlane2.h"

#include <memory>

namespace {
std::unique_ptr<TSheetlane2>& Holder() {
    static std::unique_ptr<TSheetlane2> holder;
    return holder;
}
} // namespace

TSheetlane2* TSheetlane2::Instance() {
    auto& holder = Holder();
    if (holder) return holder.get();
    auto app = std::make_unique<TSheetlane2>();
    SetInstance(app.get());
    try {
        app->Initialize();
    } catch (...) {
        // Unwinding destroys the half-initialised object, so the pointer given to SetInstance is
        // cleared first.
        SetInstance(nullptr);
        throw;
    }
    holder = std::move(app);
    return holder.get();
}

void TSheetlane2::FreeInstance() { Holder().reset(); }
