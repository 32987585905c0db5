#include "ui/framework/UFormShots.h"

namespace {
std::vector<TFormShot>& Shots() {
    static std::vector<TFormShot> shots;
    return shots;
}
} // namespace

void RegisterFormShot(TFormShot shot) { Shots().push_back(std::move(shot)); }

const std::vector<TFormShot>& FormShots() { return Shots(); }
