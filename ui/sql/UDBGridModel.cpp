/*
 * Presents the fetched part of a record set as table rows and holds the pending changes of one row
 * in FBuffer until they are written or dropped. FEditRow and FInserting carry the editing state,
 * and RecordRow uses them to turn model rows into record set rows while an unposted row sits
 * between them. Text reads the edit row from the buffer and other rows from the record set. Edit
 * or Insert has to come before SetFieldText; Post or Cancel ends the state. FRows counts the rows
 * already announced to the view, so it must change in step with the begin/end calls.
 */
#include "ui/sql/UDBGridModel.h"

#include "core/UStringUtil.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

#include <stdexcept>

namespace {
bool IsBinary(TFieldType t) { return t == ftBytes || t == ftVarBytes || t == ftBlob; }

// The bytes of a hexadecimal text as the grid shows them ("0AFF").
std::string HexToBytes(const std::string& text) {
    // Gives 0 to 15 for a digit in either case and -1 for any other character, which the loop
    // turns into the exception.
    auto digit = [](char c) {
        return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    // An odd length gets one extra step: "0AF" runs with i = 0 and i = 2, and the second step has
    // no low digit, so the text is refused instead of losing its last digit. An empty text skips
    // the loop and gives no bytes.
    for (size_t i = 0; i + 1 < text.size() + (text.size() % 2); i += 2) {
        const int hi = digit(text[i]), lo = i + 1 < text.size() ? digit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) throw std::runtime_error("'" + text + "' is not a valid hexadecimal value");
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}
} // namespace

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// A pending edit is dropped here without being posted. FRows starts with the rows fetched so far,
// and fetchMore adds the later ones. The selection flags get one entry per column, which is the
// range SetColumnSelected checks against.
void TDBGridModel::SetRecordSet(TUniRecordSet* records) {
    beginResetModel();
    FRecords = records;
    FRows = records ? static_cast<int>(records->Count()) : 0;
    FEditRow = -1;
    FInserting = false;
    FBuffer.clear();
    FSelectedColumns.assign(records ? static_cast<size_t>(records->ColumnCount()) : 0, false);
    endResetModel();
}

// A valid parent is a cell, and cells of a table have no children. The insert row is added
// separately because the record set does not hold it yet.
int TDBGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !FRecords) return 0;
    return FRows + (FInserting ? 1 : 0);
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !FRecords) return 0;
    return FRecords->ColumnCount();
}

// With an insert row at 2, model row 1 is record 1, row 2 gives -1 and row 3 is record 2. In edit
// state the numbers are the same, since the edited row exists in the record set.
int TDBGridModel::RecordRow(int row) const {
    if (!FInserting || row < FEditRow) return row;
    if (row == FEditRow) return -1;
    return row - 1;
}

bool TDBGridModel::IsNull(int row, int column) const {
    // The edit row must be handled before RecordRow is used: an insert row gives -1 there, which
    // the cast to size_t would turn into a huge index.
    if (row == FEditRow) return !FBuffer.at(static_cast<size_t>(column)).has_value();
    return FRecords->IsNull(static_cast<size_t>(RecordRow(row)), column);
}

std::string TDBGridModel::Text(int row, int column) const {
    std::string_view v;
    if (row == FEditRow) {
        const auto& cell = FBuffer.at(static_cast<size_t>(column));
        // A NULL in the buffer reads as an empty text, the same as an empty string; IsNull tells
        // them apart.
        v = cell ? std::string_view(*cell) : std::string_view();
    } else {
        v = FRecords->Value(static_cast<size_t>(RecordRow(row)), column);
    }
    if (IsBinary(FieldType(column))) return BytesToHex(std::string(v));
    return std::string(v);
}

TFieldType TDBGridModel::FieldType(int column) const { return FRecords->Column(column).DataType; }

