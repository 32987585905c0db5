/*
 * Holds a destination's field map in four stores: FieldNames gives the order, while date formats,
 * values and flags are looked up by name. An index is therefore turned into a name first, and two
 * entries whose names differ in case alone share one format and one value. ClearItems empties the
 * four together, so that a new map starts without leftovers. PrepareConvert ends in the concrete
 * part's PrepareDataWriter, which sets up the run's writer.
 */
#include "engine/UDestOptions.h"

#include "core/UStringUtil.h"

#include "engine/UDataWriter.h"
#include "engine/UDateFormatMatcher.h"

void ClearDestItemInfo(TDestItemInfo& info) {
    info.FieldName.clear();
    info.DateFormat.clear();
    info.Value.clear();
    info.Flag = false;
}

std::string TNameValueList::Get(const std::string& name) const {
    for (const auto& [n, v] : FItems)
        if (SameText(n, name)) return v;
    return {};
}

void TNameValueList::Set(const std::string& name, const std::string& value) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (SameText(it->first, name)) {
            // An empty value removes the entry, as a name=value list does.
            if (value.empty()) FItems.erase(it);
            else it->second = value;
            // Leave at once: after the erase the iterator is invalid and the loop must not advance
            // it.
            return;
        }
    }
    if (!value.empty()) FItems.emplace_back(name, value);
}

TDestOptions::TDestOptions() = default;

// Defined here because the header only declares TDataWriter, and deleting Writer needs the full
// type.
TDestOptions::~TDestOptions() = default;

bool TDestOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TDestOptions*>(&other);
    return o && FieldNames == o->FieldNames && DateFormats == o->DateFormats && Values == o->Values;
}

void TDestOptions::FreeParts() { Writer.reset(); }

void TDestOptions::PrepareConvert() {
    AfterLoad();
    PrepareDataWriter();
}

void TDestOptions::ClearItems() {
    FieldNames.clear();
    DateFormats.Clear();
    Values.Clear();
    FlaggedNames.clear();
}

void TDestOptions::AddItemChecked(const TDestItemInfo& info) {
    FieldNames.push_back(info.FieldName);
    if (!info.FieldName.empty() && Matcher && Matcher->IsDateField(info.FieldName) && !info.DateFormat.empty())
        DateFormats.Set(info.FieldName, info.DateFormat);
    if (!info.Value.empty()) Values.Set(info.FieldName, info.Value);
    if (info.Flag) FlaggedNames.push_back(info.FieldName);
}

void TDestOptions::AddItem(const TDestItemInfo& info) {
    FieldNames.push_back(info.FieldName);
    // An empty format is skipped, not passed to Set, which would erase the one an earlier entry of
    // the same name stored.
    if (!info.DateFormat.empty()) DateFormats.Set(info.FieldName, info.DateFormat);
    if (!info.Value.empty()) Values.Set(info.FieldName, info.Value);
    if (info.Flag) FlaggedNames.push_back(info.FieldName);
}

std::string TDestOptions::GetFieldName(int i) const {
    // An index out of range gives an empty name, not an error.
    return i >= 0 && i < FieldCount() ? FieldNames[static_cast<size_t>(i)] : std::string();
}

std::string TDestOptions::GetDateFormat(int i) const { return DateFormats.Get(GetFieldName(i)); }

std::string TDestOptions::GetValue(int i) const { return Values.Get(GetFieldName(i)); }

bool TDestOptions::IsFlagged(int i) const {
    std::string name = GetFieldName(i);
    if (i < 0 || i >= FieldCount()) return false;
    for (const auto& n : FlaggedNames)
        if (SameText(n, name)) return true;
    return false;
}
