/*
 * Builds two lookups from the same generated rows: a BIFF table indexed directly by function
 * number, and a model list reached by number through slots or by name through a hash map. Both are
 * function-local statics, built on first use and constant afterwards, so references and pointers
 * into them stay valid.
 */
#include "sheet/xls/formula/XLSFuncNames.h"

#include <stdexcept>

#include "sheet/xls/formula/gen/XLSFuncTable.h"

namespace {

std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return u;
}

std::vector<TExcelFunction> BuildBiffTable()
{
    std::vector<TExcelFunction> t(381);
    for (size_t i = 0; i < kXLSFuncRowCount; ++i) {
        const TXLSFuncRow& r = kXLSFuncRows[i];
        // Rows with a negative BiffMin have no BIFF form; their entries keep the 255/255 defaults.
        if (r.Number > 380 || r.BiffMin < 0)
            continue;
        TExcelFunction& f = t[size_t(r.Number)];
        f.Min = uint8_t(r.BiffMin);
        f.Max = uint8_t(r.BiffMax);
        f.Name = r.Name;
        uint8_t last = 0;
        for (int k = 0; k < 6 && r.ArgClasses[k]; ++k) {
            // Letters other than R and A count as value. "RVV" is stored as 0x20, 0x40, 0, and
            // BiffArgClass undoes this by carrying the last non-zero class forward.
            uint8_t c = r.ArgClasses[k] == 'R' ? 0x20 : r.ArgClasses[k] == 'A' ? 0x60 : 0x40;
            // 0 stands for "as the argument before" (value for the first).
            f.ArgClasses[k] = (c == (k == 0 ? 0x40 : last)) ? 0 : c;
            last = c;
        }
    }
    return t;
}

} // namespace

const std::vector<TExcelFunction>& TExcelFunctions()
{
    static const std::vector<TExcelFunction> table = BuildBiffTable();
    return table;
}

int32_t BiffFunctionByName(std::string_view name)
{
    const auto& t = TExcelFunctions();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].Name == name)
            return int32_t(i);
    return -1;
}

uint8_t BiffArgClass(int32_t number, int32_t index)
{
    const auto& t = TExcelFunctions();
    if (number < 0 || number >= int32_t(t.size()))
        return 0x40;
    uint8_t cls = 0x40;
    // Arguments past the sixth take the last class stored, which suits functions with repeating
    // arguments.
    for (int32_t k = 0; k < 6 && k <= index; ++k)
        if (t[size_t(number)].ArgClasses[k])
            cls = t[size_t(number)].ArgClasses[k];
    return cls;
}

TXLSExcelFuncNames::TXLSExcelFuncNames() : FSlots(SlotCount, -1)
{
    for (size_t i = 0; i < kXLSFuncRowCount; ++i) {
        const TXLSFuncRow& r = kXLSFuncRows[i];
        if (r.ModelMin < 0)
            continue;
        // The slot holds the index the next push_back will fill, so this line must come first. Row
        // numbers index the slots directly and must stay below SlotCount.
        FSlots[size_t(r.Number)] = int32_t(FRecords.size());
        FRecords.push_back({r.Number, r.ModelMin, r.ModelMax, r.Name});
        // emplace keeps the first number if two rows share an upper-cased name.
        FByName.emplace(Upper(r.Name), r.Number);
    }
}

const TXLSExcelFuncNames& TXLSExcelFuncNames::Instance()
{
    static const TXLSExcelFuncNames names;
    return names;
}

const TXc12FuncData* TXLSExcelFuncNames::Record(int32_t number) const
{
    if (number < 0 || number >= SlotCount || FSlots[size_t(number)] < 0)
        return nullptr;
    return &FRecords[size_t(FSlots[size_t(number)])];
}

const std::string& TXLSExcelFuncNames::SlotName(int32_t number) const
{
    // Static because the method returns a reference, which must outlive the call.
    static const std::string empty;
    const TXc12FuncData* r = Record(number);
    return r ? r->Name : empty;
}

int32_t TXLSExcelFuncNames::Find(std::string_view name) const
{
    auto it = FByName.find(Upper(name));
    return it == FByName.end() ? -1 : it->second;
}

bool TXLSExcelFuncNames::IsFixedArgCount(int32_t number) const
{
    const TXc12FuncData* r = Record(number);
    if (!r)
        throw std::runtime_error("Unknown function id \"" + std::to_string(number) + "\"");
    return r->Min == r->Max;
}
