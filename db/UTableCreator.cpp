/*
 * Builds the SQL for a new table and its indexes from a TTableInfo and runs it through an
 * executor. A subclass supplies the dialect (types, clauses, limits, helper), and Init must have
 * run before names are checked or SQL is built, because it sets the character lists and FHelper.
 * BuildAll adds not-null flags to the shared TTableInfo, then BuildCreateSql settles FFinalNames,
 * which BuildIndexSqls and CheckNameBytes read, so their order is fixed. Execute calls BuildAll
 * itself, while GetSqlText joins what the last build left.
 */
#include "db/UTableCreator.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "db/UDBHelper.h"
#include "db/UDBImportSettings.h"
#include "db/USqlExecutor.h"
#include "db/UTableInfo.h"

namespace {

// Length in characters of UTF-8 text, and the byte offset after n characters.
size_t CharCount(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: "né" has 3 bytes and gives 2.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
std::string CutChars(const std::string& s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Byte i starts the character after the first n, so the cut falls between characters;
            // shorter text comes back whole.
            if (chars == n) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

// The longest prefix of whole UTF-8 characters that is at most n bytes long.
std::string CutBytes(const std::string& s, size_t n) {
    if (s.size() <= n) return s;
    // s[end] is the first byte dropped. While it continues a character, the cut moves back to that
    // character's lead byte: "aé" (3 bytes) with n = 2 gives "a".
    size_t end = n;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

// Empty parts are kept: "a,,b" gives three parts, and empty text gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t b = 0;
    for (;;) {
        size_t e = s.find(sep, b);
        out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return out;
}

// An empty tail matches any text, so an index name gets no suffix when the table name is empty.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && LowerCase(s.substr(s.size() - tail.size())) == LowerCase(tail);
}

}  // namespace

TTableCreator::TTableCreator() = default;
// Defined here because FHelper is a unique_ptr to a class the header merely declares; destroying
// it needs the full type.
TTableCreator::~TTableCreator() = default;

void TTableCreator::Init() {
    FillTypeNames();
    FillLobTypes();
    FQuoteChars = {"\"", "[", "]"};
    FRemovedChars = {"(", ")", "'", "#", "$"};
    FReplacedChars = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
    FWideChars = {"\xEF\xBC\x88", "\xEF\xBC\x89"};
    FHelper = CreateHelper();
    // Needs FHelper, and runs before the configured default is read, so the list holds the default
    // type the subclass set, not the configured one.
    FFieldTypeModes = {LowerCase(FDefaultFieldType), LowerCase(FHelper->GetClobTypeName())};
    const std::string configured = TDBImportSettings::GetDefaultFieldType();
    if (!configured.empty()) FDefaultFieldType = configured;
}

std::string TTableCreator::GetQualifiedTableName() const {
    if (!FTableInfo) throw std::runtime_error("TTableCreator: no table information has been set");
    return FHelper->QualifiedName(FTableInfo->Schema, FTableInfo->Table);
}

// Turns free text into a usable name: " Unit Price (EUR) " is trimmed, loses its brackets and has
// its blanks replaced, giving "Unit_Price_EUR". The length is measured after that, in characters,
// because removals shorten the text. TransformName comes last and has the final say on the result.
std::string TTableCreator::Normalize(const std::string& text, int maxLength) const {
    std::string s = TrimSpace(text);
    for (const auto& q : FQuoteChars) ReplaceAll(s, q, "");
    for (const auto& r : FRemovedChars) ReplaceAll(s, r, "");
    for (const auto& r : FReplacedChars) ReplaceAll(s, r, "_");
    for (const auto& w : FWideChars) ReplaceAll(s, w, "_");
    if (CharCount(s) > static_cast<size_t>(maxLength)) s = CutChars(s, static_cast<size_t>(maxLength));
    return TransformName(s);
}

std::string TTableCreator::NormalizeTableName(const std::string& text) const {
    return Normalize(text, GetMaxTableNameLength());
}

std::string TTableCreator::NormalizeFieldName(const std::string& text) const {
    return Normalize(text, GetMaxFieldNameLength());
}

// Returns an empty string for an accepted name, otherwise the message to show. Length is tested
// first, so an overlong name is reported for its length alone.
std::string TTableCreator::Validate(const std::string& name, const char* what, int maxLength) const {
    if (CharCount(name) > static_cast<size_t>(maxLength))
        return std::string(what) + " length can not > " + std::to_string(maxLength) + ".";
    std::string found;
    for (const auto& list : {&FRemovedChars, &FReplacedChars})
        for (const auto& c : *list)
            if (name.find(c) != std::string::npos) found += c + " ";
    if (found.empty()) return {};
    return std::string(what) + " can not contain char \" " + found + " \".";
}

std::string TTableCreator::ValidateTableName(const std::string& name) const {
    return Validate(name, "Table Name", GetMaxTableNameLength());
}
std::string TTableCreator::ValidateFieldName(const std::string& name) const {
    return Validate(name, "Field Name", GetMaxFieldNameLength());
}
std::string TTableCreator::ValidateIndexName(const std::string& name) const {
    return Validate(name, "Index Name", GetMaxFieldNameLength());
}

// Changes the caller's TTableInfo: flags added to NotNulls stay there after the call, and nothing
// here takes them back if a key or index is dropped later.
void TTableCreator::BuildAll() {
    if (!FTableInfo) throw std::runtime_error("TTableCreator: no table information has been set");
    TTableInfo& info = *FTableInfo;
    // The user's not-null choices stay; key columns and one-column unique
    // index columns are added to them.
    for (const auto& name : info.FieldNames)
        if (info.IsPrimaryKey(name)) info.NotNulls.SetValue(name, TTableInfo::FlagText(true));
    for (const auto& [index, kind] : info.IndexKinds.Items()) {
        if (kind != "UNIQUE") continue;
        const std::string cols = TrimSpace(info.IndexColumns.Value(index));
        if (!cols.empty() && cols.find(',') == std::string::npos)
            info.NotNulls.SetValue(cols, TTableInfo::FlagText(true));
    }
    BuildCreateSql();
    BuildIndexSqls();
    CheckNameBytes();
}

// Counts bytes, where the other limits count characters. It needs FFinalNames, so it runs after
// the create statement is built; when it raises, FCreateSql and FIndexSqls are already filled.
void TTableCreator::CheckNameBytes() const {
    if (GetMaxNameBytes() <= 0) return;
    const size_t max = static_cast<size_t>(GetMaxNameBytes());
    auto check = [&](const char* what, const std::string& name) {
        if (name.size() > max)
            throw std::runtime_error(std::string(what) + " \"" + name + "\" is " + std::to_string(name.size()) +
                                     " bytes long; the database allows at most " + std::to_string(max) +
                                     " bytes in a name.");
    };
    check("Schema name", TrimSpace(FTableInfo->Schema));
    check("Table name", TrimSpace(FTableInfo->Table));
    for (const auto& name : FFinalNames) check("Field name", name);
}

void TTableCreator::BuildCreateSql() {
    TTableInfo& info = *FTableInfo;
    const size_t max = static_cast<size_t>(GetMaxFieldNameLength());
    FFinalNames.clear();
    for (const auto& original : info.FieldNames) {
        std::string name = CharCount(original) > max ? CutChars(original, max) : original;
        if (IndexOfName(FFinalNames, name) >= 0) {
            if (CharCount(name) == max) name = CutChars(name, max - 2);
            std::string candidate;
            for (int n = 2;; ++n) {
                // The first free number is taken, so a third "A" becomes "A_3" once "A" and "A_2"
                // are in the list.
                candidate = name + "_" + std::to_string(n);
                if (IndexOfName(FFinalNames, candidate) < 0) break;
            }
            name = candidate;
        }
        FFinalNames.push_back(name);
    }
    std::string sql = "create table " + GetQualifiedTableName() + " (\r\n";
    std::string keys;
    for (const auto& name : FFinalNames) {
        // FieldInfo is how the subclass's clause methods see the current column, so it must be
        // filled completely before GetDefaultClause or GetIdentityClause is called.
        FieldInfo.Name = name;
        FieldInfo.TypeText = info.Types.Value(name);
        if (FieldInfo.TypeText.empty()) FieldInfo.TypeText = FDefaultFieldType;
        FieldInfo.NotNull = info.IsNotNull(name);
        FieldInfo.PrimaryKey = info.IsPrimaryKey(name);
        FieldInfo.AutoIncrement = info.IsAutoIncrement(name);
        FieldInfo.DefaultValue = TrimSpace(info.Defaults.Value(name));
        sql += FHelper->QuoteName(name) + " " + GetTypeText(FieldInfo.TypeText);
        if (!FieldInfo.DefaultValue.empty()) sql += GetDefaultClause();
        if (FieldInfo.NotNull) sql += " not null ";
        if (FieldInfo.AutoIncrement) sql += GetIdentityClause();
        sql += ",\r\n";
        if (FieldInfo.PrimaryKey) keys += FHelper->QuoteName(name) + ",";
    }
    // A clause from the subclass may already declare the primary key on the column. The text is
    // searched for it, since a table takes just one, and the constraint is then left out.
    const std::string upper = UpperCase(sql);
    if (!keys.empty() && upper.find("PRIMARY KEY") == std::string::npos) {
        keys.pop_back();
        // With enough room, the table "Order Items-1" gives the constraint "pk_OrderItems_1"
        // before TransformName.
        std::string pk = info.Table;
        ReplaceAll(pk, " ", "");
        ReplaceAll(pk, "-", "_");
        pk = CutChars("pk_" + pk, static_cast<size_t>(GetMaxFieldNameLength()));
        if (GetMaxNameBytes() > 0) pk = CutBytes(pk, static_cast<size_t>(GetMaxNameBytes()));
        // Quoted, so in the case the database would have folded it to.
        sql += "CONSTRAINT " + FHelper->QuoteName(TransformName(pk)) + " PRIMARY KEY(" + keys + ")";
    } else {
        // No constraint follows, so the comma after the last column has to go; trimming first
        // removes the line break behind it.
        sql = TrimSpace(sql);
        if (!sql.empty() && sql.back() == ',') sql.pop_back();
    }
    sql += "\r\n)" + GetTableSuffix();
    FCreateSql = sql;
}

void TTableCreator::BuildIndexSqls() {
    TTableInfo& info = *FTableInfo;
    FIndexSqls.clear();
    std::vector<std::string> produced;
    for (const auto& [index, columnList] : info.IndexColumns.Items()) {
        // Column lists are typed by hand ("a, b"): each column is trimmed and
        // written as the table's own column of that name, so that blanks or a
        // different case do not name a column that does not exist.
        std::vector<std::string> cols = Split(columnList, ',');
        for (auto& c : cols) {
            c = TrimSpace(c);
            // An exact match beats one found by SameName, so columns whose names differ in case
            // alone stay apart. A name matching neither is kept as typed.
            int exact = -1, loose = -1;
            for (size_t i = 0; i < info.FieldNames.size() && i < FFinalNames.size(); ++i) {
                if (info.FieldNames[i] == c && exact < 0) exact = static_cast<int>(i);
                if (loose < 0 && SameName(info.FieldNames[i], c)) loose = static_cast<int>(i);
            }
            if (exact >= 0) c = FFinalNames[static_cast<size_t>(exact)];
            else if (loose >= 0) c = FFinalNames[static_cast<size_t>(loose)];
        }
        // One key column in the list is enough for the whole index to be left out.
        if (std::any_of(cols.begin(), cols.end(), [&](const std::string& c) { return info.IsPrimaryKey(c); }))
            continue;
        const std::string kind = info.IndexKinds.Value(index);
        std::string name = index;
        // Where index names are shared across tables, the table name keeps them apart: "idx" on
        // ORDERS becomes "idx_ORDERS", while "idx_orders" stays as it is.
        if (!IndexNameIsTableScoped() && !EndsWithNoCase(name, info.Table)) name += "_" + info.Table;
        ReplaceAll(name, " ", "");
        name = CutChars(name, static_cast<size_t>(GetMaxFieldNameLength()));
        if (GetMaxNameBytes() > 0) name = CutBytes(name, static_cast<size_t>(GetMaxNameBytes()));
        ReplaceAll(name, ".", "_");
        // Bounded: after 1000 draws the counter suffix is used instead.
        for (int guard = 0; name.size() > 3 && IndexOfName(produced, name) >= 0; ++guard) {
            // Each draw replaces the last three bytes, so the name does not grow while n is below
            // 100. FRandom starts from a fixed seed, so results repeat: the first draw gives 36,
            // turning "idx_ORDERS" into "idx_ORD_36". The state carries over, so another build on
            // the same object can give other names.
            FRandom = FRandom * 1103515245u + 12345u;
            unsigned n = guard < 1000 ? (FRandom >> 16) % 100 : static_cast<unsigned>(guard);
            name = name.substr(0, name.size() - 3) + "_" + std::to_string(n);
        }
        produced.push_back(name);
        std::string quoted;
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i) quoted += ',';
            quoted += FHelper->QuoteName(cols[i]);
        }
        FIndexSqls.push_back("create " + std::string(kind == "UNIQUE" ? "unique " : "") + "index " +
                             FHelper->QuoteName(TransformName(name)) + " on " +
                             GetQualifiedTableName() + " (" + quoted + ")");
    }
}

// The result speaks for the create statement alone. If that returns false, the indexes are skipped
// but AfterExecute still runs; an exception from a statement bypasses AfterExecute.
bool TTableCreator::Execute() {
    BuildAll();
    if (!FExecutor) throw std::runtime_error("TTableCreator: no SQL executor has been set");
    BeforeExecute();
    bool ok = FExecutor->ExecuteSql(FCreateSql);
    if (ok)
        for (const auto& s : FIndexSqls) FExecutor->ExecuteSql(s);
    AfterExecute();
    return ok;
}

std::string TTableCreator::GetSqlText() const {
    std::string out = FCreateSql + "\r\n";
    for (const auto& s : FIndexSqls) out += s + "\r\n";
    return out;
}
