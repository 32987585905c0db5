#include "db/USqlCreator.h"
#include "engine/UDateMaskNeeds.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "core/ULog.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/UDateTextReader.h"
#include "engine/UDateFormatDetector.h"
#include "engine/UDateFormatParser.h"

namespace {

// The yes/no word a number text is, as the number parser reads it (blanks
// and one pair of quotes around it, any case): "yes" for "'Yes'"; empty
// for any other text.
std::string BooleanWordOf(std::string_view text) {
    std::string_view t = TrimSpaceView(text);
    for (char q : {'\'', '"'})
        if (t.size() >= 2 && t.front() == q && t.back() == q) t = TrimSpaceView(t.substr(1, t.size() - 2));
    // Most number texts are no word: only these first letters start one.
    if (t.empty() || t.size() > 5 || std::string_view("tTfFyYnN\xE6\xE5").find(t.front()) == std::string_view::npos)
        return {};
    const std::string l = LowerCase(t);
    for (std::string_view w : {"true", "false", "y", "n", "yes", "no", "\xE6\x98\xAF", "\xE5\x90\xA6"})
        if (l == w) return l;
    return {};
}

bool IsParamChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@';
}
// Replaces every occurrence of `what` that starts outside a string literal or
// quoted identifier and, when `token` is set, is not followed by a parameter
// character. Text inside literals (values put in earlier) is never touched.
std::string ReplaceOutsideLiterals(const std::string& stmt, const std::string& what, const std::string& with,
                                   bool token) {
    std::string out;
    out.reserve(stmt.size() + with.size());
    size_t i = 0;
    const size_t n = stmt.size();
    // Every field of every row passes through here: text that is neither a
    // quote nor the start of `what` is copied a run at a time.
    const char first = what.empty() ? '\'' : what[0];
    while (i < n) {
        size_t plain = i;
        while (plain < n && stmt[plain] != '\'' && stmt[plain] != '"' && stmt[plain] != first) ++plain;
        out.append(stmt, i, plain - i);
        if (plain == n) break;
        i = plain;
        char c = stmt[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (stmt[j] == c) {
                    if (j + 1 < n && stmt[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            size_t end = j < n ? j + 1 : n;
            out.append(stmt, i, end - i);
            i = end;
            continue;
        }
        if (!what.empty() && stmt.compare(i, what.size(), what) == 0 &&
            (!token || i + what.size() >= n || !IsParamChar(stmt[i + what.size()]))) {
            out += with;
            i += what.size();
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

TSqlCreator::TSqlCreator() = default;
TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(TTableStruct* table) {
    FTable = table;
    FHelper = table ? TDBObjectFactory::NewDBHelper(table->DBKind) : nullptr;
}

std::string TSqlCreator::GetDBType(int index) const {
    return FTable->DBTypes.Value(FTable->FieldNames.at(static_cast<size_t>(index)));
}

TFieldType TSqlCreator::GetFieldType(int index) const {
    auto it = FTable->FieldTypes.find(FTable->FieldNames.at(static_cast<size_t>(index)));
    return it == FTable->FieldTypes.end() ? ftUnknown : it->second;
}

std::string TSqlCreator::GetQualifiedTableName() const {
    return FHelper->QualifiedName(FTable->Schema, FTable->TableName);
}

std::string TSqlCreator::GetTruncateSql() const { return FHelper->GetTruncateSql(GetQualifiedTableName()); }

std::string TSqlCreator::QuoteName(const std::string& name) const { return FHelper->QuoteName(name); }

std::string TSqlCreator::PlainExpr(int i) const {
    const std::string type = GetDBType(i);
    const std::string& p = ParamNames[static_cast<size_t>(i)];
    return type.empty() ? ":" + p : FHelper->GetParamExpr(p, type);
}

std::string TSqlCreator::DateExpr(int i) {
    if (!FHelper->NeedsStringToDateFunction()) return PlainExpr(i);
    const size_t ii = static_cast<size_t>(i);
    const std::string& field = FTable->FieldNames[ii];
    const std::string& mask = FTable->DateMasks.Value(field);
    // The tool reads each text itself, with the mask detected for it alone:
    // no one mask can stand in the statement.
    if (LowerCase(TrimSpaceView(mask)) == TDateFormatParser::kDetectPerRecord) {
        FPerRecord[ii] = 1;
        return PlainExpr(i);
    }
    const TFieldType type = FTable->FieldTypes.empty() ? ftDateTime : GetFieldType(i);
    const std::string sqlMask = FTable->DateParser().GetSqlMask(mask, type);
    const std::string t(TrimSpaceView(sqlMask));
    if (t.empty() || LowerCase(t) == "auto detect") {
        // The database reads the text as it stands, with no mask: the tool
        // checks it first (CheckPlainDateText), on both roads, so that a text
        // no database reads is refused with one reason whichever road it
        // takes, and never stops the SQL file's run.
        if (!FTable->FieldTypes.empty()) FPlainDates[ii] = type;
        FNoMask[ii] = 1;
        return PlainExpr(i);
    }
    const std::string& p = ParamNames[ii];
    size_t pos = sqlMask.find("ParamName");
    if (pos != std::string::npos) return std::string(sqlMask).replace(pos, 9, ":" + p);
    const std::string func = FHelper->GetStringToDateFunction(type);
    const std::string masked = func + "(:" + p + ",'" + FHelper->EscapeString(sqlMask) + "')";
    FHeldColumns[ii] = 1;
    FStmtMasks[ii] = mask;
    // A cell's own date cannot always be written in the mask's form (a
    // two-digit year loses its century, a mask without the day loses the
    // day): it comes in the held form, which the statement reads with a
    // fixed mask. Statements with literals put the held date's own
    // expression in place of this one, row by row.
    // A mask that shows every part of the field's value in numbers carries a
    // cell's own date in its own form: the statement stays as it was, one
    // parameter, no second reading.
    if (MaskCarriesValue(mask, type, KeptSecondDigits(i))) {
        FCarried[ii] = 1;
        return masked;
    }
    if (LiteralValues) return masked;
    const std::string text = "CAST(:" + p + " AS VARCHAR(254))";
    return "CASE WHEN " + text + " LIKE '~%' THEN " + func + "(SUBSTR(" + text + ",2),'" + HeldSqlMask(type) +
           "') ELSE " + masked + " END";
}

bool TSqlCreator::MaskCarriesValue(const std::string& mask, TFieldType type, int keeps) {
    const std::string l = LowerCase(mask);
    auto has = [&](const char* t) { return l.find(t) != std::string::npos; };
    // Names (read by the database in its own language), 12-hour clocks, zones,
    // day numbers of the year and the special masks are left to the held form.
    if (IsSerialMask(mask)) return false;
    for (const char* t : {"mon", "dy", "day", "am", "pm", "a.m", "p.m", "tz", "gmt", "utc", "iso", "ddd", "yyyyy", "j"})
        if (has(t)) return false;
    const bool date = has("yyyy") && has("mm") && has("dd");
    const bool time = has("hh24") && has("mi") && has("ss");
    if (type == ftDate) return date;
    // A time or timestamp keeps its milliseconds (a database may keep them
    // in a TIME field too): only a mask that writes them all carries a
    // cell's own date.
    // A text's own digits of a second past what the mask's fraction reaches
    // (13:14:15.987654 where the first rows gave .fff) would be cut: such a
    // mask leaves them to the held form too, as far as the field keeps them.
    int digits = 0;
    try {
        for (const TDateMaskPart& part : SplitDateMask(mask))
            if (part.Kind == TDateMaskPart::Fraction) digits = std::max(digits, part.Digits);
    } catch (const std::exception&) {
        return false;
    }
    return (type == ftTime || date) && time && digits >= 3 && (keeps < 0 || digits >= std::min(keeps, 9));
}

void TSqlCreator::SetHeldText(size_t i, const TDateTimeValue& v, TFieldType type, std::string_view fraction) {
    // A mask that carries a value writes it in its own form, a text's own
    // digits of a second (else the value's to the microsecond) as far as its
    // fraction reaches; its statement reads no other.
    if (FCarried[i]) {
        FCellText = FTable->DateParser().FormatWithMask(v, FStmtMasks[i], fraction);
        return;
    }
    FCellText = '~';
    AppendHeldText(FCellText, v, type, fraction);
}

const char* TSqlCreator::HeldSqlMask(TFieldType type) {
    // Nine digits of a second: a text's own digits reach the column as far
    // as it keeps them, whatever the mask its first rows gave it.
    if (type == ftDate) return "YYYY-MM-DD";
    if (type == ftTime) return "HH24:MI:SS.FF9";
    return "YYYY-MM-DD HH24:MI:SS.FF9";
}

void TSqlCreator::AppendValueText(std::string& out, const TDateTimeValue& v, bool date, bool time, bool ms) {
    if (date) AppendDatePart(out, v);
    if (date && time) out += ' ';
    if (time) AppendTimePart(out, v);
    if (!ms) return;
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03d", v.Millisecond);
    out += buf;
}

void TSqlCreator::AppendHeldText(std::string& out, const TDateTimeValue& v, TFieldType type,
                                 std::string_view fraction) {
    AppendValueText(out, v, type != ftTime, type != ftDate, false);
    if (type == ftDate) return;
    char ms[8];
    std::snprintf(ms, sizeof ms, "%03d", v.Millisecond);
    const size_t from = out.size() + 1;
    out += '.';
    out.append(fraction.empty() ? std::string_view(ms) : fraction.substr(0, 9));
    out.resize(from + 9, '0');
}

bool TSqlCreator::IsHeldDateText(std::string_view t) {
    // ~yyyy-mm-dd, ~hh:mm:ss.fffffffff or ~yyyy-mm-dd hh:mm:ss.fffffffff, digits where digits go.
    static const std::string_view forms[] = {"~0000-00-00", "~00:00:00.000000000", "~0000-00-00 00:00:00.000000000"};
    for (std::string_view form : forms) {
        if (t.size() != form.size()) continue;
        bool ok = true;
        for (size_t i = 0; i < t.size() && ok; ++i)
            ok = form[i] == '0' ? (t[i] >= '0' && t[i] <= '9') : t[i] == form[i];
        if (ok) return true;
    }
    return false;
}

std::string TSqlCreator::HeldLiteralExpr(int index, std::string_view held) const {
    const TFieldType type = FTable->FieldTypes.empty() ? ftDateTime : GetFieldType(index);
    return FHelper->GetStringToDateFunction(type) + "('" + std::string(held.substr(1)) + "','" + HeldSqlMask(type) +
           "')";
}

void TSqlCreator::Prepare() {
    if (!FTable || !FHelper) throw std::runtime_error("TSqlCreator: no table structure has been set");
    FTable->DateParser().ClearLocaleMaskCache();
    const auto& fields = FTable->FieldNames;
    ParamNames.clear();
    for (const auto& f : fields) {
        std::string p = MakeParamName(f);
        // Only characters the statement's parameter parser reads as part of a
        // name: a ";", "," or non-ASCII letter would end it and leave the rest of
        // the field name in the statement.
        for (char& c : p)
            if (!IsParamChar(c)) c = '_';
        // Bounded: each pass makes the name longer or counts on.
        for (int guard = 0; IndexOfName(ParamNames, p) >= 0 && guard < 100000; ++guard) p = MakeNumberedName(p, 30, 4);
        ParamNames.push_back(p);
    }
    DateFields.clear();
    NumberFields.clear();
    LobFields.clear();
    HasBinaryLob = false;
    if (FTable->FieldTypes.empty()) {
        DateFields = FTable->DateMasks.Names();
        NumberFields = !SourceNumericFields.empty() ? SourceNumericFields : FTable->NumericFields;
    } else {
        for (size_t i = 0; i < fields.size(); ++i) {
            TFieldType t = GetFieldType(static_cast<int>(i));
            if (IsDateTimeFieldType(t)) DateFields.push_back(fields[i]);
            else if (IsNumericFieldType(t)) NumberFields.push_back(fields[i]);
            else if (IsLobFieldType(t)) {
                LobFields.push_back(fields[i]);
                if (IsBinaryLobFieldType(t)) HasBinaryLob = true;
            }
        }
    }
    FNumberFormats.assign(fields.size(), TNumberColumnForm{});
    FDateColumns.assign(fields.size(), 0);
    for (size_t i = 0; i < fields.size(); ++i) FDateColumns[i] = IsDateFieldName(fields[i]) ? 1 : 0;
    FHeldColumns.assign(fields.size(), 0);
    FPerRecord.assign(fields.size(), 0);
    FStmtMasks.assign(fields.size(), std::string());
    FCarried.assign(fields.size(), 0);
    FPlainDates.assign(fields.size(), std::nullopt);
    FNoMask.assign(fields.size(), 0);
    FHeldNotes.assign(fields.size(), THeldNote{});
    FPlaceholderNotes.assign(fields.size(), THeldNote{});
    FCenturyNotes.assign(fields.size(), THeldNote{});
    FRowNoted = false;
    ValueExprs.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        const int ii = static_cast<int>(i);
        if (IsLobFieldName(fields[i])) {
            const std::string type = GetDBType(ii);
            ValueExprs.push_back(type.empty() ? ":" + ParamNames[i] : FHelper->GetLobParamExpr(ParamNames[i], type));
        } else if (IsDateFieldName(fields[i])) {
            ValueExprs.push_back(DateExpr(ii));
        } else {
            ValueExprs.push_back(PlainExpr(ii));
        }
    }
    ClassifyFields();
}

int TSqlCreator::KeptSecondDigits(int i) const {
    if (!IsDateFieldName(FTable->FieldNames[static_cast<size_t>(i)])) return -1;
    const TFieldType type = GetFieldType(i);
    if (type != ftDateTime && type != ftTimeStamp && type != ftTime) return -1;
    // "timestamp(3)", "time(0)": the digits the catalog gives; DB2's
    // TIMESTAMP keeps 6 without a size, its TIME none (the catalog says
    // time(0)); a server would round what it does not keep.
    const std::string dbType = LowerCase(TrimSpaceView(GetDBType(i)));
    const size_t open = dbType.find('(');
    const bool stamp = type != ftTime;
    int digits = stamp ? 6 : -1;
    if (dbType.rfind(stamp ? "timestamp" : "time", 0) == 0 && open != std::string::npos) {
        int p = -1;
        const auto [q, ec] = std::from_chars(dbType.data() + open + 1, dbType.data() + dbType.size(), p);
        if (ec == std::errc() && q < dbType.data() + dbType.size() && *q == ')' && p >= 0 && p <= 12) digits = p;
    }
    return digits;
}

void TSqlCreator::ClassifyFields() {
    const auto& fields = FTable->FieldNames;
    FClasses.assign(fields.size(), TValueClass::Text);
    FDecimalSizes.assign(fields.size(), {0, 0});
    FDecFloatDigits.assign(fields.size(), 0);
    FTextLimits.assign(fields.size(), 0);
    FGraphic.assign(fields.size(), 0);
    FStampDigits.assign(fields.size(), -1);
    FRoundNotes.assign(fields.size(), THeldNote{});
    FBooleanNoted.assign(fields.size(), 0);
    // The catalog's NOT NULL columns, by the names the field map gives them.
    FNotNull.assign(fields.size(), 0);
    for (size_t i = 0; i < fields.size(); ++i)
        for (const auto& column : FTable->NotNullColumns)
            if (column == fields[i]) FNotNull[i] = 1;
    // The key as the update's condition and the upsert's ON clause name it:
    // the last field of its name, in any case.
    FKeyIndex = -1;
    const std::string mode = LowerCase(FTable->WriteMode);
    if (mode == "update" || mode == "upsert") {
        const std::string key = UpperCase(TrimSpaceView(FTable->KeyField));
        for (size_t i = 0; i < fields.size(); ++i)
            if (UpperCase(fields[i]) == key) FKeyIndex = static_cast<int>(i);
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const int ii = static_cast<int>(i);
        TValueClass& c = FClasses[i];
        if (IsLobFieldName(fields[i])) {
            c = TValueClass::Lob;
        } else if (IsDateFieldName(fields[i])) {
            c = TValueClass::Date;
            FStampDigits[i] = KeptSecondDigits(ii);
        } else if (IsBooleanColumn(ii)) {
            c = TValueClass::Boolean;
        } else if (IsNumberFieldName(fields[i])) {
            switch (GetFieldType(ii)) {
            case ftSmallint: case ftShortint: case ftByte: c = TValueClass::SmallInt; break;
            case ftInteger: case ftWord: case ftAutoInc: c = TValueClass::Integer; break;
            case ftLargeint: case ftLongWord: c = TValueClass::BigInt; break;
            case ftBCD: case ftFMTBcd: c = TValueClass::Decimal; break;
            case ftSingle: c = TValueClass::Real; break;
            case ftFloat: case ftCurrency: case ftExtended:
                c = GetCastType(ii) == "REAL" ? TValueClass::Real : TValueClass::Double;
                break;
            default: c = TValueClass::Number; break;
            }
        }
        if (c == TValueClass::Text) {
            // "varchar(40)", "char(20)", "graphic(10)": the length the catalog gives.
            const std::string type = LowerCase(TrimSpaceView(GetDBType(ii)));
            const size_t open = type.find('(');
            const std::string base(TrimSpaceView(std::string_view(type).substr(0, open)));
            const bool graphic = base == "graphic" || base == "vargraphic";
            const bool chars = base == "char" || base == "varchar" || base == "character" || base == "bpchar" ||
                               base == "character varying";
            long long limit = 0;
            if ((graphic || chars) && open != std::string::npos) {
                const auto [q, ec] = std::from_chars(type.data() + open + 1, type.data() + type.size(), limit);
                if (ec != std::errc() || q == type.data() + type.size() || *q != ')') limit = 0;
            }
            FTextLimits[i] = limit > 0 ? limit : 0;
            FGraphic[i] = graphic ? 1 : 0;
            continue;
        }
        if (c != TValueClass::Decimal) continue;
        // "DECIMAL(12,2)", "DECIMAL(5)": the digits the column holds.
        const std::string cast = GetCastType(ii);
        if (cast.rfind("DECFLOAT", 0) == 0) {
            FDecFloatDigits[i] = cast == "DECFLOAT(16)" ? 16 : 34;
            continue;
        }
        const size_t open = cast.find('(');
        if (open == std::string::npos || cast.rfind("DECIMAL(", 0) != 0) continue;
        int precision = 0, scale = 0;
        const char* p = cast.c_str() + open + 1;
        const char* end = cast.c_str() + cast.size();
        auto [q, ec] = std::from_chars(p, end, precision);
        if (ec != std::errc()) continue;
        while (q < end && (*q == ' ' || *q == ',')) ++q;
        if (q < end && *q != ')') std::from_chars(q, end, scale);
        if (precision > 0 && scale >= 0 && scale <= precision) FDecimalSizes[i] = {precision, scale};
    }
}

void TSqlCreator::CheckKeyField() const {
    const std::string key = UpperCase(TrimSpaceView(FTable->KeyField));
    bool found = false;
    for (const auto& f : FTable->FieldNames)
        if (UpperCase(f) == key) found = true;
    if (key.empty() || !found)
        throw std::runtime_error("Can not build the " + LowerCase(FTable->WriteMode) + " statement for " +
                                 GetQualifiedTableName() + ": the key field \"" + FTable->KeyField +
                                 "\" is not one of the mapped fields");
}

std::string TSqlCreator::BuildWriteSql() {
    Prepare();
    const std::string mode = LowerCase(FTable->WriteMode);
    if (mode == "update") return BuildUpdateSql();
    if (mode == "upsert") {
        CheckKeyField();
        return BuildUpsertSql();
    }
    return BuildInsertSql();
}

std::string TSqlCreator::BuildInsertSql() const {
    std::string exprs;
    for (size_t i = 0; i < ValueExprs.size(); ++i) {
        if (i) exprs += ',';
        exprs += ValueExprs[i];
    }
    return "insert into " + GetQualifiedTableName() + " (" + FHelper->QuoteNameList(FTable->FieldNames) + ") \r\n" +
           "  values (" + exprs + ") ";
}

std::string TSqlCreator::BuildInsertParamSql() {
    Prepare();
    // The parameters carry the made-up names of Prepare: a field's own name may
    // hold anything (blanks, quotes, a ")") and must never be parsed as SQL.
    std::string params;
    for (size_t i = 0; i < ParamNames.size(); ++i) {
        if (i) params += ',';
        params += ":" + ParamNames[i];
    }
    return "insert into " + GetQualifiedTableName() + " (" + FHelper->QuoteNameList(FTable->FieldNames) + ") \r\n" +
           "  values (" + params + ") ";
}

std::string TSqlCreator::BuildUpdateSql() const {
    CheckKeyField();
    const std::string key = UpperCase(FTable->KeyField);
    std::string assigns, cond;
    const auto& fields = FTable->FieldNames;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (UpperCase(fields[i]) == key) {
            cond = "where " + QuoteName(fields[i]) + "=" + ValueExprs.at(i) + " ";
        } else {
            assigns += QuoteName(fields[i]) + "=" + ValueExprs.at(i) + ",";
        }
    }
    if (!assigns.empty()) assigns.pop_back();
    return "update " + GetQualifiedTableName() + " set " + assigns + "\r\n" + cond;
}

std::string TSqlCreator::BuildUpsertSql() const {
    // The key names the mapped field as the update does (without regard to
    // case); the statement quotes the field's own name, so a key typed "id"
    // finds the column "ID".
    std::string key = FTable->KeyField;
    const std::string upper = UpperCase(TrimSpaceView(key));
    for (const auto& f : FTable->FieldNames)
        if (UpperCase(f) == upper) key = f;
    // The source rows of the statement carry no column types of their own:
    // each value is cast to its field's type, so that a bound text lands in
    // a DECIMAL or DATE column as it would in an insert. An explicit cast to
    // a shorter text cuts the value without a word, where the insert refuses
    // it: a text is cast one character wider than its column, so that a
    // value that does not fit still reaches the column too long and is
    // refused there with the server's own reason, as an append's would be.
    std::vector<std::string> typed(ValueExprs);
    for (size_t i = 0; i < typed.size(); ++i) {
        const std::string type = WidenTextCast(GetCastType(static_cast<int>(i)));
        if (!type.empty()) typed[i] = "CAST(" + typed[i] + " AS " + type + ")";
    }
    return FHelper->BuildUpsertSql(FTable->Schema, FTable->TableName, key, FTable->FieldNames, typed);
}

std::string TSqlCreator::WidenTextCast(const std::string& castType) {
    // "CHAR(n)" and "VARCHAR(n)" as GetCastType gives them; anything else unchanged.
    const bool isChar = castType.rfind("CHAR(", 0) == 0;
    if (!isChar && castType.rfind("VARCHAR(", 0) != 0) return castType;
    const size_t open = castType.find('(');
    const std::string digits = castType.substr(open + 1, castType.size() - open - 2);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
        return castType;
    const long long width = std::stoll(digits) + 1;
    // The widest VARCHAR the server takes; a longer column's source value is
    // cast to a CLOB, which the server assigns to the column only when it fits.
    constexpr long long kMaxVarchar = 32672;
    if (width > kMaxVarchar) return "CLOB(" + std::to_string(width) + ")";
    // VARCHAR for a CHAR column too: a CHAR one wider would pad the value
    // with a blank, and CHAR stops at 254.
    return "VARCHAR(" + std::to_string(width) + ")";
}

std::string TSqlCreator::GetCastType(int index) const {
    // The catalog's type text ("decimal(12,2)", "varchar(20)", "float8") first,
    // then the field's type; a type whose size is not known is not cast, so
    // that no value is cut to a default size.
    const std::string dbType = LowerCase(TrimSpaceView(GetDBType(index)));
    const size_t open = dbType.find('(');
    std::string base(TrimSpaceView(std::string_view(dbType).substr(0, open)));
    std::string args;
    if (open != std::string::npos) {
        const size_t close = dbType.find(')', open);
        if (close != std::string::npos) args = dbType.substr(open + 1, close - open - 1);
    }
    bool sized = !args.empty();
    for (char c : args)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == ' ')) sized = false;
    if (!sized) args.clear();
    auto withSize = [&](const char* name) { return args.empty() ? std::string() : std::string(name) + "(" + args + ")"; };
    if (base == "decimal" || base == "numeric" || base == "dec" || base == "num") return withSize("DECIMAL");
    if (base == "decfloat") return args.empty() ? std::string("DECFLOAT") : "DECFLOAT(" + args + ")";
    if (base == "double" || base == "double precision" || base == "float8" || base == "float") return "DOUBLE PRECISION";
    if (base == "real" || base == "float4") return "REAL";
    if (base == "date") return "DATE";
    if (base == "time" || base == "time without time zone") return "TIME";
    if (base == "timestamp" || base == "timestamp without time zone") return "TIMESTAMP";
    if (base == "char" || base == "character" || base == "bpchar" || base == "nchar") return withSize("CHAR");
    if (base == "varchar" || base == "character varying" || base == "nvarchar") return withSize("VARCHAR");
    if (base == "smallint" || base == "int2") return "SMALLINT";
    if (base == "integer" || base == "int" || base == "int4") return "INTEGER";
    if (base == "bigint" || base == "int8") return "BIGINT";
    if (base == "boolean" || base == "bool") return "BOOLEAN";
    if (!base.empty()) return std::string();  // a type of the catalog's own: left to the server
    switch (GetFieldType(index)) {
    case ftSmallint: case ftShortint: case ftByte: return "SMALLINT";
    case ftInteger: case ftWord: case ftAutoInc: return "INTEGER";
    case ftLargeint: case ftLongWord: return "BIGINT";
    case ftFloat: case ftExtended: return "DOUBLE PRECISION";
    case ftSingle: return "REAL";
    case ftDate: return "DATE";
    case ftTime: return "TIME";
    case ftDateTime: case ftTimeStamp: return "TIMESTAMP";
    case ftBoolean: return "BOOLEAN";
    default: return std::string();
    }
}

bool TSqlCreator::IsNullValue(const std::string& field, std::string_view value) const {
    int i = FTable->NullIfValues.IndexOfName(field);
    if (i < 0) return false;
    return UpperCase(value) == UpperCase(FTable->NullIfValues.ValueAt(static_cast<size_t>(i)));
}

TSqlCreator::TNullClass TSqlCreator::NullClassOf(TFieldType type) {
    if (IsLobFieldType(type)) return TNullClass::Text;
    if (IsDateTimeFieldType(type)) return TNullClass::Date;
    if (type == ftBoolean || IsNumericFieldType(type)) return TNullClass::Number;
    return TNullClass::Text;
}

bool TSqlCreator::IsNullText(const std::string& field, std::string_view value, TNullClass kind) const {
    if (IsNullWord(value) || IsNullValue(field, value)) return true;
    if (kind == TNullClass::Text) return false;
    const std::string_view t = TrimSpaceView(value);
    if (IsNullWord(t) || IsEmptyValueText(t)) return true;
    return kind == TNullClass::Date && IsNullLikeDate(t);
}

bool TSqlCreator::IsNullText(int index, std::string_view value, TFieldType type) {
    const std::string& field = FTable->FieldNames.at(static_cast<size_t>(index));
    if (IsNullWord(value) || IsNullValue(field, value)) return true;
    // Most texts are none of the words: the column's class is looked up only for those that are.
    const std::string_view t = TrimSpaceView(value);
    if (!IsNullWord(t) && !IsNullLikeDate(t)) return false;
    TNullClass kind = NullClassOf(type);
    if (kind == TNullClass::Text && !IsLobFieldType(type) && IsBooleanColumn(index)) kind = TNullClass::Number;
    if (!IsNullText(field, value, kind)) return false;
    if (kind == TNullClass::Date) NotePlaceholderDate(index, t);
    return true;
}

bool TSqlCreator::IsPlaceholderDate(std::string_view t) {
    // IsNullLikeDate's texts with digits are dates; the others ("-", "null", "N/A") words.
    return IsNullLikeDate(t) && t.find_first_of("0123456789") != std::string_view::npos;
}

void TSqlCreator::NotePlaceholderDate(int index, std::string_view trimmed) {
    const size_t i = static_cast<size_t>(index);
    if (i >= FPlaceholderNotes.size() || !IsPlaceholderDate(trimmed)) return;
    THeldNote& note = FPlaceholderNotes[i];
    std::string position;
    if (NoteInRow(note, CellPosition, position)) note.RowFirst = "\"" + std::string(trimmed) + "\" at" + position;
}

bool TSqlCreator::NoteInRow(THeldNote& note, const std::function<std::string()>& where, std::string& position) {
    // Counted once its row is written (KeepRowDates), and dropped with a row
    // that is not (DropRowDates).
    note.InRow = true;
    FRowNoted = true;
    if (note.Count != 0 || !note.First.empty() || !note.RowFirst.empty()) return false;
    try {
        position = where ? where() : std::string();
    } catch (...) {
        // A position the source cannot tell: the note goes without it.
    }
    return true;
}

void TSqlCreator::CheckStorableText(int index, std::string_view value) const {
    const size_t at = value.find('\0');
    if (at == std::string_view::npos) return;
    const std::string field = index >= 0 && static_cast<size_t>(index) < FTable->FieldNames.size()
                                  ? FTable->FieldNames[static_cast<size_t>(index)]
                                  : "#" + std::to_string(index);
    throw std::runtime_error("The text of field " + field + " holds a NUL character (U+0000) after " +
                             std::to_string(at) + " bytes, which the database cannot store");
}

bool TSqlCreator::IsNullLikeDate(std::string_view t) {
    // Every date text of every row is asked: most are real dates, and none of
    // the placeholders ends in another digit than 0 or 1.
    if (!t.empty() && t.back() >= '2' && t.back() <= '9') return false;
    static constexpr std::string_view exact[] = {"", "-", "--", "null", "1899-12-31", "1899-12-31 00:00:00",
                                                 "1900-01-01", "1900-01-01 00:00:00", "0000-00-00 00:00:00.0",
                                                 "00-00-0000", "0/0/0 0:0:0.0"};
    for (std::string_view e : exact)
        if (t == e) return true;
    return t.size() == 3 && (t[0] == 'n' || t[0] == 'N') && t[1] == '/' && (t[2] == 'a' || t[2] == 'A');
}

std::string_view TSqlCreator::ReduceAtParentheses(std::string_view text) {
    size_t open = text.find('(');
    if (open != std::string_view::npos && text.find('(', open + 1) == std::string_view::npos) {
        // Only blanks and a dollar sign before the bracket, only blanks after its close.
        std::string_view before = TrimSpaceView(text.substr(0, open));
        if (before.substr(0, 2) == "US") before.remove_prefix(2);
        if (!before.empty() && before.front() == '$') before = TrimSpaceView(before.substr(1));
        const std::string_view whole = TrimSpaceView(text);
        if (before.empty() && !whole.empty() && whole.back() == ')' && whole.find(')') == whole.size() - 1)
            return text;
    }
    if (open == std::string_view::npos) return text;
    size_t close = text.find(')', open + 1);
    return close == std::string_view::npos ? text.substr(open + 1) : text.substr(open + 1, close - open - 1);
}

bool TSqlCreator::ParseBooleanText(std::string_view text, bool& value) {
    const std::string l = LowerCase(TrimSpaceView(text));
    if (l == "true" || l == "y" || l == "yes" || l == "\xE6\x98\xAF") {
        value = true;
        return true;
    }
    if (l == "false" || l == "n" || l == "no" || l == "\xE5\x90\xA6") {
        value = false;
        return true;
    }
    std::string_view s = l;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (!s.empty() && ptr == s.data() + s.size() && ec == std::errc::result_out_of_range) {
        // A number past a double's range either way (1e5000, 1e-7000) is
        // still no zero.
        value = true;
        return true;
    }
    // NaN and the infinities are no numbers here either ("nan" would be true).
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v != 0;
    return true;
}

std::string TSqlCreator::ParseNumber(int index, std::string_view text, const std::string& target) {
    const size_t i = static_cast<size_t>(index);
    if (i >= FNumberFormats.size()) FNumberFormats.resize(FTable->FieldNames.size());
    TNumberColumnForm& column = FNumberFormats.at(i);
    const bool first = column.Form == nfUndefined;
    const bool commaBefore = column.ShownComma;
    // The column remembers the separator its values showed, so that an
    // ambiguous "1,234" after "1,5" is refused rather than guessed.
    std::string result = FNumberParser.ConvertNumberText(text, column, target);
    CheckNumberText(result, text);
    // A column read as hexadecimal or with a decimal comma reads its values
    // differently from the others: the run's log says so, so that a user
    // sees why.
    const bool hex = first && column.Form == nfHex;
    const bool comma = !commaBefore && column.ShownComma;
    // A number field reads the yes/no words as 1 and 0, as a Boolean cell:
    // the log names the first such word of each field, so that a user sees
    // why a word landed as a number.
    if (i < FBooleanNoted.size() && !FBooleanNoted[i]) {
        const std::string word = BooleanWordOf(text);
        if (!word.empty()) {
            FBooleanNoted[i] = 1;
            const std::string note = "In TSqlCreator.ParseNumber, " + FTable->FieldNames.at(i) + " => " +
                                     NumberFormatName(nfBoolean) + ": the number field reads '" +
                                     std::string(TrimSpaceView(text)) + "' as " + result +
                                     " (true, yes and y as 1; false, no and n as 0)";
            TLog::GetLogger("Global")->Info(note);
            TLog::GetLogger("cmdline")->Info(note);
        }
    }
    if (hex || comma || first) {
        TLogger* log = TLog::GetLogger("Global");
        const uint8_t level = hex || comma ? LOG_INFO : LOG_DEBUG;
        const std::string note = "In TSqlCreator.ParseNumber, " + FTable->FieldNames.at(i) + " => " +
                                 NumberFormatName(hex ? nfHex : comma ? nfNethedland : column.Form);
        if (log->Accepts(level)) log->Log(level, note);
        if (level == LOG_INFO) TLog::GetLogger("cmdline")->Info(note); // the command line's run log
    }
    return result;
}

void TSqlCreator::CheckNumberText(std::string_view number, std::string_view shown) {
    // A sign stands once: "+-5" or "--5" is no number, whichever sign a
    // reader would keep. NaN and the infinities are no value a numeric
    // column can hold.
    std::string_view n = TrimSpaceView(number);
    if (n.empty()) return;
    if (n[0] == '+' || n[0] == '-') {
        n = TrimSpaceView(n.substr(1));
        if (!n.empty() && (n[0] == '+' || n[0] == '-'))
            throw std::runtime_error("'" + std::string(shown) + "' is not a number: it has more than one sign");
    }
    if (n.empty() || (n[0] >= '0' && n[0] <= '9') || n[0] == '.') return;
    const std::string l = LowerCase(n);
    if (l == "nan" || l == "inf" || l == "infinity" || l == "snan" || l == "qnan" || l == "nan()" || l == "1.#inf")
        throw std::runtime_error("'" + std::string(shown) + "' is not a number a numeric field can hold");
}

bool TSqlCreator::IsBooleanColumn(int index) const {
    if (GetFieldType(index) == ftBoolean) return true;
    const std::string type = LowerCase(TrimSpaceView(GetDBType(index)));
    return type == "boolean" || type == "bool";
}

bool TSqlCreator::IsIntegerFieldType(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc || type == ftLargeint ||
           type == ftShortint || type == ftByte || type == ftLongWord;
}

bool TSqlCreator::ExactDecimalText(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::string digits;
    long long pointPos = -1;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'); ++i) {
        if (s[i] == '.') {
            if (pointPos >= 0) return false;
            pointPos = static_cast<long long>(digits.size());
        } else {
            digits += s[i];
        }
    }
    if (digits.empty()) return false;
    if (pointPos < 0) pointPos = static_cast<long long>(digits.size());
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return false;
        long long exponent = 0;
        std::string_view rest = s.substr(i + 1);
        if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
        auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), exponent);
        if (ec != std::errc() || p != rest.data() + rest.size()) return false;
        // Zero is zero at any power of ten (0E-7000); another number past
        // the exponents a decimal field holds is no plain number here.
        const bool zero = digits.find_first_not_of('0') == std::string::npos;
        if (!zero && (exponent > 6200 || exponent < -6200)) return false;
        if (!zero) pointPos += exponent;
    }
    // Place the point, padding with zeros on either side.
    if (pointPos <= 0) {
        digits.insert(0, static_cast<size_t>(-pointPos) + 1, '0');
        pointPos = 1;
    } else if (pointPos > static_cast<long long>(digits.size())) {
        digits.append(static_cast<size_t>(pointPos) - digits.size(), '0');
    }
    std::string intPart = digits.substr(0, static_cast<size_t>(pointPos));
    std::string fracPart = digits.substr(static_cast<size_t>(pointPos));
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    while (!fracPart.empty() && fracPart.back() == '0') fracPart.pop_back();
    bool zero = intPart == "0" && fracPart.empty();
    if (negative && !zero) out += '-';
    out += intPart;
    if (!fracPart.empty()) out += "." + fracPart;
    return true;
}

