#include "sheet/model/XLSFontMetrics.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// Advance width of the digits (all digits share one width in these faces)
// in thousandths of the em, regular and bold.
struct TFaceMetrics {
    const char* Name;
    int Regular;
    int Bold;
};

const TFaceMetrics FaceMetrics[] = {
    {"calibri", 507, 507},       {"arial", 556, 556},         {"tahoma", 546, 637},
    {"times new roman", 500, 500}, {"verdana", 636, 711},     {"courier new", 600, 600},
    {"cambria", 556, 556},       {"segoe ui", 559, 559},      {"aptos", 553, 553},
    {"ms sans serif", 556, 556}, {"helvetica", 556, 556},     {"consolas", 550, 550},
};

bool SameFace(const std::u16string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (a[i] > 127) return false;
        if (std::tolower(static_cast<int>(a[i])) != b[i]) return false;
    }
    return i == a.size() && b[i] == 0;
}

} // namespace

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    int64_t p = static_cast<int64_t>(number) * numerator;
    int64_t q = p / denominator;
    int64_t r = p % denominator;
    if (std::llabs(r) * 2 >= std::llabs(static_cast<int64_t>(denominator)))
        q += ((p < 0) != (denominator < 0)) ? -1 : 1;
    return static_cast<int32_t>(q);
}

int32_t MaxDigitWidth(const std::u16string& faceName, int32_t pixelHeight, bool bold) {
    int per = 556;
    for (const auto& fm : FaceMetrics)
        if (SameFace(faceName, fm.Name)) {
            per = bold ? fm.Bold : fm.Regular;
            break;
        }
    int32_t h = pixelHeight < 0 ? -pixelHeight : pixelHeight;
    // The em is the pixel height; text renderers snap advances down to whole pixels.
    int32_t w = static_cast<int32_t>(static_cast<int64_t>(h) * per / 1000);
    return w < 1 ? 1 : w;
}
