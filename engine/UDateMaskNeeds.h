#pragma once

// What a date mask shows against what a field of a type needs.
#include "engine/UDateFormatParser.h"

#include <string>
#include <vector>

// The first part a value of the field's type needs that the mask does not
// read ("year", "month", "day", "hour", "minute", "second"), or empty. A date
// needs its year, month and day; a time its hour, minute and second; a
// timestamp (any type but ftDate and ftTime) all six. With `whole` every one
// of them counts (a cell's own value is read with the mask only where the mask
// shows all it holds). Without it a mask may stop early, the finer parts taken
// at their start (yyyy-mm a month's first day, hh24:mi the minute's first
// second), but never skip a coarser part for a finer one: mm/dd gives no year,
// mi:ss no hour, and the database would make them up. A mask that reads
// nothing the field keeps gives "date" or "time of day".
std::string MaskLacksPart(const std::vector<TDateMaskPart>& parts, TFieldType type, bool whole);
// A month (mm) where only minutes (mi) can be meant, or a second month: next
// to a time part across a time separator ("hh24:mm:ss", "mm:ss") or nothing
// ("yyyymmdd hh24mm"), after the hour across any other separator with no day
// or year after it ("hh24 mm", "hh24-mm"), or after another month. The month part as the mask writes
// it, or empty; `where` gets where it stands ("between time parts", "right
// next to a time part", "after the hour", "after another month").
std::string MonthAmongTimeParts(const std::vector<TDateMaskPart>& parts, std::string* where = nullptr);
