/*
 * Writes the results of a run into an existing grid, one row per item. BindGrid comes first;
 * BeginItem then picks the row that the following SetItem calls write to, and that row stays
 * current until the next BeginItem. The status colour isn't stored in the cells: a delegate on the
 * status column derives it from the cell's text.
 */
#include "ui/wizard/UGridBatchOutputer.h"

#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {
// Paints a status cell in its status colour.
class TStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Replaces whatever background the item itself has; an empty status cell, as after Reset,
        // gets the olive brush too.
        option->backgroundBrush = BatchStatusColor(index.data(Qt::DisplayRole).toString());
    }
};
} // namespace

QColor BatchStatusColor(const QString& status) {
    if (status == "Failed") return QColor(255, 0, 0);
    if (status == "Partly") return QColor(128, 0, 128);
    if (status == "Success") return QColor(0, 128, 0);
    return QColor(128, 128, 0);
}

TGridBatchOutputer::TGridBatchOutputer(int nameColumn, int statusColumn, int rowsColumn, int destColumn)
    : NameColumn(nameColumn), StatusColumn(statusColumn), RowsColumn(rowsColumn), DestColumn(destColumn) {}

TGridBatchOutputer::~TGridBatchOutputer() {
    // The grid may be gone before this object, hence the guarded pointers. The former delegate
    // comes back only if the column still has ours, so a later replacement is left alone.
    if (FGrid && FDelegate && FGrid->itemDelegateForColumn(StatusColumn) == FDelegate)
        FGrid->setItemDelegateForColumn(StatusColumn, FPrevious);
    // The grid is the delegate's parent, so if the grid was destroyed first this pointer is null
    // and the delete does nothing.
    delete FDelegate.data();
}

void TGridBatchOutputer::BindGrid(QTableWidget* grid) {
    FGrid = grid;
    if (!grid) return;
    // A view doesn't own its delegates, so the former one is just remembered here for the
    // destructor to put back.
    FPrevious = grid->itemDelegateForColumn(StatusColumn);
    FDelegate = new TStatusDelegate(grid);
    grid->setItemDelegateForColumn(StatusColumn, FDelegate);
}

void TGridBatchOutputer::BeginItem(const std::string& itemName) {
    ItemName = itemName;
    Row = -1;
    if (!FGrid) return;
    const QString name = QString::fromStdString(itemName);
    auto text = [this](int r) {
        QTableWidgetItem* it = FGrid->item(r, NameColumn);
        return it ? it->text() : QString();
    };
    // Two passes, so that an exact match further down beats an earlier one that differs in case:
    // with rows "orders" and "ORDERS", the name "ORDERS" gives row 1, not 0.
    for (int r = 0; r < FGrid->rowCount() && Row < 0; ++r)
        if (text(r) == name) Row = r;
    for (int r = 0; r < FGrid->rowCount() && Row < 0; ++r)
        if (text(r).compare(name, Qt::CaseInsensitive) == 0) Row = r;
}

void TGridBatchOutputer::SetCell(int column, const QString& text) {
    // The bounds are tested at each write because the grid can lose rows after BeginItem.
    if (!FGrid || Row < 0 || Row >= FGrid->rowCount() || column < 0 || column >= FGrid->columnCount()) return;
    if (QTableWidgetItem* it = FGrid->item(Row, column))
        it->setText(text);
    else
        FGrid->setItem(Row, column, new QTableWidgetItem(text));
}

void TGridBatchOutputer::SetItemStatus(const std::string& status) { SetCell(StatusColumn, QString::fromStdString(status)); }
void TGridBatchOutputer::SetItemRows(int64_t rows) { SetCell(RowsColumn, QString::number(rows)); }

void TGridBatchOutputer::SetItemDest(const std::string& destName) {
    if (DestColumn >= 0) SetCell(DestColumn, QString::fromStdString(destName));
}

void TGridBatchOutputer::Reset() {
    if (!FGrid) return;
    // Cells that don't exist are not created, and the destination column keeps its text.
    for (int r = 0; r < FGrid->rowCount(); ++r)
        for (int c : {StatusColumn, RowsColumn})
            if (QTableWidgetItem* it = FGrid->item(r, c)) it->setText(QString());
}
