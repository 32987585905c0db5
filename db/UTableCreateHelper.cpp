#include "db/UTableCreateHelper.h"

#include "core/ULog.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"

namespace {
std::string Text(const TNamedValues& l) {
    std::string out;
    for (const auto& s : l.ToStrings()) out += s + "\r\n";
    return out;
}
}  // namespace

void TTableCreateHelper::BuildColumnTypes(const TNamedValues& fieldTypes, const std::string& kind) {
    FMap.SetDBKind(kind);
    TLogger* log = TLog::GetLogger("Global");
    if (log->Accepts(LOG_DEBUG)) log->Debug("Source DB Type: Query\r\n" + Text(fieldTypes));
    TypedColumns.Clear();
    for (const auto& [name, fieldType] : fieldTypes.Items()) {
        std::string type = FMap.GetDBTypeName(fieldType);
        int i = TypedColumns.IndexOfName(name);
        if (type.empty()) {
            if (i >= 0) {
                std::vector<TNamedValues::TEntry> rest;
                TNamedValues copy;
                for (size_t k = 0; k < TypedColumns.Count(); ++k)
                    if (static_cast<int>(k) != i) copy.Add(TypedColumns.Name(k), TypedColumns.ValueAt(k));
                TypedColumns = copy;
            }
            continue;
        }
        TypedColumns.SetValue(name, type);
    }
    auto helper = TDBObjectFactory::NewDBHelper(kind);
    std::vector<std::string> lines = TypedColumns.ToStrings();
    helper->AdjustFieldTypes(lines);
    TypedColumns = TNamedValues::FromStrings(lines);
    if (log->Accepts(LOG_DEBUG)) log->Debug("Dest DB Type: " + kind + "\r\n" + Text(TypedColumns));
}

TNamedValues TTableCreateHelper::ColumnList(const std::string& defaultFieldType) const {
    if (!TypedColumns.Empty()) return TypedColumns;
    TNamedValues out;
    for (size_t i = 0; i < BareColumns.size(); ++i) {
        std::string name = BareColumns[i].empty() ? "Field_" + std::to_string(i) : BareColumns[i];
        if (out.Contains(name)) {
            std::string candidate;
            for (int k = 2;; ++k) {
                candidate = name + "_" + std::to_string(k);
                if (!out.Contains(candidate)) break;
            }
            name = candidate;
        }
        out.Add(name, defaultFieldType);
    }
    return out;
}
