/*
 * Keeps a query's rows in memory and writes row edits to the table with separate statements.
 * Attach copies the column descriptions, then FetchMore reads forward, storing each row through
 * AppendCurrentRow. Readers turn a visible position into a storage number with Physical: the
 * position itself until the first edit, an FOrder entry afterwards. PostEdit, PostInsert and
 * Delete run their SQL first and change memory only once it has succeeded. Block cells are not
 * rewritten; edited and inserted rows go to FExtra.
 */
#include "db/UUniRecordSet.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "db/UUniQuery.h"

void TUniRecordSet::Clear() {
    FQuery = nullptr;
    FEnded = true;
    FColumns.clear();
    FBlocks.clear();
    FFetched = 0;
    FExtra.clear();
    FOrder.reset();
    // Attach starts with Clear, so SetUpdateSql has to come after Attach or its statements are
    // lost.
    FUpdate.reset();
}

void TUniRecordSet::Attach(TUniQuery* query) {
    Clear();
    FQuery = query;
    if (!query || !query->ReturnedRows()) return;
    FEnded = false;
    FColumns.reserve(static_cast<size_t>(query->FieldCount()));
    for (int c = 0; c < query->FieldCount(); ++c) {
        const TUniField& f = query->Fields(c);
        FColumns.push_back({f.FieldName, f.DataType, f.SqlType, f.Size});
    }
}

std::vector<std::string> TUniRecordSet::ColumnNames() const {
    std::vector<std::string> out;
    out.reserve(FColumns.size());
    for (const TUniColumn& c : FColumns) out.push_back(c.Name);
    return out;
}

bool TUniRecordSet::AllFetched() const {
    // The query tells: a disconnect closes it (TUniQuery::ConnectionClosing).
    return FEnded || !FQuery || !FQuery->Active() || FQuery->Eof();
}

void TUniRecordSet::AppendCurrentRow() {
    const size_t cols = FColumns.size();
    // A block is full at BlockRows flags per column, 3072 for three columns, so no row is split
    // between blocks.
    if (FBlocks.empty() || FBlocks.back().Nulls.size() >= BlockRows * cols) {
        FBlocks.emplace_back();
        TBlock& b = FBlocks.back();
        b.Ends.reserve(BlockRows * cols);
        b.Nulls.reserve(BlockRows * cols);
    }
    TBlock& b = FBlocks.back();
    for (size_t c = 0; c < cols; ++c) {
        const TUniField& f = FQuery->Fields(static_cast<int>(c));
        // A NULL adds no text but still gets an end and a flag, which tells it from an empty
        // string. The row ab, NULL, c gives Data abc, Ends 2, 2, 3 and Nulls 0, 1, 0.
        if (!f.IsNull()) b.Data.append(f.AsString());
        if (b.Data.size() > UINT32_MAX) throw std::runtime_error("The rows of one block exceed 4 GB");
        b.Ends.push_back(static_cast<uint32_t>(b.Data.size()));
        b.Nulls.push_back(f.IsNull() ? 1 : 0);
    }
    // Once an order exists, Count and Physical look only there, so a newly fetched row has to join
    // it, at the end.
    if (FOrder) FOrder->push_back(static_cast<uint32_t>(FFetched));
    ++FFetched;
}

size_t TUniRecordSet::FetchMore(size_t rows) {
    size_t got = 0;
    if (FColumns.empty()) return 0;
    try {
        while (got < rows && !AllFetched()) {
            AppendCurrentRow();
            ++got;
            FQuery->Next();
        }
    } catch (...) {
        FEnded = true;
        throw;
    }
    // A full block gets no more text, so its spare capacity is given back. Testing got first
    // matters because FBlocks may be empty.
    if (got && FBlocks.back().Nulls.size() == BlockRows * FColumns.size())
        FBlocks.back().Data.shrink_to_fit();
    return got;
}

void TUniRecordSet::FetchAll() {
    while (FetchMore(BlockRows) > 0) {}
}

