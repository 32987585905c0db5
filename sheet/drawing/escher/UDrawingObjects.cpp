#include "sheet/drawing/escher/UDrawingObjects.h"

#include <cmath>

uint32_t TDrwAnchor::Scaled(double v, int unit)
{
    if (v > 1)
        v = 1;
    if (!(v >= 0))
        v = 0;
    return uint32_t(std::nearbyint(v * unit));
}

std::string TCustomDrwText::GetName() const
{
    std::string n = FShape->Properties.GetString(0x0380);
    return n.empty() ? FName : n;
}

std::string TCustomDrwText::GetText() const
{
    auto* t = dynamic_cast<TShapeOutsideMsoBaseText*>(FShape->Interface.get());
    return t ? t->Text : std::string();
}

void TCustomDrwText::SetText(const std::string& text)
{
    auto* t = dynamic_cast<TShapeOutsideMsoBaseText*>(FShape->Interface.get());
    if (!t)
        return;
    // At most 32767 characters (UTF-16 units counted by their lead bytes).
    size_t chars = 0, at = 0;
    for (; at < text.size(); ++at) {
        const auto c = uint8_t(text[at]);
        if ((c & 0xC0) != 0x80) {
            if (chars == 32767)
                break;
            chars += c >= 0xF0 ? 2 : 1;
        }
    }
    t->SetText(text.substr(0, at));
}

double TCustomDrwText::Margin(uint16_t id) const
{
    return double(int32_t(FShape->Properties.GetValueById(id))) / 360000.0;
}

int64_t TDrwPicture::GetPictureId() const
{
    const uint32_t v = FShape->Properties.GetValueById(0x0104);
    return v == 0xFFFFFFFFu ? -1 : int64_t(v);
}