std::string TSqlCreator::WholeNumberText(std::string_view number, std::string_view shown, const std::string& field) {
    std::string out;
    if (!ExactDecimalText(TrimSpaceView(number), out))
        throw std::runtime_error("'" + std::string(shown) + "' is not a valid integer value");
    if (out.find('.') != std::string::npos)
        throw std::runtime_error("'" + std::string(shown) + "' has a fractional part (" + ShownDecimal(out) +
                                 "); the integer field " + field + " takes whole numbers only");
    return out;
}

TDateTimeValue TSqlCreator::ParseDate(int index, std::string_view text) {
    const std::string& field = FTable->FieldNames.at(static_cast<size_t>(index));
    std::string mask = FTable->DateMasks.Value(field);
    if (mask.empty()) {
        mask = FTable->DateParser().Detect(text);
        FTable->DateMasks.SetValue(field, mask);
    }
    return FTable->DateParser().ParseText(text, mask);
}

std::string TSqlCreator::FormatDateValue(int index, std::string_view text) {
    const size_t i = static_cast<size_t>(index);
    if (i < FHeldColumns.size()) {
        // A cell's own date, already in the form the statement reads.
        if (FHeldColumns[i] && IsHeldDateText(text)) return std::string(text);
        if (FPerRecord[i]) return ReadPerRecord(index, text);
    }
    return FormatDateByMask(index, FTable->FieldNames.at(i), text,
                            FTable->FieldTypes.empty() ? ftDateTime : GetFieldType(index));
}

