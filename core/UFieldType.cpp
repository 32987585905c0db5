/*
 * Turns field types into names and back through one table indexed by the enumeration value, and
 * sorts types into groups with switches. A type not listed in a group's switch is simply outside
 * that group, so a new type needs a table entry and a decision for each group.
 */
#include "core/UFieldType.h"

#include <strings.h>

#include <array>

namespace {

// The position is the value: ftString is 1 and stands second. The size is fixed, so a shorter list
// would still compile, with null pointers at its end.
constexpr std::array<const char*, 52> kNames = {
    "ftUnknown",     "ftString",       "ftSmallint",   "ftInteger",     "ftWord",         "ftBoolean",
    "ftFloat",       "ftCurrency",     "ftBCD",        "ftDate",        "ftTime",         "ftDateTime",
    "ftBytes",       "ftVarBytes",     "ftAutoInc",    "ftBlob",        "ftMemo",         "ftGraphic",
    "ftFmtMemo",     "ftParadoxOle",   "ftDBaseOle",   "ftTypedBinary", "ftCursor",       "ftFixedChar",
    "ftWideString",  "ftLargeint",     "ftADT",        "ftArray",       "ftReference",    "ftDataSet",
    "ftOraBlob",     "ftOraClob",      "ftVariant",    "ftInterface",   "ftIDispatch",    "ftGuid",
    "ftTimeStamp",   "ftFMTBcd",       "ftFixedWideChar", "ftWideMemo", "ftOraTimeStamp", "ftOraInterval",
    "ftLongWord",    "ftShortint",     "ftByte",       "ftExtended",    "ftConnection",   "ftParams",
    "ftStream",      "ftTimeStampOffset", "ftObject",  "ftSingle"};

// A type inserted before ftSingle moves it off 51 and stops the build; one appended after it does
// not.
static_assert(ftSingle == 51, "name table must follow the enumeration");

} // namespace

std::string FieldTypeName(TFieldType type)
{
    int i = static_cast<int>(type);
    if (i < 0 || i >= static_cast<int>(kNames.size()))
        return "ftUnknown";
    return kNames[static_cast<size_t>(i)];
}

TFieldType FieldTypeFromName(std::string_view name)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        std::string_view n = kNames[i];
        // The lengths must match first: comparing only the six characters of "ftDate" would also
        // accept "ftDateTime". It also keeps the comparison inside name, which need not end in a
        // zero.
        if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0)
            return static_cast<TFieldType>(i);
    }
    return ftUnknown;
}

bool IsDateTimeFieldType(TFieldType type)
{
    switch (type) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftTimeStampOffset: return true;
    default: return false;
    }
}

bool IsNumericFieldType(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftShortint: return true;
    default: return false;
    }
}

bool IsBinaryLobFieldType(TFieldType type)
{
    switch (type) {
    case ftVarBytes: case ftBlob: case ftGraphic: case ftOraBlob: return true;
    default: return false;
    }
}

bool IsTextLobFieldType(TFieldType type)
{
    switch (type) {
    case ftMemo: case ftFmtMemo: case ftOraClob: case ftWideMemo: return true;
    default: return false;
    }
}

bool IsLobFieldType(TFieldType type)
{
    return IsBinaryLobFieldType(type) || IsTextLobFieldType(type);
}