QString TDBGridModel::DisplayLabel(int column) const { return QString::fromStdString(FRecords->Column(column).Name); }

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !FRecords) return {};
    const int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        QString s = QString::fromStdString(Text(row, col));
        // One line in the cell; the text viewer shows the whole value.
        const qsizetype nl = s.indexOf(QChar('\n'));
        if (nl >= 0) s = s.left(nl) + QStringLiteral("...");
        return s;
    }
    // The editor gets the whole text. With the shortened display text, the "..." would be written
    // back as part of the value.
    case Qt::EditRole:
        return QString::fromStdString(Text(row, col));
    case Qt::TextAlignmentRole:
        return IsNumericFieldType(FieldType(col)) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                  : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        // Tested first, so a selected column shows the selection colour even when it is read-only.
        if (ColumnSelected(col)) return QBrush(QColor(0, 0, 255));
        // In an editable result, the columns an edit cannot write look read-only.
        if (CanModify() && !CanModifyColumn(col)) return QBrush(QGuiApplication::palette().color(QPalette::Button));
        return {};
    case Qt::ForegroundRole:
        if (ColumnSelected(col)) return QBrush(Qt::white);
        return {};
    default:
        return {};
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !FRecords) return {};
    if (orientation == Qt::Horizontal) return section < columnCount() ? DisplayLabel(section) : QVariant();
    return section + 1;
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && CanModifyColumn(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !CanModifyColumn(index.column())) return false;
    // The first change in browse state opens the row for editing. If another row is pending, the
    // next test refuses the change rather than posting that row.
    if (State() == dsBrowse) Edit(index.row());
    if (index.row() != FEditRow) return false;
    SetFieldText(index.row(), index.column(), value.toString().toStdString());
    return true;
}

bool TDBGridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && FRecords && !FRecords->AllFetched();
}

void TDBGridModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::string error;
    try {
        FRecords->FetchMore(TUniRecordSet::BlockRows);
    } catch (const std::exception& e) {
        // Kept until the end, so that rows which arrived before the failure are still announced to
        // the view.
        error = e.what();
    }
    const int now = static_cast<int>(FRecords->Count());
    if (now > FRows) {
        // New rows go below an insert row. With FRows 100, now 150 and an insert row the range is
        // 101 to 150; without one it is 100 to 149.
        const int first = FRows + (FInserting ? 1 : 0);
        beginInsertRows(QModelIndex(), first, first + now - FRows - 1);
        FRows = now;
        endInsertRows();
    }
    if (!error.empty() && OnFetchError) OnFetchError(error);
}

void TDBGridModel::FetchAll() {
    while (canFetchMore(QModelIndex())) fetchMore(QModelIndex());
}

TDBGridModel::TState TDBGridModel::State() const {
    if (!Active()) return dsInactive;
    if (FEditRow < 0) return dsBrowse;
    return FInserting ? dsInsert : dsEdit;
}

void TDBGridModel::Edit(int row) {
    if (!CanModify()) throw std::runtime_error("Cannot modify a read-only dataset");
    // Asking again for the pending row keeps its buffer; reloading it would lose the values typed
    // so far.
    if (FEditRow == row) return;
    if (FEditRow >= 0) Post();
    // Checked after Post, because posting an insert row raises FRows by one.
    if (row < 0 || row >= FRows) throw std::runtime_error("No record to edit");
    FBuffer = FRecords->RowValues(static_cast<size_t>(row));
    FEditRow = row;
    FInserting = false;
    emit headerDataChanged(Qt::Vertical, row, row);
}

void TDBGridModel::Insert(int row) {
    if (!CanModify()) throw std::runtime_error("Cannot modify a read-only dataset");
    if (FEditRow >= 0) Post();
    // The upper bound FRows allows a new row after the last one; in an empty result the row
    // becomes 0.
    row = std::clamp(row, 0, FRows);
    beginInsertRows(QModelIndex(), row, row);
    FBuffer.assign(static_cast<size_t>(FRecords->ColumnCount()), std::nullopt);
    // Both fields are set before endInsertRows, so the view already counts the new row and reads
    // it from the buffer when it reacts.
    FEditRow = row;
    FInserting = true;
    endInsertRows();
}

