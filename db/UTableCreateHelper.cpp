#include "db/UTableCreateHelper.h"

#include "core/ULog.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/UTableCreator.h"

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
    // Every source column gets a column of its own: a name that repeats
    // (ignoring case, as the database does) is numbered the way the create-table
    // dialog numbers it, so that no column of the sheet is left without a field.
    std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator(kind);
    const int maxLength = creator ? creator->GetMaxFieldNameLength() : 255;
    TypedColumns.Clear();
    for (const auto& [sourceName, fieldType] : fieldTypes.Items()) {
        std::string name = sourceName;
        while (TypedColumns.Contains(name)) name = MakeNumberedName(name, maxLength, 4);
        // An empty type is kept: the dialog gives such a column the default type.
        TypedColumns.Add(name, FMap.GetDBTypeName(fieldType));
    }
    auto helper = TDBObjectFactory::NewDBHelper(kind);
    if (helper) helper->AdjustFieldTypes(TypedColumns);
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
