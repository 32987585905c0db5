// The per-item results of a several-item run written into a grid with one row
// per item: the status cell coloured by its text, the rows and the
// destination of each item.
#pragma once

#include "engine/UBatchOutputer.h"

#include <QColor>
#include <QPointer>
#include <QString>

class QAbstractItemDelegate;
class QTableWidget;

class TGridBatchOutputer : public TBatchOutputer {
    SL2_CLASS(TGridBatchOutputer)
    TGridBatchOutputer(int nameColumn, int statusColumn, int rowsColumn, int destColumn);
    ~TGridBatchOutputer() override;
    // Keeps the grid and colours its status column; destruction takes the
    // colouring away again.
    void BindGrid(QTableWidget* grid);

    // The item's row: the first whose name cell equals the name, else the first
    // equal without regard to case; -1 (nothing is written) when none is.
    void BeginItem(const std::string& itemName) override;
    void SetItemStatus(const std::string& status) override;
    void SetItemRows(int64_t rows) override;
    void SetItemDest(const std::string& destName) override;
    // Empties the status and rows cells of every row.
    void Reset() override;
    void SetItemCount(int64_t) override {}
    void Finish(int64_t) override {}
    void ShowNotice(const std::string&) override {}

    int Row = -1;
    int NameColumn, StatusColumn, RowsColumn, DestColumn;

private:
    void SetCell(int column, const QString& text);
    QPointer<QTableWidget> FGrid;
    QPointer<QAbstractItemDelegate> FDelegate;
    QPointer<QAbstractItemDelegate> FPrevious;
};

// A status cell's colour: red "Failed", purple "Partly", green "Success",
// olive for any other text.
QColor BatchStatusColor(const QString& status);