std::string TSqlCreator::FormatDateValue(const std::string& field, std::string_view text) {
    const int index = IndexOfName(FTable->FieldNames, field);
    return index >= 0 ? FormatDateValue(index, text) : FormatDateByMask(-1, field, text, ftDateTime);
}

std::string TSqlCreator::ReadPerRecord(int index, std::string_view text) {
    TDateFormatParser& parser = FTable->DateParser();
    const std::string& field = FTable->FieldNames.at(static_cast<size_t>(index));
    const std::string mask = parser.Detect(text);
    if (mask == TDateFormatParser::kCannotDetect)
        throw std::runtime_error("'" + std::string(text) + "' is in no date format the tool knows; field " + field +
                                 " reads each text with the format detected for it (Detect Per Record)");
    const TFieldType type = GetFieldType(index);
    // A serial is read by the one rounding of serials.
    const TDateTimeValue v = IsSerialMask(mask) ? TDateFormatParser::SerialValue(text) : parser.ParseText(text, mask);
    // The text must show what the field takes: a time alone is no date, a
    // date alone no time of day.
    const std::string l = LowerCase(mask);
    const TSerialMask serial = SerialMaskOf(mask);
    const bool day = l.find("yy") != std::string::npos || serial == TSerialMask::Date || serial == TSerialMask::DateTime;
    const bool time = l.find("hh") != std::string::npos || serial == TSerialMask::Time || serial == TSerialMask::DateTime;
    if (type != ftTime && !day)
        throw std::runtime_error("'" + std::string(text) + "' holds a time of day without a date; the field " + field +
                                 " takes a date");
    if (type == ftTime && !time)
        throw std::runtime_error("'" + std::string(text) + "' holds a date without a time of day; the field " + field +
                                 " takes a time");
    // Written in the forms every database reads; an hour 24 as the instant it names.
    return OwnValueText(index, field, text, v, type);
}

