// The result grid's model over a TUniRecordSet: rows arrive in blocks as the
// view scrolls (canFetchMore / fetchMore), cells are formatted only when
// shown, and one row at a time may be in edit or insert state until it is
// posted to the table or cancelled.
#pragma once

#include "db/UUniRecordSet.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <string>
#include <vector>

class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TState { dsInactive, dsBrowse, dsEdit, dsInsert };

    explicit TDBGridModel(QObject* parent = nullptr);

    // Shows the record set (not owned; nullptr shows nothing). Resets the model.
    void SetRecordSet(TUniRecordSet* records);
    TUniRecordSet* RecordSet() const { return FRecords; }
    bool Active() const { return FRecords && FRecords->ColumnCount() > 0; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Fetches every remaining row.
    void FetchAll();
    // The field's text as the grid shows and copies it: bytes as hex, NULL empty.
    std::string Text(int row, int column) const;
    bool IsNull(int row, int column) const;
    QString DisplayLabel(int column) const;
    TFieldType FieldType(int column) const;

    // --- editing (raise std::runtime_error with the database's message) ---
    TState State() const;
    int EditRow() const { return FEditRow; }
    bool CanModify() const { return FRecords && FRecords->CanModify(); }
    // A computed or repeated column of an editable result stays read-only.
    bool CanModifyColumn(int column) const { return FRecords && FRecords->CanModifyColumn(column); }
    void Edit(int row);
    void Insert(int row);
    // Writes the edited or inserted row; on failure the row stays in its state.
    void Post();
    void Cancel();
    void Delete(int row);
    // Sets a field of the row in edit or insert state ("Dataset not in edit
    // or insert mode" otherwise; "Field 'X' cannot be modified" for a column
    // that is not written back).
    void SetFieldText(int row, int column, const std::string& text);

    // Column colours of the selection.
    void SetColumnSelected(int column, bool selected);
    void ClearColumnSelection();
    bool ColumnSelected(int column) const;

    // A failure while fetching rows on the view's behalf (the view cannot take
    // an exception): the message goes here.
    std::function<void(const std::string&)> OnFetchError;

private:
    int RecordRow(int row) const;  // the record set's row of a model row (-1: the insert row)

    TUniRecordSet* FRecords = nullptr;
    int FRows = 0;  // rows of the record set shown
    int FEditRow = -1;
    bool FInserting = false;
    TUniRowValues FBuffer;
    std::vector<bool> FSelectedColumns;
};
