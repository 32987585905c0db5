// The shared-formula masters of one worksheet, indexed by si: the master's
// compiled tokens (own form) and its ref area. Dependents take a copy with
// their relative references moved.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct TXLSSharedFormula {
    int32_t Row = 0, Col = 0;                       // the master cell
    int32_t Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0; // its ref area
    std::vector<uint8_t> Ptgs;
    bool Contains(int32_t col, int32_t row) const { return row >= Row1 && row <= Row2 && col >= Col1 && col <= Col2; }
    // A copy of the tokens into `out` (its storage reused).
    void CopyPtgs(std::vector<uint8_t>& out) const { out.assign(Ptgs.begin(), Ptgs.end()); }
};

class TXLSSharedFormulaList {
public:
    // Stores the master at `si`, replacing one stored there before; si values
    // beyond what a worksheet can hold are refused (false).
    bool Add(int32_t si, int32_t row, int32_t col, const uint8_t* ptgs, size_t len, int32_t row1, int32_t row2,
             int32_t col1, int32_t col2);
    // nullptr for an empty slot or an index beyond the list.
    const TXLSSharedFormula* GetItems(int32_t si) const;
    void Clear()
    {
        FItems.clear();
        FFar.clear();
        FCount = 0;
    }

private:
    // Masters by si: in the vector while the si values stay near their number
    // (writers count them from 0), the others in the map, so that what is held
    // follows the masters there, not the largest si a file names.
    std::vector<std::unique_ptr<TXLSSharedFormula>> FItems;
    std::unordered_map<int32_t, std::unique_ptr<TXLSSharedFormula>> FFar;
    size_t FCount = 0;
};