namespace {

// No mask: the texts go to the database as they are.
bool IsPlainMask(std::string_view mask) {
    const std::string_view t = TrimSpaceView(mask);
    return t.empty() || LowerCase(t) == "auto detect";
}

bool IsDateTypeField(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

}  // namespace

std::string TSqlCreator::OwnValueText(int index, const std::string& field, std::string_view text, TDateTimeValue v,
                                      TFieldType type) {
    const TFieldType takes = type == ftDate || type == ftTime ? type : ftDateTime;
    if (v.Hour == 24) {
        // 24:00:00 is the midnight that ends its day: a date and time names
        // the next day's 00:00:00, which the tool writes itself (the
        // database would read the hour otherwise, or not at all). A time of
        // day alone would be that day's start, 00:00:00: the end of a day is
        // no time of day, as a duration shown 24:00:00 is none.
        if (takes == ftTime)
            throw std::runtime_error("'" + std::string(text) + "' shows 24:00:00, the midnight that ends a day, "
                                     "which is no time of day; the field " + field +
                                     " takes times of day from 00:00:00 to 23:59:59");
        if (!EndOfDayAsNextMidnight(v))
            throw std::runtime_error("'" + std::string(text) + "' shows 24:00:00 of 9999-12-31, the midnight after "
                                     "the last day a date can hold; the field " + field + " takes no such date");
    }
    FCellText.clear();
    // The digits of a second the text writes, as far as the field keeps
    // them: the reading keeps milliseconds.
    const std::string fraction = takes == ftDate ? std::string() : KeptFraction(index, v, LongFractionDigits(text));
    if (TakesHeldDates(index)) {
        // The milli- and microseconds of what the field keeps.
        TDateTimeValue kept = v;
        const std::string us = (fraction + "000000").substr(0, 6);
        kept.Millisecond = (us[0] - '0') * 100 + (us[1] - '0') * 10 + (us[2] - '0');
        kept.Microsecond = (us[3] - '0') * 100 + (us[4] - '0') * 10 + (us[5] - '0');
        SetHeldText(static_cast<size_t>(index), kept, FTable->FieldTypes.empty() ? ftDateTime : type, fraction);
        return FCellText;
    }
    // No mask in the statement: the forms every database reads.
    AppendValueText(FCellText, v, takes != ftTime, takes != ftDate, false);
    if (!fraction.empty()) FCellText += "." + fraction;
    return FCellText;
}

std::string TSqlCreator::KeptFraction(int index, const TDateTimeValue& v, std::string_view fraction) const {
    const size_t i = static_cast<size_t>(index);
    return KeptFractionDigits(fraction, v.Millisecond, index >= 0 && i < FStampDigits.size() ? FStampDigits[i] : -1);
}

bool TSqlCreator::PlainDateText(int index, const std::string& field, std::string_view text, TFieldType type,
                                std::string& out) {
    // Most texts are the tool's own yyyy-mm-dd, hh:mm:ss or both (a cell's
    // date) and go as they are: only a time field's texts beyond hh:mm:ss,
    // and texts that may show the hour 24, need reading.
    const std::string_view t = TrimSpaceView(text);
    const bool mayEndDay = t.find("24:") != std::string_view::npos || t.find("24.") != std::string_view::npos;
    const bool timeOnly = t.size() == 8 && t[2] == ':' && t[5] == ':';
    if (!mayEndDay && (type != ftTime || timeOnly)) return false;
    TDateTimeValue v;
    std::string why;
    bool hasDate = false;
    // A text no database reads goes as it is, refused as before.
    if (!FTable->DateParser().ReadPlainDateText(t, type, v, why, false, &hasDate)) return false;
    if (v.Hour == 24) {
        out = OwnValueText(index, field, text, v, type);
        return true;
    }
    if (type != ftTime || !hasDate) return false;
    // A time field takes the time of day of a date and time, as it takes a
    // cell's and a masked text's; the database would read none from
    // 20240304 13:14:15 or Mar 4 2024 1:14PM. It goes as hh:mm:ss, with the
    // fraction the text writes.
    out.clear();
    if (t.size() > 19 && t[4] == '-' && t[7] == '-' && (t[10] == ' ' || t[10] == 'T' || t[10] == 't') &&
        t[13] == ':' && t[16] == ':' && t[19] == '.' &&
        t.find_first_not_of("0123456789", 20) == std::string_view::npos) {
        out.assign(t.substr(11));
        return true;
    }
    const std::string_view fraction = LongFractionDigits(t);
    AppendValueText(out, v, false, true, fraction.empty() && v.Millisecond != 0);
    if (!fraction.empty()) {
        out += '.';
        out.append(fraction);
    }
    return true;
}

std::string TSqlCreator::FormatDateByMask(int index, const std::string& field, std::string_view text,
                                          TFieldType type) {
    const std::string& mask = FTable->DateMasks.Value(field);
    // A serial is written as what it holds, in the form of the field's type,
    // which the statement's pattern reads (the dialect's GetSqlMask).
    if (IsSerialMask(mask)) {
        try {
            return TDateFormatParser::SerialText(text, type == ftUnknown ? ftDateTime : type);
        } catch (const std::exception& e) {
            throw std::runtime_error("'" + std::string(text) + "' under the date format " + mask + " of field " + field +
                                     ": " + e.what() + (type == ftTime ? "" : "; the field takes a date"));
        }
    }
    // A mask the run took from the sample reads only what fits it: a text
    // of another form is never bent to it. It lands as it reads in its own
    // form, as a text of a field without a mask reads (2024-03-04 beside
    // 24-03-04, 13:14:15 beside dates in a time field), the nn/nn forms day
    // first where the column's texts showed the day first; the tool writes
    // the value it read, as it writes a cell's own date. A text that reads
    // as no value of the field's type is refused, naming the mask.
    if (!FTable->MasksFromSample.empty() && FTable->IsMaskFromSample(field) &&
        !FTable->DateParser().FitsMask(text, mask)) {
        std::string why;
        TDateTimeValue value;
        const TFieldType takes = type == ftDate || type == ftTime ? type : ftDateTime;
        if (FTable->DateParser().ReadPlainDateText(text, takes, value, why, IsDayFirstMask(mask))) {
            // Read as a text of a field without a mask is, a year of two
            // digits is refused as there: 04.03.24 would land in 2004 (read
            // year first), 4/5/99 in 2099.
            if (takes != ftTime && !ShowsWholeYear(text, value.Year))
                throw TwoDigitYearError(text, "it does not fit the date format " + mask + " that field " + field +
                                                  " took from its sample rows: give the field a date format, or "
                                                  "the year in four digits");
            return OwnValueText(index, field, text, value, type);
        }
        throw std::runtime_error("'" + std::string(text) + "' does not fit the date format " + mask +
                                 " that field " + field + " took from its sample rows" +
                                 (why.empty() ? std::string() : ": " + why));
    }
    // The database reads fewer digits than the mask asks, and empty parts:
    // the text is read with the mask first, so that 1/5/24 under dd/mm/yyyy
    // is refused rather than landing in the year 24.
    TDateFormatParser& parser = FTable->DateParser();
    if (IsPartDateMask(mask)) {
        std::string why;
        TDateMaskReading reading;
        if (!parser.ReadWithMask(text, mask, reading, why))
            throw std::runtime_error("'" + std::string(text) + "' does not fit the date format " + mask +
                                     " of field " + field + ": " + why);
        // A mask that reads no date gives a date field no day (the database
        // would make one up: the first day of year 1); a mask that reads no
        // time gives a time field none; a mask that skips a part the field
        // needs (mm/dd: no year) leaves the database to make that one up.
        const std::vector<TDateMaskPart>& parts = parser.MaskParts(mask);
        std::string place;
        const std::string month = MonthAmongTimeParts(parts, &place);
        if (!month.empty())
            throw std::runtime_error("'" + std::string(text) + "': the date format " + mask + " of field " + field +
                                     " has \"" + month + "\" " + place + ", where it reads a month; minutes are \"mi\"");
        const TFieldType takes = type == ftDate || type == ftTime ? type : ftDateTime;
        const bool dateField = type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
        const std::string lacks = dateField ? MaskLacksPart(parts, takes, false) : std::string();
        if (lacks == "date")
            throw std::runtime_error("'" + std::string(text) + "' holds no date: the date format " + mask +
                                     " of field " + field + " reads a time of day alone, and the field takes a date");
        if (lacks == "time of day")
            throw std::runtime_error("'" + std::string(text) + "' holds no time of day: the date format " + mask +
                                     " of field " + field + " reads a date alone, and the field takes a time");
        if (!lacks.empty())
            throw std::runtime_error("'" + std::string(text) + "' holds no " + lacks + ": the date format " + mask +
                                     " of field " + field + " reads no " + lacks + ", and the field's " +
                                     (takes == ftDate ? "dates" : takes == ftTime ? "times" : "timestamps") +
                                     " need one");
        if (reading.Year2At != std::string::npos && takes != ftTime && FTable->IsMaskFromSample(field))
            CheckTwoDigitYear(index, field, mask, text, reading.Value);
        // The database reads an hour 24 otherwise, or not at all: the tool
        // writes the instant itself.
        if (reading.Value.Hour == 24) return OwnValueText(index, field, text, reading.Value, type);
    } else if (IsDateTypeField(type) && !FTable->FieldTypes.empty() && IsPlainMask(mask)) {
        std::string own;
        if (PlainDateText(index, field, text, type, own)) return own;
    }
    std::string value = parser.ParseValue(text, mask);
    // An ISO text's T24:00:00 is the next midnight too, which the
    // statement's pattern does not read.
    if (value.find(" 24:") != std::string::npos && UpperCase(mask).find("ISODATE") != std::string::npos) {
        TDateTimeValue v;
        std::string why;
        if (parser.ReadPlainDateText(value, ftDateTime, v, why) && v.Hour == 24)
            return OwnValueText(index, field, text, v, type);
    }
    return value;
}

void TSqlCreator::CheckTwoDigitYear(int index, const std::string& field, const std::string& mask,
                                    std::string_view text, const TDateTimeValue& read) {
    // The user chose no century: a field left without a format refuses the
    // text, as it refuses one that does not fit the format (4/5/99 would
    // land in 2099). Under "auto detect" the user let the tool choose the
    // format, whose yy reads the 2000s as every format's does; the log
    // warns, naming the first.
    if (IndexOfName(FTable->AutoDetectedMasks, field) < 0)
        throw TwoDigitYearError(text, "field " + field + " has no date format (its sample rows show the form " + mask +
                                          "): give it one, or the year in four digits");
    const size_t i = static_cast<size_t>(index);
    if (index < 0 || i >= FCenturyNotes.size()) return;
    THeldNote& note = FCenturyNotes[i];
    std::string position;
    if (NoteInRow(note, CellPosition, position)) {
        std::string date;
        AppendDatePart(date, read);
        note.RowFirst = "\"" + std::string(TrimSpaceView(text)) + "\" at" + position + ", read as " + date;
    }
}

void TSqlCreator::ClearDateMasks() { FTable->DateMasks.Clear(); }

std::string_view TSqlCreator::CellDateText(int index, std::string_view shown, const TCellDate& cell,
                                           const std::function<std::string()>& where) {
    const std::string& field = FTable->FieldNames.at(static_cast<size_t>(index));
    // A NULLIF text or a null word reads the shown text, as for any cell.
    if (cell.Kind == TCellDate::None || IsNullWord(shown) || IsNullValue(field, shown)) return shown;
    const TFieldType type = GetFieldType(index);
    const bool timeField = type == ftTime;
    // A DATE or TIME field takes the day and second the cell shows, a
    // TIMESTAMP the instant it holds (below).
    const bool takesShown = (timeField || type == ftDate) && cell.HasShown;
    const TDateTimeValue& taken = takesShown ? cell.Shown : cell.Value;
    if (cell.Kind == TCellDate::DateTime && taken.Year == 1900 && taken.Month == 2 && taken.Day == 29) {
        // Serial 60 of the 1900 calendar: the sheet shows a day no database
        // takes. The row is refused here, as under the serial masks, not by
        // the database (nor by psql halfway through the SQL file).
        throw std::runtime_error("'" + std::string(shown) + "' holds 29 February 1900 (the spreadsheet serial 60), a day "
                                 "the spreadsheet's 1900 calendar counts but that never was; the field " + field +
                                 " takes no such date");
    }
    if (cell.Kind == TCellDate::DateTime && cell.ShownAsNumber) {
        // Its format shows a day, and the day it rounds to is past the last
        // one: the sheet shows the number, which is no value of any date
        // field (nor a serial the field would read).
        std::string held;
        AppendValueText(held, cell.Value, true, true, cell.Value.Millisecond != 0);
        throw std::runtime_error("'" + std::string(shown) + "' holds " + held +
                                 ", which its format rounds past 9999-12-31, the last day a date can hold, so the "
                                 "sheet shows its number; the field " + field + " takes no such date");
    }
    if (cell.Kind == TCellDate::DateTime && takesShown && cell.ShownPastLastDay) {
        // The second or day the field takes lies past 9999-12-31: the shown
        // 00:00:00 belongs to no day a date can hold, and the held day with
        // it would land an instant the cell neither holds nor shows.
        std::string held;
        AppendValueText(held, cell.Value, true, true, cell.Value.Millisecond != 0);
        throw std::runtime_error("'" + std::string(shown) + "' holds " + held +
                                 ", which its format shows as the midnight after 9999-12-31, the last day a date can "
                                 "hold; the field " + field + " takes the " + (timeField ? "second" : "day") +
                                 " a cell shows, and there is none");
    }
    TDateTimeValue v;
    if (cell.Kind == TCellDate::Duration) {
        // A duration is no point in time: only a time field takes one, below
        // a day. A TIME field takes the length its format shows, as it takes
        // a time of day (12:00:00.6 under [h]:mm:ss shows 12:00:01); without
        // a format's word it is rounded as a serial is (SplitSerial): once,
        // half to even, to the millisecond. A length shown or rounded to a
        // whole day (0.9999999999, shown 24:00:00) is that day, refused as 1 is.
        const double days = cell.HasShown ? cell.ShownDays : cell.Days;
        const long long ms = days >= 0 && days < 1 ? static_cast<long long>(std::nearbyint(days * 86400000.0)) : -1;
        if (!timeField || ms < 0 || ms >= 86400000LL)
            throw std::runtime_error("'" + std::string(shown) + "' is a duration (an elapsed-time format), not a " +
                                     (timeField ? "time of day" : "date") + "; the field " + field + " takes " +
                                     (timeField ? "a time of day" : "a date"));
        v.Hour = static_cast<int>(ms / 3600000);
        v.Minute = static_cast<int>(ms / 60000 % 60);
        v.Second = static_cast<int>(ms / 1000 % 60);
        v.Millisecond = static_cast<int>(ms % 1000);
    } else {
        if (!cell.HasDay && !timeField)
            throw std::runtime_error("'" + std::string(shown) + "' holds a time of day without a date; the field " +
                                     field + " takes a date");
        // A TIME field keeps whole seconds: it takes the second the cell
        // shows, as its format rounds it (12:00:00.5 under hh:mm:ss shows
        // 12:00:01; under hh:mm:ss.000, 12:00:00.500, in 12:00:00), on
        // every path below. A DATE field takes the day the cell shows
        // (2023-03-15 23:59:59.6 shows 2023-03-16, under yyyy-mm-dd too), so
        // that a DATE and a TIME column of one cell land the instant shown.
        // A TIMESTAMP keeps the millisecond the cell holds.
        v = taken;
    }
    FCellText.clear();
    const size_t i = static_cast<size_t>(index);
    if (!TakesHeldDates(index)) {
        if (timeField) {
            // Without a mask a time goes as hh:mm:ss, the form every
            // database reads for a TIME field: the second the cell shows.
            // A fraction it shows is dropped, as the database drops it from
            // the fraction that masked statements carry: every path lands
            // the same second.
            v.Millisecond = 0;
        }
        // No mask in the statement: the forms every database reads,
        // yyyy-mm-dd, hh:mm:ss, both.
        const bool timeOfDay = v.Hour || v.Minute || v.Second || v.Millisecond;
        const bool withTime = !timeField && !(type == ftDate || (type == ftUnknown && !timeOfDay));
        AppendValueText(FCellText, v, !timeField, timeField || withTime, withTime && v.Millisecond);
        return FCellText;
    }
    const std::string& mask = FStmtMasks[i];
    const TFieldType heldType = FTable->FieldTypes.empty() ? ftDateTime : type;
    if (FTable->IsMaskFromSample(field)) {
        // The run chose the mask from the texts of the sample: the cells
        // land as they hold their dates.
        SetHeldText(i, v, heldType);
        return FCellText;
    }
    TDateFormatParser& parser = FTable->DateParser();
    // A mask that does not show every part the field keeps (mm/dd no year,
    // hh24:mi no second, a time format over a date) cannot carry the cell's
    // own value: the cell lands as it holds it.
    bool lacking = false;
    if (IsPartDateMask(mask)) try {
        lacking = !MaskLacksPart(parser.MaskParts(mask), type == ftDate || type == ftTime ? type : ftDateTime, true).empty();
    } catch (const std::exception&) {
        // A mask the tool cannot read: the comparison below reads nothing.
    }
    // A mask of the field map reads the shown text as it always did where it
    // reads the whole text and agrees with the cell on every part it shows.
    TDateTimeValue read;
    // A time or timestamp field keeps the fraction too, through the mask
    // and through the held form alike.
    const bool withFraction = type != ftDate;
    const int agree = parser.CompareWithMask(shown, mask, v, read, withFraction);
    // Nor can a mask without a fraction carry a cell's milliseconds: the
    // cell lands its instant, as without a mask.
    if (agree == 1 && withFraction && v.Millisecond != 0 && !lacking) {
        bool fraction = false;
        try {
            for (const TDateMaskPart& part : parser.MaskParts(mask)) fraction = fraction || part.Kind == TDateMaskPart::Fraction;
        } catch (const std::exception&) {
        }
        lacking = !fraction;
    }
    if (agree == 1 && lacking) {
        SetHeldText(i, v, heldType);
        return FCellText;
    }
    if (agree == 1) {
        // A two-digit year goes as the tool read it, in full: the database
        // would choose the century itself.
        const std::string l = LowerCase(mask);
        const bool twoDigitYear = l.find("yy") != std::string::npos && l.find("yyyy") == std::string::npos;
        if (!twoDigitYear) return shown;
        if (timeField) read.Year = v.Year, read.Month = v.Month, read.Day = v.Day;
        SetHeldText(i, read, heldType);
        return FCellText;
    }
    SetHeldText(i, v, heldType);
    THeldNote& note = FHeldNotes[i];
    std::string position;
    if (NoteInRow(note, where, position)) {
        // The dates as the field takes them.
        auto text = [&](const TDateTimeValue& d) {
            std::string out;
            AppendValueText(out, d, !timeField, timeField || (type != ftDate && (d.Hour || d.Minute || d.Second)),
                            withFraction && (read.Millisecond || v.Millisecond));
            return out;
        };
        note.RowFirst = "\"" + std::string(shown) + "\" at" + position +
                        (agree == 0 ? ", which the format reads as " + text(read) + ", holds " : ", which the format does not read, holds ") +
                        text(v);
    }
    return FCellText;
}

void TSqlCreator::KeepRowDates() { EndRowNotes(true); }

void TSqlCreator::DropRowDates() { EndRowNotes(false); }

void TSqlCreator::EndRowNotes(bool written) {
    // Most rows hold no noted cell: they cost no walk over the fields.
    if (!FRowNoted) return;
    FRowNoted = false;
    for (std::vector<THeldNote>* notes : {&FHeldNotes, &FPlaceholderNotes, &FRoundNotes, &FCenturyNotes})
        for (THeldNote& note : *notes) {
            if (written && note.InRow && note.Count++ == 0) note.First = std::move(note.RowFirst);
            note.InRow = false;
            note.RowFirst.clear();
        }
}

void TSqlCreator::NoteHeldDates() {
    for (size_t i = 0; i < FHeldNotes.size() && i < FTable->FieldNames.size(); ++i) {
        THeldNote& note = FHeldNotes[i];
        if (note.Count == 0) continue;
        const bool one = note.Count == 1;
        LogRunNote(LOG_INFO, "Field " + FTable->FieldNames[i] + ": its date format " + FStmtMasks[i] +
                                 " reads the shown text of " + std::to_string(note.Count) +
                                 (one ? " cell that holds" : " cells that hold") +
                                 " a date or time otherwise or not at all; " +
                                 (one ? "it was passed on as the cell holds it" : "they were passed on as the cells hold them") +
                                 ". The first: " + note.First + ".");
        note = THeldNote{};
    }
    for (size_t i = 0; i < FPlaceholderNotes.size() && i < FTable->FieldNames.size(); ++i) {
        THeldNote& note = FPlaceholderNotes[i];
        if (note.Count == 0) continue;
        const bool one = note.Count == 1;
        LogRunNote(LOG_INFO, "Field " + FTable->FieldNames[i] + ": " + std::to_string(note.Count) +
                                 (one ? " value was a date that stands" : " values were dates that stand") +
                                 " for no date (1899-12-31, 1900-01-01 or a zero date such as 00-00-0000) and " +
                                 (one ? "was" : "were") + " written as NULL. The first: " + note.First + ".");
        note = THeldNote{};
    }
    for (size_t i = 0; i < FCenturyNotes.size() && i < FTable->FieldNames.size(); ++i) {
        THeldNote& note = FCenturyNotes[i];
        if (note.Count == 0) continue;
        const bool one = note.Count == 1;
        LogRunNote(LOG_WARN, "Field " + FTable->FieldNames[i] + " is set to \"Auto Detect\", and the date format " +
                                 FTable->DateMasks.Value(FTable->FieldNames[i]) +
                                 " it took from its sample rows gives the year in two digits: " +
                                 std::to_string(note.Count) + (one ? " text was" : " texts were") +
                                 " read in the years 2000 to 2099, as a yy of any date format is. Give the field a "
                                 "date format if another century is meant. The first: " + note.First + ".");
        note = THeldNote{};
    }
    for (size_t i = 0; i < FRoundNotes.size() && i < FTable->FieldNames.size(); ++i) {
        THeldNote& note = FRoundNotes[i];
        if (note.Count == 0) continue;
        const bool one = note.Count == 1;
        const auto [precision, scale] = i < FDecimalSizes.size() ? FDecimalSizes[i] : std::pair<int, int>{0, 0};
        const int keeps = i < FDecFloatDigits.size() ? FDecFloatDigits[i] : 0;
        if (keeps > 0) {
            LogRunNote(LOG_INFO, "Field " + FTable->FieldNames[i] + ": " + std::to_string(note.Count) +
                                     (one ? " value had" : " values had") + " more significant digits than its DECFLOAT(" +
                                     std::to_string(keeps) + ") keeps and " + (one ? "was" : "were") + " rounded to " +
                                     std::to_string(keeps) + " digits, a half away from zero. The first: " + note.First +
                                     ".");
            note = THeldNote{};
            continue;
        }
        LogRunNote(LOG_INFO, "Field " + FTable->FieldNames[i] + ": " + std::to_string(note.Count) +
                                 (one ? " value had" : " values had") + " more decimals than its DECIMAL(" +
                                 std::to_string(precision) + "," + std::to_string(scale) + ") keeps and " +
                                 (one ? "was" : "were") + " rounded to " + std::to_string(scale) +
                                 " decimals, a half away from zero. The first: " + note.First + ".");
        note = THeldNote{};
    }
}

void TSqlCreator::ReadSourceSampleForToFile(const TSampleRows& rows) {
    FTable->ReadSourceSampleForToFile(rows);
    DateFields = FTable->DateMasks.Names();
}

void TSqlCreator::SetSourceFieldTypes(const std::map<std::string, TFieldType>& types) {
    SourceNumericFields.clear();
    for (const auto& [name, type] : types)
        if (!name.empty() && IsNumericFieldType(type)) SourceNumericFields.push_back(name);
}

std::string TSqlCreator::LiteralOf(int index, std::string_view value, bool* replacesExpression) {
    const TFieldValue v = ConvertValue(index, value);
    // A NULL date, and a held one, replace the whole date expression.
    if (replacesExpression)
        *replacesExpression = ValueClassOf(index) == TValueClass::Date &&
                              (v.Kind == TFieldValue::Null || v.Kind == TFieldValue::DateExpr);
    return SqlLiteral(v);
}

namespace {

// A text with its line breaks as blanks, in `buffer` where it has any.
std::string_view WithoutLineBreaks(std::string_view text, std::string& buffer) {
    if (text.find_first_of("\r\n") == std::string_view::npos) return text;
    buffer.assign(text);
    for (char& c : buffer)
        if (c == '\r' || c == '\n') c = ' ';
    return buffer;
}

}  // namespace

TFieldValue TSqlCreator::ConvertValue(int index, std::string_view value) {
    TFieldValue out = ReadValue(index, value);
    if (out.Kind == TFieldValue::Null) CheckNullAllowed(index, value, false);
    return out;
}

void TSqlCreator::CheckNoValue(int index) const { CheckNullAllowed(index, {}, true); }

void TSqlCreator::CheckNullAllowed(int index, std::string_view shown, bool noValue) const {
    const bool key = index == FKeyIndex;
    if (!key && !IsNotNullColumn(index)) return;
    const std::string& field = FTable->FieldNames.at(static_cast<size_t>(index));
    // Both roads and both keyed load types give the update's reason: the
    // database road's update would find no row by it, and the SQL file's
    // would change none unseen.
    if (key)
        throw std::runtime_error("No row of the table has the key " + field + " = '" + std::string(shown) + "': " +
                                 (noValue ? "the field gets no value, and a key of NULL names no row"
                                          : "the value is NULL, and a key of NULL names no row"));
    throw std::runtime_error((noValue ? std::string("Field ") + field + " gets no value, which is NULL"
                                      : "'" + std::string(shown) + "' is NULL in field " + field) +
                             ", and its column is NOT NULL");
}

TFieldValue TSqlCreator::ReadValue(int index, std::string_view value) {
    const std::string& field = FTable->FieldNames.at(static_cast<size_t>(index));
    const TValueClass kind = ValueClassOf(index);
    TFieldValue out;
    // NULL by the one rule of NULL texts.
    const TNullClass nullClass = kind == TValueClass::Date                               ? TNullClass::Date
                                 : kind == TValueClass::Text || kind == TValueClass::Lob ? TNullClass::Text
                                                                                          : TNullClass::Number;
    if (IsNullText(field, value, nullClass)) {
        if (kind == TValueClass::Date) NotePlaceholderDate(index, TrimSpaceView(value));
        return out;
    }
    switch (kind) {
    case TValueClass::Text:
    case TValueClass::Lob:
        // Every character as it stands, an apostrophe before an ampersand
        // too: the SQL file's literal reads back as the text bound. Its
        // length is counted as DB2 counts it, on both roads: a server that
        // counts characters would take on one road what the other refuses.
        if (kind == TValueClass::Text) CheckTextLength(index, value);
        out.Kind = TFieldValue::Text;
        out.Str = value;
        return out;
    case TValueClass::Boolean: {
        // The Boolean words of the number parser, or any number: 0 is false,
        // any other true ("2", "1.0", "1e3", "+7"; "-0" is false).
        bool b = false;
        if (!ParseBooleanText(TrimSpaceView(value), b))
            throw std::runtime_error("'" + std::string(value) + "' is not a valid boolean value: the field " + field +
                                     " takes true, false, yes, no, y, n or a number (0 is false, any other true)");
        out.Kind = TFieldValue::Boolean;
        out.Bool = b;
        return out;
    }
    case TValueClass::Date:
        ConvertDate(index, value, out);
        return out;
    default:
        ConvertNumber(index, value, out);
        return out;
    }
}

void TSqlCreator::CheckTextLength(int index, std::string_view text) const {
    const size_t i = static_cast<size_t>(index);
    const long long limit = i < FTextLimits.size() ? FTextLimits[i] : 0;
    // A text's UTF-16 units are never more than its UTF-8 bytes.
    if (limit <= 0 || static_cast<long long>(text.size()) <= limit) return;
    // DB2 counts a CHAR or VARCHAR in bytes, a GRAPHIC in UTF-16 units, and
    // takes a text whose excess is blanks (it drops them).
    std::string_view t = text;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    long long length = static_cast<long long>(t.size());
    if (FGraphic[i]) {
        length = 0;
        for (unsigned char c : t) length += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    }
    if (length <= limit) return;
    const bool graphic = FGraphic[i] != 0;
    const std::string shown = text.size() > 40 ? std::string(text.substr(0, 37)) + "..." : std::string(text);
    throw std::runtime_error("'" + shown + "' is " + std::to_string(length) +
                             (graphic ? " characters (UTF-16 units)" : " bytes (UTF-8)") + " long: field " +
                             FTable->FieldNames.at(i) + " (" + GetDBType(index) + ") holds " + std::to_string(limit));
}

namespace {

// A plain decimal text as ExactDecimalText writes it ("-123.45": no
// exponent, no leading zeros but a lone "0", no trailing fraction zeros).
struct TPlainParts {
    bool Negative = false;
    std::string_view Whole;    // "0" where the number has no whole part
    std::string_view Fraction; // empty where it has no fraction
};

TPlainParts SplitPlain(std::string_view t) {
    TPlainParts p;
    if (!t.empty() && t[0] == '-') {
        p.Negative = true;
        t.remove_prefix(1);
    }
    const size_t point = t.find('.');
    p.Whole = t.substr(0, point);
    if (point != std::string_view::npos) p.Fraction = t.substr(point + 1);
    return p;
}

// The digits from the first non-zero one to the last non-zero one.
size_t SignificantDigits(std::string_view t) {
    const TPlainParts p = SplitPlain(t);
    const std::string digits = std::string(p.Whole) + std::string(p.Fraction);
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? 0 : digits.find_last_not_of('0') - first + 1;
}

// The plain decimal text rounded to `scale` fraction digits, a half away
// from zero (as a spreadsheet's ROUND and its number formats round).
std::string RoundPlain(std::string_view t, size_t scale) {
    const TPlainParts p = SplitPlain(t);
    if (p.Fraction.size() <= scale) return std::string(t);
    std::string digits = std::string(p.Whole) + std::string(p.Fraction.substr(0, scale));
    if (p.Fraction[scale] >= '5') {
        size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) digits.insert(0, 1, '1');
        else ++digits[k - 1];
    }
    const size_t wholeLength = digits.size() - scale;
    std::string whole = digits.substr(0, wholeLength);
    std::string fraction = digits.substr(wholeLength);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out;
    if (p.Negative && !(whole == "0" && fraction.empty())) out += '-';
    out += whole;
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

// The number as a spreadsheet holds it: a text of 16 or 17 significant
// digits is a double as a writer keeps it (0.1+0.2 is written
// 0.30000000000000004, 2.675 is written 2.6749999999999998), where the
// sheet counts 15 and shows 0.3 and 2.675; it is read at those 15. Other
// texts as their digits say.
std::string SheetDigits(std::string_view t) {
    const size_t significant = SignificantDigits(t);
    if (significant < 16 || significant > 17) return std::string(t);
    const TPlainParts p = SplitPlain(t);
    size_t scale = 0;
    if (p.Whole != "0") scale = p.Whole.size() < 15 ? 15 - p.Whole.size() : 0;
    else scale = p.Fraction.find_first_not_of('0') + 15;
    return RoundPlain(t, scale);
}

// The powers of ten of the first significant digit a DECFLOAT of 16 or 34
// digits holds.
struct TDecFloatRange {
    long long Least, Most;
};
TDecFloatRange DecFloatRangeOf(int digits) { return digits == 16 ? TDecFloatRange{-398, 384} : TDecFloatRange{-6176, 6144}; }

std::string DecFloatHolds(int digits) {
    const TDecFloatRange range = DecFloatRangeOf(digits);
    return "a DECFLOAT(" + std::to_string(digits) + ") holds numbers of magnitude 1E" + std::to_string(range.Least) +
           " to 9.99…E" + std::to_string(range.Most) + ", and 0";
}

} // namespace

void TSqlCreator::FitDecimalScale(int index, std::string_view shown, int precision, int scale) {
    const size_t i = static_cast<size_t>(index);
    const std::string& field = FTable->FieldNames.at(i);
    const std::string type = "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    const std::string exact = FValueText;
    if (SplitPlain(exact).Fraction.size() > static_cast<size_t>(scale)) {
        // The tool rounds, not the server (DB2 cuts the digits, another
        // server rounds them): one value on both roads. Digits a writer
        // kept past the 15 a sheet counts are no part of the value.
        const std::string held = SheetDigits(exact);
        const size_t decimals = SplitPlain(held).Fraction.size();
        const bool beyond = decimals > static_cast<size_t>(scale);
        if (beyond && index == FKeyIndex)
            // Rounded, the key would find (or overwrite) a row it does not
            // name; as it is, it finds none.
            throw std::runtime_error("'" + std::string(shown) + "' (" + ShownDecimal(held) + ") has " +
                                     std::to_string(decimals) + " decimals, more than the key field " + field + " holds: a " + type +
                                     " keeps " + std::to_string(scale) + ", so no row has that key");
        FValueText = RoundPlain(held, static_cast<size_t>(scale));
        if (beyond && i < FRoundNotes.size()) {
            THeldNote& note = FRoundNotes[i];
            std::string position;
            if (NoteInRow(note, CellPosition, position))
                note.RowFirst = "\"" + std::string(TrimSpaceView(shown)) + "\" at" + position + ", written as " +
                                FValueText;
        }
    }
    // Digits before the point beyond the column's are refused here, as the
    // server refuses them.
    std::string_view whole = SplitPlain(FValueText).Whole;
    if (whole == "0") whole = {};
    if (static_cast<int>(whole.size()) > precision - scale)
        throw std::runtime_error("'" + std::string(shown) + "' (" + ShownDecimal(FValueText) +
                                 ") does not fit field " + field + ": a " + type + " holds " + std::to_string(precision - scale) +
                                 " digits before the decimal point");
}

void TSqlCreator::FitDecFloat(int index, std::string_view shown, int digits) {
    const size_t i = static_cast<size_t>(index);
    const std::string& field = FTable->FieldNames.at(i);
    const std::string type = "DECFLOAT(" + std::to_string(digits) + ")";
    const TPlainParts p = SplitPlain(FValueText);
    std::string all = std::string(p.Whole) + std::string(p.Fraction);
    const size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return; // zero
    // The power of ten of the first significant digit: 1E300 is 300.
    const long long power = static_cast<long long>(p.Whole.size()) - 1 - static_cast<long long>(first);
    const TDecFloatRange range = DecFloatRangeOf(digits);
    // DB2 refuses a number past its largest (the test server would hold it);
    // one smaller than its least would be lost to zero.
    auto outOfRange = [&] {
        return std::runtime_error("'" + std::string(shown) + "' is out of the range of field " + field + ": " +
                                  DecFloatHolds(digits));
    };
    if (power > range.Most || power < range.Least) throw outOfRange();
    const size_t significant = all.find_last_not_of('0') - first + 1;
    if (significant <= static_cast<size_t>(digits)) return;
    // DB2 rounds the digits it cannot keep (a half to even, by default); the
    // tool rounds them itself, a half away from zero as a DECIMAL's, one
    // value on every server and both roads.
    if (index == FKeyIndex)
        throw std::runtime_error("'" + std::string(shown) + "' has " + std::to_string(significant) +
                                 " significant digits, more than the key field " + field + " holds: a " + type +
                                 " keeps " + std::to_string(digits) + ", so no row has that key");
    const size_t cut = first + static_cast<size_t>(digits);
    const bool up = all[cut] >= '5';
    std::fill(all.begin() + static_cast<std::ptrdiff_t>(cut), all.end(), '0');
    if (up) {
        size_t k = cut;
        while (k > 0 && all[k - 1] == '9') all[--k] = '0';
        if (k == 0) all.insert(0, 1, '1');
        else ++all[k - 1];
    }
    const size_t wholeLength = all.size() - p.Fraction.size();
    // Rounded up past its largest (9.99…95E6144 is 1E6145), it is past the
    // range as well.
    if (static_cast<long long>(wholeLength) - 1 - static_cast<long long>(all.find_first_not_of('0')) > range.Most)
        throw outOfRange();
    std::string whole = all.substr(0, wholeLength);
    std::string fraction = all.substr(wholeLength);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string rounded = p.Negative ? "-" : "";
    rounded += whole;
    if (!fraction.empty()) rounded += "." + fraction;
    FValueText = std::move(rounded);
    if (i < FRoundNotes.size()) {
        THeldNote& note = FRoundNotes[i];
        std::string position;
        if (NoteInRow(note, CellPosition, position))
            note.RowFirst = "\"" + std::string(TrimSpaceView(shown)) + "\" at" + position + ", written as " +
                            ShownDecimal(FValueText);
    }
}

void TSqlCreator::ConvertNumber(int index, std::string_view value, TFieldValue& out) {
    const size_t i = static_cast<size_t>(index);
    const std::string& field = FTable->FieldNames.at(i);
    const TValueClass kind = ValueClassOf(index);
    // "(42)" goes whole to the number parser, which reads it as -42; other
    // texts keep what stands between the parentheses. The case stays
    // ("US$", "NumberInt", "FF").
    std::string_view text = TrimSpaceView(value);
    std::string lines;
    text = TrimSpaceView(WithoutLineBreaks(text, lines));
    const std::string parsed = ParseNumber(index, ReduceAtParentheses(text), "DB");
    const std::string_view n = TrimSpaceView(parsed);
    switch (kind) {
    case TValueClass::SmallInt:
    case TValueClass::Integer:
    case TValueClass::BigInt: {
        // A fraction is refused, not rounded by the database; "2.00" is 2.
        FValueText = WholeNumberText(n, value, field);
        int64_t v = 0;
        const auto [ptr, ec] = std::from_chars(FValueText.data(), FValueText.data() + FValueText.size(), v);
        const int64_t lo = kind == TValueClass::SmallInt ? INT16_MIN : kind == TValueClass::Integer ? INT32_MIN : INT64_MIN;
        const int64_t hi = kind == TValueClass::SmallInt ? INT16_MAX : kind == TValueClass::Integer ? INT32_MAX : INT64_MAX;
        if (ec != std::errc() || ptr != FValueText.data() + FValueText.size() || v < lo || v > hi) {
            const char* type = kind == TValueClass::SmallInt  ? "a SMALLINT"
                               : kind == TValueClass::Integer ? "an INTEGER"
                                                              : "a BIGINT";
            throw std::runtime_error("'" + std::string(value) + "' (" + ShownDecimal(FValueText) +
                                     ") is out of the range of field " + field + ": " + type + " holds " +
                                     std::to_string(lo) + " to " + std::to_string(hi));
        }
        out.Kind = TFieldValue::Integer;
        out.Int = v;
        out.Str = FValueText;
        return;
    }
    case TValueClass::Double:
    case TValueClass::Real: {
        // Read with "." as decimal point, whatever the process locale.
        std::string_view s = n;
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        double v = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        const bool real = kind == TValueClass::Real;
        if (s.empty() || ptr != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
            throw std::runtime_error("'" + std::string(value) + "' is not a valid floating point value");
        // Beyond DB2's range (a REAL is a float, a DOUBLE a double; neither
        // holds the values below its smallest normal one), as the server
        // would refuse it: the SQL file never stops at it. The limits are the
        // texts the refusal names, and the value is compared with them in
        // more digits than a double keeps: 1.7976931348623159E+308 is past a
        // DOUBLE's largest, though a double rounds it there.
        const double max = real ? static_cast<double>(FLT_MAX) : DBL_MAX;
        const double min = real ? static_cast<double>(FLT_MIN) : DBL_MIN;
        const char* const maxText = real ? "3.4028234663852886E+38" : "1.7976931348623157E+308";
        const char* const minText = real ? "1.1754943508222875E-38" : "2.2250738585072014E-308";
        auto readLong = [](std::string_view t) {
            long double r = 0;
            std::from_chars(t.data(), t.data() + t.size(), r);
            return r;
        };
        static const long double kMost[2] = {readLong("1.7976931348623157E+308"), readLong("3.4028234663852886E+38")};
        static const long double kLeast[2] = {readLong("2.2250738585072014E-308"), readLong("1.1754943508222875E-38")};
        const long double most = kMost[real ? 1 : 0], least = kLeast[real ? 1 : 0];
        // Only a value a double cannot tell from a limit is read again.
        const double a = std::fabs(v);
        auto near = [a](double limit) { return std::fabs(a - limit) <= limit * 1e-9; };
        bool outside = ec == std::errc::result_out_of_range || !std::isfinite(v);
        long double l = v, la = a;
        bool read = true;
        if (!outside && (near(max) || (a != 0 && near(min)) || a > max || (a != 0 && a < min))) {
            const auto [lp, lec] = std::from_chars(s.data(), s.data() + s.size(), l);
            read = lp == s.data() + s.size() && lec == std::errc();
            la = std::fabs(l);
            outside = !read || la > most || (la != 0 && la < least);
        } else if (outside) {
            const auto [lp, lec] = std::from_chars(s.data(), s.data() + s.size(), l);
            read = lp == s.data() + s.size() && lec == std::errc();
            la = std::fabs(l);
        }
        if (outside && read) {
            // A cell holding the field's largest or smallest number shows it
            // in the 15 digits a sheet counts, or in the 16 its writer kept,
            // which round past it (1.79769313486232E+308,
            // 1.797693134862316E+308): those texts, and no others, stand for
            // the limit itself.
            auto shown = [&](double x, int digits) {
                char b[40];
                const auto end = std::to_chars(b, b + sizeof b, x, std::chars_format::scientific, digits - 1).ptr;
                return readLong(std::string_view(b, static_cast<size_t>(end - b)));
            };
            if (la == shown(max, 15) || la == shown(max, 16)) {
                v = std::copysign(max, static_cast<double>(l));
                outside = false;
            } else if (la == shown(min, 15) || la == shown(min, 16)) {
                v = std::copysign(min, static_cast<double>(l));
                outside = false;
            }
        }
        if (outside)
            // Every digit the limits need: a value just past one never reads
            // as the limit itself.
            throw std::runtime_error("'" + std::string(value) + "' is out of the range of field " + field + ": a " +
                                     (real ? "REAL" : "DOUBLE") + " holds numbers of magnitude " + minText + " to " +
                                     maxText + ", and 0");
        // One value for both roads: a REAL's value is the float the double
        // rounds to, and zero has no sign.
        if (real) v = static_cast<double>(static_cast<float>(v));
        if (v == 0) v = 0;
        // A REAL's literal is the float's own double: the literal 0.1 would
        // read as a number a REAL key of 0.1 does not equal.
        char buf[40];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        FValueText.assign(buf, res.ptr);
        out.Kind = TFieldValue::Float;
        out.Dbl = v;
        out.Str = FValueText;
        return;
    }
    default: {
        // DECIMAL, and a number of no known type: the exact plain number.
        if (!ExactDecimalText(n, FValueText)) {
            // A number past any exponent a decimal field holds (1e7000).
            std::string_view d = n;
            if (!d.empty() && d[0] == '+') d.remove_prefix(1);
            double unused = 0;
            const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), unused);
            if (!d.empty() && end == d.data() + d.size() && (ec == std::errc() || ec == std::errc::result_out_of_range)) {
                const int keeps = i < FDecFloatDigits.size() ? FDecFloatDigits[i] : 0;
                throw std::runtime_error("'" + std::string(value) + "' is out of the range of field " + field +
                                         (keeps > 0 ? ": " + DecFloatHolds(keeps) : std::string()));
            }
            // A text that is no number must not reach the statement unquoted.
            throw std::runtime_error("'" + std::string(value) + "' is not a " +
                                     (kind == TValueClass::Decimal ? "valid decimal value" : "number"));
        }
        const auto [precision, scale] = i < FDecimalSizes.size() ? FDecimalSizes[i] : std::pair<int, int>{0, 0};
        // A field of no known size (DECFLOAT, a NUMERIC without one, a
        // number of no known type) takes every digit (its literal may be
        // in exponent form, AppendSqlLiteral).
        if (precision > 0) FitDecimalScale(index, value, precision, scale);
        else if (i < FDecFloatDigits.size() && FDecFloatDigits[i] > 0) FitDecFloat(index, value, FDecFloatDigits[i]);
        out.Kind = TFieldValue::Decimal;
        out.Str = FValueText;
        return;
    }
    }
}