// The result is either a fetched row's number or, with ExtraBit set, an index into FExtra: 1500 is
// row 476 of block 1, while 0x80000002 is FExtra[2]. A position past the end throws in both
// branches.
uint32_t TUniRecordSet::Physical(size_t row) const {
    if (FOrder) return FOrder->at(row);
    if (row >= FFetched) throw std::out_of_range("TUniRecordSet: no row " + std::to_string(row));
    return static_cast<uint32_t>(row);
}

bool TUniRecordSet::IsNull(size_t row, int column) const {
    const uint32_t p = Physical(row);
    const size_t c = static_cast<size_t>(column);
    if (p & ExtraBit) return !FExtra[p & ~ExtraBit].at(c).has_value();
    const TBlock& b = FBlocks[p / BlockRows];
    return b.Nulls.at((p % BlockRows) * FColumns.size() + c) != 0;
}

std::string_view TUniRecordSet::Value(size_t row, int column) const {
    const uint32_t p = Physical(row);
    const size_t c = static_cast<size_t>(column);
    if (p & ExtraBit) {
        const std::optional<std::string>& v = FExtra[p & ~ExtraBit].at(c);
        return v ? std::string_view(*v) : std::string_view();
    }
    const TBlock& b = FBlocks[p / BlockRows];
    const size_t cell = (p % BlockRows) * FColumns.size() + c;
    const uint32_t end = b.Ends.at(cell);
    // A cell starts where the one before it ends, even across rows; only the block's first cell
    // starts at 0.
    const uint32_t begin = cell ? b.Ends[cell - 1] : 0;
    return std::string_view(b.Data).substr(begin, end - begin);
}

TUniRowValues TUniRecordSet::RowValues(size_t row) const {
    TUniRowValues out(FColumns.size());
    for (size_t c = 0; c < FColumns.size(); ++c)
        if (!IsNull(row, static_cast<int>(c))) out[c] = std::string(Value(row, static_cast<int>(c)));
    return out;
}

// Starts as 0, 1, 2 and so on, so building it changes nothing visible. A set that is never edited
// does without this memory.
void TUniRecordSet::EnsureOrder() {
    if (FOrder) return;
    FOrder = std::make_unique<std::vector<uint32_t>>();
    FOrder->reserve(FFetched + 16);
    for (size_t i = 0; i < FFetched; ++i) FOrder->push_back(static_cast<uint32_t>(i));
}

namespace {

// Sends a cell's text as its column's type, so servers that check parameter
// types (and compare keys exactly) see a number as a number.
void SetParam(TUniParam& p, const TUniColumn& column, const std::optional<std::string>& value) {
    p.DataType = column.DataType;
    if (!value) {
        p.Clear();
        return;
    }
    const std::string& v = *value;
    switch (column.DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftShortint: case ftByte:
    case ftLongWord: {
        int64_t n = 0;
        auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole text must be a number that fits: 12a stops early and a too large value sets
        // ec, so both go as text.
        if (ec == std::errc() && ptr == v.data() + v.size()) p.SetAsLargeInt(n);
        else p.SetAsString(v);  // the server says what is wrong with it
        break;
    }
    case ftFloat: case ftSingle: case ftExtended: case ftCurrency: {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        // On empty text strtod also stops at the terminating zero, hence the separate test.
        if (end && *end == 0 && !v.empty()) p.SetAsFloat(d);
        else p.SetAsString(v);
        break;
    }
    case ftBCD: case ftFMTBcd: p.SetAsBCD(v); break;
    case ftBoolean: {
        const bool t = v == "1" || v == "t" || v == "T" || v == "true" || v == "True" || v == "TRUE" || v == "-1";
        p.SetAsBoolean(t);
        break;
    }
    case ftBytes: case ftVarBytes: case ftBlob: p.SetAsBytes(v); break;
    case ftWideString: case ftFixedWideChar: p.SetAsWideString(v); break;
    case ftMemo: p.LoadFromText(v, ftMemo); break;
    case ftWideMemo: p.LoadFromText(v, ftWideMemo); break;
    default: p.SetAsString(v); break;
    }
}

}  // namespace

