// The worksheet function tables: the BIFF table (numbers 0..380, used by the
// BIFF encoder and decoder) and the model's list (TXLSExcelFuncNames, used by
// the own-form encoder and decoder), both built once from the generated rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One BIFF table entry.
struct TExcelFunction {
    uint8_t Min = 255, Max = 255; // 255/255: a macro-sheet function
    std::string Name;
    uint8_t ArgClasses[6] = {};   // 0x20 reference, 0x40 value, 0x60 array; 0 = as before
};

// The BIFF table, indexed by function number 0..380.
const std::vector<TExcelFunction>& TExcelFunctions();
// Exact (case-sensitive) search of the BIFF table; -1 when absent.
int32_t BiffFunctionByName(std::string_view name);
// Operand class of argument `index` (0-based) of BIFF function `number`.
uint8_t BiffArgClass(int32_t number, int32_t index);

struct TXc12FuncData {
    int32_t Number = 0;
    int32_t Min = 0;
    int32_t Max = 0; // 254: open count
    std::string Name;
};

class TXLSExcelFuncNames {
public:
    static const TXLSExcelFuncNames& Instance();
    static constexpr int32_t SlotCount = 874;

    // The record of a number; nullptr for an empty slot or a number out of range.
    const TXc12FuncData* Record(int32_t number) const;
    // The name in the slot; "" for an empty slot.
    const std::string& SlotName(int32_t number) const;
    // Case-insensitive name to number; -1 when absent.
    int32_t Find(std::string_view name) const;
    // Raises "Unknown function id "%d"" for a number without a record.
    bool IsFixedArgCount(int32_t number) const;
    int32_t RecordCount() const { return int32_t(FRecords.size()); }

private:
    TXLSExcelFuncNames();
    std::vector<TXc12FuncData> FRecords;
    std::vector<int32_t> FSlots; // record index per number, -1 when empty
    std::unordered_map<std::string, int32_t> FByName; // upper-case name -> number
};