void TSqlCreator::ConvertDate(int index, std::string_view value, TFieldValue& out) {
    const size_t i = static_cast<size_t>(index);
    std::string blanks;
    const std::string_view t = TrimSpaceView(WithPlainBlanks(value, blanks));
    const std::string dateLiteral = LiteralValues ? FHelper->GetDateLiteralFormat() : std::string();
    if (!dateLiteral.empty() && LowerCase(t) == dateLiteral) {
        FValueText = dateLiteral;
        out.Kind = TFieldValue::DateExpr;
        out.Str = FValueText;
        return;
    }
    const bool plain = i < FPlainDates.size() && FPlainDates[i];
    std::string iso;
    if (i < FNoMask.size() && FNoMask[i] && Db2TimestampAsOwnForm(t, iso)) {
        // DB2 reads its own timestamp form, other servers do not: the tool
        // reads it itself and writes the value in the form every one reads.
        FValueText = std::move(iso);
    } else {
        FValueText = FormatDateValue(index, t);
        if (LiteralValues && TakesHeldDates(index) && IsHeldDateText(FValueText)) {
            // A cell's own date, or a value the tool read itself (a text of
            // another form than the mask's): its own expression stands for
            // the field's.
            std::string expr = HeldLiteralExpr(index, FValueText);
            FValueText = std::move(expr);
            out.Kind = TFieldValue::DateExpr;
            out.Str = FValueText;
            return;
        }
    }
    if (i < FNoMask.size() && FNoMask[i]) FitStampFraction(index, value);
    if (plain) {
        const TFieldType type = *FPlainDates[i];
        // The text as it stands, where the tool writes what it reads: the
        // dialect's clean-up turns a zone's sign into a blank.
        if (!IsOwnDateForm(FValueText) && !IsHeldDateText(FValueText)) FValueText.assign(t);
        const TDateTimeValue read = CheckPlainDateText(index, type, value, FValueText);
        // The value the tool read, in the form every database reads: the
        // text a database may read otherwise (05/03/2024 is 3 May to one,
        // 5 March to another) never goes as it stands. A fraction of a
        // second longer than the reading keeps (milliseconds) goes in the
        // text's own digits.
        // A year of two digits is refused: databases put 4/5/99 in different
        // centuries, and DB2 reads no such text at all (in the SQL file it
        // would stop the file's run).
        const TFieldType takes = type == ftDate || type == ftTime ? type : ftDateTime;
        if (takes != ftTime && !ShowsWholeYear(FValueText, read.Year))
            throw TwoDigitYearError(value, "field " + FTable->FieldNames.at(i) +
                                               " has no date format: give it one, or the year in four digits");
        if (takes == ftTime && IsOwnDateForm(FValueText) && FValueText.size() > 10 && FValueText[4] == '-') {
            // The time of day of a date and time, which a database reads
            // from no such text (as PlainDateText sends it).
            FValueText.erase(0, 11);
        } else if (!IsOwnDateForm(FValueText)) {
            // A fraction longer than the reading keeps goes in the text's own
            // digits, after the value read: what the text writes around it (a
            // zone, which the tool drops; an AM) never goes with it.
            const std::string fraction(takes == ftDate ? std::string_view() : LongFractionDigits(FValueText));
            FValueText.clear();
            AppendValueText(FValueText, read, takes != ftTime, takes != ftDate,
                            fraction.empty() && takes != ftDate && read.Millisecond != 0);
            if (!fraction.empty()) {
                FValueText += '.';
                FValueText += fraction;
            }
        }
        // The digits of a second the field keeps, the tool's own milliseconds too.
        FitStampFraction(index, value);
    }
    out.Kind = TFieldValue::Date;
    out.Str = FValueText;
}