void TUniRecordSet::Run(const std::string& sql, const TUniRowValues* fresh, const TUniRowValues* old,
                        bool expectOne) {
    if (!FQuery || !FQuery->Connection()) throw std::runtime_error("The result has no connection");
    // A query of its own leaves FQuery's position alone, so fetching can go on after an edit.
    TUniQuery q(FQuery->Connection());
    q.SetSQL(sql);
    for (int i = 0; i < q.ParamCount(); ++i) {
        TUniParam& p = q.Params(i);
        // After a four-character prefix the name holds a column number counted from 1: OLD_3 reads
        // (*old)[2], and another prefix reads fresh.
        const bool isOld = p.Name.rfind("OLD_", 0) == 0;
        const size_t column = static_cast<size_t>(std::atoi(p.Name.c_str() + 4) - 1);
        const TUniRowValues* row = isOld ? old : fresh;
        // A name without a number gives 0 - 1, which becomes a huge size_t and is refused here
        // too.
        if (!row || column >= FColumns.size() || column >= row->size())
            throw std::logic_error("TUniRecordSet: no value for parameter " + p.Name);
        SetParam(p, FColumns[column], (*row)[column]);
    }
    q.Execute();
    const int64_t n = q.RowsAffected();
    // Only an exact 0 counts as not found; a driver that reports -1 for an unknown count passes.
    if (expectOne && n == 0)
        throw std::runtime_error("The row was not found in " + SingleSelectTable(FQuery->SQL()).value_or(TSelectTable{}).Written +
                                 ": another user may have changed or deleted it");
}

// Needs FUpdate to be set, which the callers check first. With RepeatOf -1, -1, 0, column 2 takes
// the value of column 0 and the others keep theirs.
TUniRowValues TUniRecordSet::WithRepeats(TUniRowValues values) const {
    // A column showing a written field again shows the value written, as
    // the field's own column does, not the one the query read.
    const std::vector<int>& repeats = FUpdate->RepeatOf;
    for (size_t c = 0; c < values.size() && c < repeats.size(); ++c) {
        const int from = repeats[c];
        if (from >= 0 && static_cast<size_t>(from) < values.size()) values[c] = values[static_cast<size_t>(from)];
    }
    return values;
}

void TUniRecordSet::PostEdit(size_t row, const TUniRowValues& values) {
    if (!FUpdate) throw std::runtime_error("The result is read-only");
    // Read before the statement runs: it supplies the OLD_ parameters, and a bad row throws here
    // before anything reaches the table.
    const TUniRowValues old = RowValues(row);
    Run(FUpdate->UpdateSql, &values, &old, true);
    EnsureOrder();
    // The new version is appended and the order entry redirected to it; the earlier cells stay
    // stored until Clear.
    FExtra.push_back(WithRepeats(values));
    (*FOrder)[row] = static_cast<uint32_t>(FExtra.size() - 1) | ExtraBit;
}

void TUniRecordSet::PostInsert(size_t at, const TUniRowValues& values) {
    if (!FUpdate) throw std::runtime_error("The result is read-only");
    Run(FUpdate->InsertSql, &values, nullptr, false);
    EnsureOrder();
    FExtra.push_back(WithRepeats(values));
    const size_t pos = std::min(at, FOrder->size());
    FOrder->insert(FOrder->begin() + static_cast<std::ptrdiff_t>(pos),
                   static_cast<uint32_t>(FExtra.size() - 1) | ExtraBit);
}

void TUniRecordSet::Delete(size_t row) {
    if (!FUpdate) throw std::runtime_error("The result is read-only");
    const TUniRowValues old = RowValues(row);
    Run(FUpdate->DeleteSql, nullptr, &old, true);
    EnsureOrder();
    // Only the position goes. The stored cells stay, so the numbers in the other order entries
    // remain right.
    FOrder->erase(FOrder->begin() + static_cast<std::ptrdiff_t>(row));
}

size_t TUniRecordSet::MemoryUsed() const {
    size_t n = 0;
    for (const TBlock& b : FBlocks)
        n += b.Data.capacity() + b.Ends.capacity() * sizeof(uint32_t) + b.Nulls.capacity();
    if (FOrder) n += FOrder->capacity() * sizeof(uint32_t);
    return n;
}
