// The SQL window's result grid: a table view whose indicator column (the
// vertical header) shows each row's record number and widens to fit it, and
// which keeps a selection mode (a column, a row, a cell or everything) chosen
// with the mouse or the keyboard, copied to the clipboard as tab-separated text.
#pragma once

#include <QHeaderView>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

class TDBGridModel;
class TPanDBGrid;

class TDBGridSelectOptions {
public:
    enum TMode { smNone = 0, smColumn = 1, smRow = 2, smCell = 3, smAll = 4 };
    explicit TDBGridSelectOptions(TPanDBGrid* grid = nullptr) : FGrid(grid) {}
    void SetGrid(TPanDBGrid* grid) { FGrid = grid; }

    void ResetColors();
    void SelectColumn(int index);
    void SelectRow(int position);
    void SelectCell(int index, int position);
    void SelectAll();
    // Back to no selection (a new result: its columns are not the old ones).
    void Reset();
    // The selection's text on the clipboard; nothing for mode 0 or no records.
    void CopyToClipboard();
    // The text CopyToClipboard puts there (empty for nothing).
    std::string CopyText();

    int Mode() const { return FMode; }
    int Column() const { return FColumn; }
    int Row() const { return FRow; }

private:
    std::string ColumnCopy();
    std::string RowCopy();
    std::string CellCopy();
    std::string AllCopy();

    TPanDBGrid* FGrid;
    int FMode = smNone;
    int FColumn = -1;
    int FRow = -1;
};

// The indicator column: record numbers, with the right 13 pixels kept for the
// current-row mark (a triangle, "I" while editing, "*" while inserting).
class TIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TIndicatorHeader(TPanDBGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TPanDBGrid* FGrid;
};

class TPanDBGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int MarkWidth = 13;
    // No column is fitted wider than this.
    static constexpr int MaxColumnWidth = 200;
    explicit TPanDBGrid(QWidget* parent = nullptr);
    ~TPanDBGrid() override;

    void SetModel(TDBGridModel* model);
    TDBGridModel* Model() const { return FModel; }
    TDBGridSelectOptions& Selection() { return FSelection; }
    void CopyToClipboard() { FSelection.CopyToClipboard(); }

    // The width wanted for the indicator column: starts at 30, never shrinks.
    int IndicatorWidth() const { return FIndicatorWidth; }
    // Widens the indicator for a record number when it needs more room.
    void NoteRecordNumber(int recordNumber);
    int RecordNumber() const { return FRecordNumber; }
    // The current record's position (0-based), -1 when none.
    int CurrentRow() const;
    // Fetches every remaining row and makes the last one current (in the
    // current column), scrolled into view: the navigator's Last and Ctrl+End.
    void GoToLast();
    bool DataSetOpen() const;
    // Leaving a row in edit or insert state posts it; a failure comes here
    // (the row then stays in its state and becomes current again).
    std::function<void(const std::string&)> OnEditError;
    // Ctrl+C and Ctrl+V in the grid (the window's Copy and Paste commands).
    std::function<void()> OnCopy, OnPaste;

public slots:
    // The standard edit commands on the grid, by key or from a window's edit
    // actions: the copy of the selection mode, the paste into the current
    // field, and the all-selection (each only while the data set is open).
    void copy();
    void paste();
    void selectAll() override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Widens the columns to the longest text of the rows on the screen (never
    // narrower, never wider than MaxColumnWidth), once the view has settled
    // after a new result, new rows, a scroll or a resize: a result is fitted
    // to its titles and first rows, and again to each screenful shown as it
    // scrolls (rows are formatted only when shown). A column the user has
    // sized keeps the user's width.
    void FitShownLater();
    void FitShownColumns();

    TDBGridModel* FModel = nullptr;
    TDBGridSelectOptions FSelection;
    TIndicatorHeader* FIndicator;
    int FIndicatorWidth = 30;
    mutable int FRecordNumber = 0;
    bool FKeyMove = false;
    std::vector<int> FFittedWidths; // per column: the width fitting gave it
    bool FFitQueued = false;
};