void TSqlCreator::FitStampFraction(int index, std::string_view shown) {
    const size_t i = static_cast<size_t>(index);
    const int keeps = i < FStampDigits.size() ? FStampDigits[i] : -1;
    if (keeps < 0) return;
    // The fraction after hh:mm:ss at the text's end ("2024-03-04 13:14:15.1234567").
    std::string& t = FValueText;
    auto digit = [&](size_t at) { return t[at] >= '0' && t[at] <= '9'; };
    size_t end = t.size();
    while (end > 0 && t[end - 1] == ' ') --end;
    size_t start = end;
    while (start > 0 && digit(start - 1)) --start;
    if (start < 4 || end - start <= static_cast<size_t>(keeps) || (t[start - 1] != '.' && t[start - 1] != ',') ||
        !digit(start - 2) || !digit(start - 3) || t[start - 4] != ':')
        return;
    // The server would keep the digits it holds, cut (DB2) or rounded (another
    // server): the tool cuts them, as DB2 does, one value on both roads.
    const size_t digits = end - start;
    const std::string_view dropped = std::string_view(t).substr(start + static_cast<size_t>(keeps));
    if (index == FKeyIndex && dropped.substr(0, digits - static_cast<size_t>(keeps)).find_first_not_of('0') !=
                                  std::string_view::npos)
        throw std::runtime_error("'" + std::string(shown) + "' has " + std::to_string(digits) +
                                 (digits == 1 ? " digit" : " digits") + " of a second, more than the key field " +
                                 FTable->FieldNames.at(i) +
                                 " holds: its " + (GetFieldType(index) == ftTime ? "TIME" : "TIMESTAMP") + " keeps " +
                                 std::to_string(keeps) + ", so no row has that key");
    t.erase(start + static_cast<size_t>(keeps), digits - static_cast<size_t>(keeps));
    if (keeps == 0) t.erase(start - 1, 1);
}

