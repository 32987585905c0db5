#include "engine/UDateMaskNeeds.h"

namespace {

// The parts of a date and time from the coarsest: year, month, day, hour,
// minute, second; -1 for a part that is none of them.
int PartLevel(TDateMaskPart::TKind kind) {
    using K = TDateMaskPart;
    switch (kind) {
    case K::Year4:
    case K::Year2: return 0;
    case K::Month:
    case K::MonthName: return 1;
    case K::Day: return 2;
    case K::Hour24:
    case K::Hour12: return 3;
    case K::Minute: return 4;
    case K::Second: return 5;
    default: return -1;
    }
}

const char* const kLevelNames[] = {"year", "month", "day", "hour", "minute", "second"};

bool IsTimeLevel(int level) { return level >= 3; }

} // namespace

std::string MaskLacksPart(const std::vector<TDateMaskPart>& parts, TFieldType type, bool whole) {
    const bool date = type != ftTime;
    const bool time = type != ftDate;
    bool shown[6] = {};
    for (const TDateMaskPart& part : parts)
        if (const int level = PartLevel(part.Kind); level >= 0) shown[level] = true;
    const int first = date ? 0 : 3, last = time ? 5 : 2;
    if (date && !shown[0] && !shown[1] && !shown[2]) return "date";
    if (!date && !shown[3] && !shown[4] && !shown[5]) return "time of day";
    int finest = first;
    if (!whole)
        for (int level = first; level <= last; ++level)
            if (shown[level]) finest = level;
    for (int level = first; level <= (whole ? last : finest); ++level)
        if (!shown[level]) return kLevelNames[level];
    return {};
}

std::string MonthAmongTimeParts(const std::vector<TDateMaskPart>& parts) {
    using K = TDateMaskPart;
    // A month next to an hour, minute or second with a time separator
    // (":" or ".") between them.
    for (size_t k = 0; k < parts.size(); ++k) {
        if (parts[k].Kind != K::Month) continue;
        for (const bool before : {true, false}) {
            if (before ? k < 2 : k + 2 >= parts.size()) continue;
            const size_t sep = before ? k - 1 : k + 1, other = before ? k - 2 : k + 2;
            if (parts[sep].Kind != K::Separators) continue;
            const std::string& between = parts[sep].Text;
            if (between.find_first_of(":.") != std::string::npos && IsTimeLevel(PartLevel(parts[other].Kind)))
                return parts[k].Text;
        }
    }
    return {};
}

