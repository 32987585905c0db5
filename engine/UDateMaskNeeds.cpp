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

std::string MonthAmongTimeParts(const std::vector<TDateMaskPart>& parts, std::string* where) {
    using K = TDateMaskPart;
    auto found = [&](const TDateMaskPart& part, const char* place) {
        if (where) *where = place;
        return part.Text;
    };
    auto isMonth = [](const TDateMaskPart& p) { return p.Kind == K::Month || p.Kind == K::MonthName; };
    auto isTime = [](const TDateMaskPart& p) { return IsTimeLevel(PartLevel(p.Kind)) || p.Kind == K::Fraction; };
    bool monthSeen = false;
    for (size_t k = 0; k < parts.size(); ++k) {
        const bool second = monthSeen;
        monthSeen = monthSeen || isMonth(parts[k]);
        if (parts[k].Kind != K::Month) continue;
        // A month next to an hour, minute or second with a time separator
        // (":" or ".") between them.
        for (const bool before : {true, false}) {
            if (before ? k < 2 : k + 2 >= parts.size()) continue;
            const size_t sep = before ? k - 1 : k + 1, other = before ? k - 2 : k + 2;
            if (parts[sep].Kind != K::Separators) continue;
            const std::string& between = parts[sep].Text;
            if (between.find_first_of(":.") != std::string::npos && IsTimeLevel(PartLevel(parts[other].Kind)))
                return found(parts[k], "between time parts");
        }
        // Nothing between it and a time part: "hh24mm", "mmss". A month right
        // before an hour is the usual date-then-time order ("ddmmhh24").
        const bool hourNext = k + 1 < parts.size() &&
                              (parts[k + 1].Kind == K::Hour24 || parts[k + 1].Kind == K::Hour12);
        if ((k > 0 && isTime(parts[k - 1])) || (k + 1 < parts.size() && isTime(parts[k + 1]) && !hourNext))
            return found(parts[k], "right next to a time part");
        // After the hour across any separator, with no day or year after it
        // ("hh24 mm", "hh24-mm", "hh24/mm"): the hour's minutes, which the
        // month would drop.
        if (k >= 2 && parts[k - 1].Kind == K::Separators &&
            (parts[k - 2].Kind == K::Hour24 || parts[k - 2].Kind == K::Hour12)) {
            bool dateAfter = false;
            for (size_t j = k + 1; j < parts.size(); ++j)
                dateAfter = dateAfter || (PartLevel(parts[j].Kind) >= 0 && !IsTimeLevel(PartLevel(parts[j].Kind)));
            if (!dateAfter) return found(parts[k], "after the hour");
        }
        if (second) return found(parts[k], "after another month");
    }
    return {};
}
