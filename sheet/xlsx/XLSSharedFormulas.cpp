#include "sheet/xlsx/XLSSharedFormulas.h"

namespace {
// No sheet has more formula groups than cells in a column block; a larger si
// in a hostile file must not grow the list without bound.
constexpr int32_t kMaxSi = 1 << 22;
} // namespace

bool TXLSSharedFormulaList::Add(int32_t si, int32_t row, int32_t col, const uint8_t* ptgs, size_t len, int32_t row1,
                                int32_t row2, int32_t col1, int32_t col2)
{
    if (si < 0 || si >= kMaxSi)
        return false;
    auto f = std::make_unique<TXLSSharedFormula>();
    f->Row = row, f->Col = col, f->Row1 = row1, f->Row2 = row2, f->Col1 = col1, f->Col2 = col2;
    f->Ptgs.assign(ptgs, ptgs + len);
    ++FCount;
    if (size_t(si) >= FItems.size() && size_t(si) > 2 * FCount + 1024) {
        FFar[si] = std::move(f);
        return true;
    }
    if (size_t(si) >= FItems.size())
        FItems.resize(size_t(si) + 1);
    FItems[size_t(si)] = std::move(f);
    return true;
}

const TXLSSharedFormula* TXLSSharedFormulaList::GetItems(int32_t si) const
{
    if (si < 0)
        return nullptr;
    if (size_t(si) < FItems.size() && FItems[size_t(si)])
        return FItems[size_t(si)].get();
    if (FFar.empty())
        return nullptr;
    const auto it = FFar.find(si);
    return it == FFar.end() ? nullptr : it->second.get();
}