TDateTimeValue TSqlCreator::CheckPlainDateText(int index, TFieldType type, std::string_view shown,
                                               std::string_view text) {
    // The database writer binds the text and the database refuses what it
    // cannot read; in the SQL file such a value would stop the file's run
    // at its statement, and every row after it with it. The tool refuses
    // the row instead, as the database refuses it on the other road.
    TDateTimeValue value;
    std::string why;
    if (FTable->DateParser().ReadPlainDateText(text, type, value, why)) return value;
    const char* what = type == ftTime ? "time" : type == ftDate ? "date" : "timestamp";
    throw std::runtime_error("'" + std::string(shown) + "' is no " + what + " a database reads: " + why + "; field " +
                             FTable->FieldNames.at(static_cast<size_t>(index)) +
                             " has no date format, and its texts go to the database as they are");
}

std::string TSqlCreator::ReplaceParamWithLiteral(const std::string& statement, int index, std::string_view value) {
    bool wholeExpr = false;
    const std::string literal = LiteralOf(index, value, &wholeExpr);
    return ReplaceParam(statement, index, literal, wholeExpr);
}

std::string TSqlCreator::ReplaceParamWithNull(const std::string& statement, int index) {
    return ReplaceParam(statement, index, "null", true);
}

std::string TSqlCreator::ReplaceParam(const std::string& statement, int index, const std::string& literal,
                                      bool wholeExpr) {
    const size_t i = static_cast<size_t>(index);
    const std::string placeholder = ":" + ParamNames.at(i);
    if (wholeExpr && i < ValueExprs.size() && ValueExprs[i] != placeholder) {
        // The literal replaces the date function call around the placeholder.
        return ReplaceOutsideLiterals(statement, ValueExprs[i], literal, false);
    }
    return ReplaceOutsideLiterals(statement, placeholder, literal, true);
}

void TLiteralStatement::Reset(const std::string& statement, size_t fields) {
    FTemplate = statement;
    FText = statement;
    FGiven.assign(fields, 0);
}

void TLiteralStatement::Set(TSqlCreator& creator, int index, std::string_view value) {
    FText = creator.ReplaceParamWithLiteral(FText, index, value);
    if (index >= 0 && static_cast<size_t>(index) < FGiven.size()) FGiven[static_cast<size_t>(index)] = 1;
}

std::string TLiteralStatement::Take(TSqlCreator& creator) {
    // A field given no value is NULL, where it may be: a key or a NOT NULL
    // column refuses the row, which then goes no further.
    for (size_t i = 0; i < FGiven.size(); ++i)
        if (!FGiven[i]) creator.CheckNoValue(static_cast<int>(i));
    for (size_t i = 0; i < FGiven.size(); ++i)
        if (!FGiven[i]) FText = creator.ReplaceParamWithNull(FText, static_cast<int>(i));
    std::fill(FGiven.begin(), FGiven.end(), 0);
    std::string text = std::move(FText);
    FText = FTemplate;
    return text;
}