void TDBGridModel::Post() {
    if (FEditRow < 0) return;
    const int row = FEditRow;
    if (FInserting) {
        // If this throws, nothing below has run: buffer, state and insert row remain for another
        // Post or a Cancel.
        FRecords->PostInsert(static_cast<size_t>(row), FBuffer);
        // Clearing FInserting takes one off rowCount and raising FRows puts it back, so the view's
        // row count stays right without an insert signal.
        FInserting = false;
        FEditRow = -1;
        ++FRows;  // the insert row is now a row of the record set
    } else {
        FRecords->PostEdit(static_cast<size_t>(row), FBuffer);
        FEditRow = -1;
    }
    FBuffer.clear();
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

void TDBGridModel::Cancel() {
    if (FEditRow < 0) return;
    const int row = FEditRow;
    if (FInserting) {
        beginRemoveRows(QModelIndex(), row, row);
        FInserting = false;
        FEditRow = -1;
        FBuffer.clear();
        endRemoveRows();
        return;
    }
    FEditRow = -1;
    FBuffer.clear();
    // The edited row itself stays; this makes the view read the stored values again.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

void TDBGridModel::Delete(int row) {
    if (!CanModify()) throw std::runtime_error("Cannot modify a read-only dataset");
    // An unposted row is unknown to the record set, so cancelling it is all the deleting it needs.
    if (FInserting && row == FEditRow) {
        Cancel();
        return;
    }
    if (FEditRow >= 0) Cancel();
    if (row < 0 || row >= FRows) return;
    // Done before the view is told: if it throws, FRows and the rows shown still agree.
    FRecords->Delete(static_cast<size_t>(row));
    beginRemoveRows(QModelIndex(), row, row);
    --FRows;
    endRemoveRows();
}

void TDBGridModel::SetFieldText(int row, int column, const std::string& text) {
    // The test for a negative FEditRow is needed because a row of -1 would otherwise equal the
    // idle value and pass.
    if (FEditRow < 0 || row != FEditRow) throw std::runtime_error("Dataset not in edit or insert mode");
    if (!CanModifyColumn(column))
        throw std::runtime_error("Field '" + FRecords->Column(column).Name + "' cannot be modified");
    auto& cell = FBuffer.at(static_cast<size_t>(column));
    const TFieldType t = FieldType(column);
    // An emptied cell of a non-text column is NULL; text columns keep "".
    if (text.empty() && (IsNumericFieldType(t) || IsDateTimeFieldType(t) || IsBinary(t) || t == ftBoolean))
        cell.reset();
    else if (IsBinary(t))
        cell = HexToBytes(text);
    else
        cell = text;
    emit dataChanged(index(row, column), index(row, column));
}

void TDBGridModel::SetColumnSelected(int column, bool selected) {
    if (column < 0 || static_cast<size_t>(column) >= FSelectedColumns.size()) return;
    if (FSelectedColumns[static_cast<size_t>(column)] == selected) return;
    FSelectedColumns[static_cast<size_t>(column)] = selected;
    // Naming the two colour roles tells the view that the texts have not changed.
    emit dataChanged(index(0, column), index(std::max(0, rowCount() - 1), column), {Qt::BackgroundRole, Qt::ForegroundRole});
}

void TDBGridModel::ClearColumnSelection() {
    for (size_t c = 0; c < FSelectedColumns.size(); ++c) SetColumnSelected(static_cast<int>(c), false);
}

bool TDBGridModel::ColumnSelected(int column) const {
    return column >= 0 && static_cast<size_t>(column) < FSelectedColumns.size() && FSelectedColumns[static_cast<size_t>(column)];
}
