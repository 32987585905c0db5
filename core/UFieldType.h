// The field-type enumeration of the database access layer and its groups.
#pragma once

#include <string>
#include <string_view>

enum TFieldType : int {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
    ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection,
    ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};

// The value's name as the system prints it ("ftString"); "ftUnknown" for out-of-range values.
std::string FieldTypeName(TFieldType type);
// The value of a name such as "ftString" (ignoring case); ftUnknown when unknown.
TFieldType FieldTypeFromName(std::string_view name);

bool IsDateTimeFieldType(TFieldType type);
bool IsNumericFieldType(TFieldType type);
bool IsBinaryLobFieldType(TFieldType type);
bool IsTextLobFieldType(TFieldType type);
bool IsLobFieldType(TFieldType type);
