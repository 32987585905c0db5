/*
 * Shows the model in a table view that has its own idea of selection: a mode for column, row, cell
 * or everything, which decides what a copy contains. Clicks and keys set the mode in FSelection;
 * column and full selections are coloured through the model's flags rather than the view's
 * selection. The indicator header paints row numbers and the state mark, and reports the numbers
 * back so the grid can widen it. Column fitting and relayout are queued, since their triggers come
 * in the middle of painting, scrolling or model changes. Moving to another row posts the pending
 * one.
 */
#include "ui/sql/UPanDBGrid.h"

#include "ui/sql/UDBGridModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

// ---------------------------------------------------------------------------
// Selection

void TDBGridSelectOptions::ResetColors() {
    if (FGrid && FGrid->Model()) FGrid->Model()->ClearColumnSelection();
}

// Needs a grid with a model, which the callers ensure by testing DataSetOpen. The view's own
// selection is emptied because the column is shown by the model's colours.
void TDBGridSelectOptions::SelectColumn(int index) {
    ResetColors();
    FMode = smColumn;
    FColumn = index;
    FRow = -1;
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    FGrid->clearSelection();
    // With no current cell CurrentRow is -1, and row 0 is used. NoUpdate moves the current cell
    // into the column without selecting it.
    const int row = std::max(0, FGrid->CurrentRow());
    if (FGrid->Model()->rowCount() > 0)
        FGrid->selectionModel()->setCurrentIndex(FGrid->Model()->index(row, index), QItemSelectionModel::NoUpdate);
    FGrid->Model()->SetColumnSelected(index, true);
}

void TDBGridSelectOptions::SelectRow(int position) {
    ResetColors();
    FMode = smRow;
    FColumn = -1;
    FRow = position;
    // Has to precede selectRow, so that the view selects by whole rows.
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (position >= 0) FGrid->selectRow(position);
}

// Records the mode and leaves the view's selection alone; the click or key that led here has
// already moved the current cell.
void TDBGridSelectOptions::SelectCell(int index, int position) {
    ResetColors();
    FMode = smCell;
    FColumn = index;
    FRow = position;
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
}

void TDBGridSelectOptions::SelectAll() {
    // The columns are already coloured in this mode. A new result sets the mode back through
    // Reset, so the next call colours its columns.
    if (FMode == smAll) return;
    FMode = smAll;
    FColumn = -1;
    FRow = -1;
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    FGrid->clearSelection();
    for (int c = 0; c < FGrid->Model()->columnCount(); ++c) FGrid->Model()->SetColumnSelected(c, true);
}

// Leaves the colours alone: it runs on a model reset, where SetRecordSet has already cleared the
// flags.
void TDBGridSelectOptions::Reset() {
    FMode = smNone;
    FColumn = -1;
    FRow = -1;
    if (FGrid) FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
}

namespace {

// Stops the grid's updates and keeps its current cell for its lifetime, also
// when the copy fails on the way.
class TWalkGuard {
public:
    // The persistent index keeps pointing at the same cell while FetchAll inserts rows.
    explicit TWalkGuard(TPanDBGrid* grid) : FGrid(grid), FCurrent(grid->currentIndex()) {
        FGrid->setUpdatesEnabled(false);
    }
    // Moves the current cell back before updates are turned on again, so the way there is not
    // painted.
    ~TWalkGuard() {
        if (FCurrent.isValid())
            FGrid->selectionModel()->setCurrentIndex(FCurrent, QItemSelectionModel::NoUpdate);
        FGrid->setUpdatesEnabled(true);
    }

private:
    TPanDBGrid* FGrid;
    QPersistentModelIndex FCurrent;
};

} // namespace

std::string TDBGridSelectOptions::ColumnCopy() {
    TDBGridModel* m = FGrid->Model();
    TWalkGuard guard(FGrid);
    // Fetches before counting, so the copy covers the whole result and not just the rows scrolled
    // to.
    m->FetchAll();
    const int rows = m->rowCount();
    // The first pass adds up the bytes so the text is allocated once. Title "ID" with values "1"
    // and "20" needs 4 + 3 + 4 = 11, each line with two bytes for its break.
    size_t size = static_cast<size_t>(m->DisplayLabel(FColumn).toUtf8().size()) + 2;
    for (int r = 0; r < rows; ++r) size += m->Text(r, FColumn).size() + 2;
    std::string out;
    out.reserve(size);
    out += m->DisplayLabel(FColumn).toStdString();
    out += "\r\n";
    for (int r = 0; r < rows; ++r) {
        out += m->Text(r, FColumn);
        out += "\r\n";
    }
    return out;
}

std::string TDBGridSelectOptions::RowCopy() {
    TDBGridModel* m = FGrid->Model();
    // Copies the current row, not FRow, so the current cell must be in the row that was selected.
    // The result has no titles and no line break.
    const int row = FGrid->CurrentRow();
    if (row < 0) return {};
    std::string out;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (c) out += '\t';
        out += m->Text(row, c);
    }
    return out;
}

std::string TDBGridSelectOptions::CellCopy() {
    const int row = FGrid->CurrentRow();
    // The column is checked as well, since FColumn is -1 outside the column and cell modes.
    if (row < 0 || FColumn < 0 || FColumn >= FGrid->Model()->columnCount()) return {};
    return FGrid->Model()->Text(row, FColumn);
}

std::string TDBGridSelectOptions::AllCopy() {
    TDBGridModel* m = FGrid->Model();
    TWalkGuard guard(FGrid);
    m->FetchAll();
    const int rows = m->rowCount(), cols = m->columnCount();
    // Counts a tab for every field although a line needs one fewer, so the reserve is slightly
    // large. Columns "A" and "B" with one row "1", "2" reserve 12 bytes for a text of 10.
    size_t size = 2;
    for (int c = 0; c < cols; ++c) size += static_cast<size_t>(m->DisplayLabel(c).toUtf8().size()) + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) size += m->Text(r, c).size() + 1;
    size += static_cast<size_t>(rows) * 2;
    std::string out;
    out.reserve(size);
    for (int c = 0; c < cols; ++c) {
        if (c) out += '\t';
        out += m->DisplayLabel(c).toStdString();
    }
    out += "\r\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (c) out += '\t';
            out += m->Text(r, c);
        }
        out += "\r\n";
    }
    return out;
}

std::string TDBGridSelectOptions::CopyText() {
    if (!FGrid || !FGrid->Model() || !FGrid->DataSetOpen() || FGrid->Model()->rowCount() == 0) return {};
    switch (FMode) {
    case smColumn: return ColumnCopy();
    case smRow: return RowCopy();
    case smCell: return CellCopy();
    case smAll: return AllCopy();
    default: return {};
    }
}

void TDBGridSelectOptions::CopyToClipboard() {
    // Returning here keeps the present clipboard content when no mode is set or no row is shown.
    if (FMode == smNone || !FGrid || !FGrid->DataSetOpen() || FGrid->Model()->rowCount() == 0) return;
    const std::string text = CopyText();
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

// ---------------------------------------------------------------------------
// Indicator column

TIndicatorHeader::TIndicatorHeader(TPanDBGrid* grid) : QHeaderView(Qt::Vertical, grid), FGrid(grid) {
    // A header made by hand is not clickable by default, and without this sectionClicked would not
    // be sent.
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize TIndicatorHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // The width comes from the grid, so growth in NoteRecordNumber takes effect at the next
    // layout.
    s.setWidth(FGrid->IndicatorWidth());
    return s;
}

void TIndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    const int number = logicalIndex + 1;
    // Painting is how the grid learns which numbers are in view, so the column widens as higher
    // rows scroll in.
    FGrid->NoteRecordNumber(number);
    const QPalette& pal = palette();
    painter->save();
    painter->fillRect(rect, pal.button());
    painter->setPen(pal.mid().color());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // The number at the top left; the right 13 pixels hold the current-row mark.
    const QRect text(rect.left() + 2, rect.top() + 2, std::max(0, rect.width() - TPanDBGrid::MarkWidth - 2),
                     rect.height() - 2);
    painter->setPen(pal.buttonText().color());
    painter->setFont(FGrid->font());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::number(number));
    if (logicalIndex == FGrid->CurrentRow()) {
        const QRect mark(rect.right() - TPanDBGrid::MarkWidth + 1, rect.top(), TPanDBGrid::MarkWidth - 2, rect.height());
        TDBGridModel* m = FGrid->Model();
        const auto state = m ? m->State() : TDBGridModel::dsInactive;
        // The letter marks need the current row to be the pending one; otherwise the current row
        // gets the triangle.
        if (state == TDBGridModel::dsEdit && m->EditRow() == logicalIndex) {
            painter->drawText(mark, Qt::AlignCenter, "I");
        } else if (state == TDBGridModel::dsInsert && m->EditRow() == logicalIndex) {
            painter->drawText(mark, Qt::AlignCenter, "*");
        } else {
            QPainterPath tri;
            const int cy = mark.center().y();
            tri.moveTo(mark.left() + 3, cy - 4);
            tri.lineTo(mark.left() + 7, cy);
            tri.lineTo(mark.left() + 3, cy + 4);
            tri.closeSubpath();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(tri, pal.buttonText());
        }
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// Grid

TPanDBGrid::TPanDBGrid(QWidget* parent) : QTableView(parent), FSelection(this) {
    FIndicator = new TIndicatorHeader(this);
    // Replaces the view's default row header, so the settings and connections below must go to
    // this object.
    setVerticalHeader(FIndicator);
    FIndicator->setSectionResizeMode(QHeaderView::Fixed);
    FIndicator->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing in a cell opens the editor at once; whether a cell accepts it is decided by the
    // model's flags.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setTabKeyNavigation(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (DataSetOpen()) FSelection.SelectColumn(c);
    });
    connect(FIndicator, &QHeaderView::sectionClicked, this, [this](int r) {
        if (!DataSetOpen()) return;
        // Makes the row current first, because RowCopy reads the current row. Leaving another row
        // this way also posts its pending edit, through currentChanged. The column is kept, or 0
        // is used when there was none.
        selectionModel()->setCurrentIndex(model()->index(r, std::max(0, currentIndex().column())),
                                          QItemSelectionModel::NoUpdate);
        FSelection.SelectRow(r);
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (DataSetOpen()) FSelection.SelectCell(i.column(), i.row());
    });
    // The top-left cell selects everything.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FitShownLater(); });
    if (auto* corner = findChild<QAbstractButton*>()) {
        // Removes the view's own click handler, so a click on the corner runs just the handler
        // connected next.
        corner->disconnect();
        connect(corner, &QAbstractButton::clicked, this, [this] {
            if (DataSetOpen()) FSelection.SelectAll();
        });
    }
}

TPanDBGrid::~TPanDBGrid() = default;

void TPanDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitShownLater();
}

void TPanDBGrid::SetModel(TDBGridModel* model) {
    FModel = model;
    setModel(model);
    // Connected after setModel, so the view has dealt with the reset when this runs. Clearing the
    // widths matters when the new result has as many columns as the old: FitShownColumns compares
    // counts and would otherwise keep the old fit.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        FSelection.Reset();
        FIndicator->updateGeometry();
        FFittedWidths.clear();
        FitShownLater();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { FitShownLater(); });
    // The model sends this signal when a row enters or leaves edit state, and the repaint changes
    // the mark.
    connect(model, &QAbstractItemModel::headerDataChanged, FIndicator, [this] { FIndicator->viewport()->update(); });
}

bool TPanDBGrid::DataSetOpen() const { return FModel && FModel->Active(); }

int TPanDBGrid::CurrentRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TPanDBGrid::FitShownLater() {
    // Several triggers before the event loop runs lead to one fit.
    if (FFitQueued) return;
    FFitQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before fitting, so a resize or scroll caused by the fit can queue another one.
        // That comes to rest because fitting never narrows a column and stops at MaxColumnWidth.
        FFitQueued = false;
        FitShownColumns();
    }, Qt::QueuedConnection);
}

void TPanDBGrid::FitShownColumns() {
    if (!FModel) return;
    const int columns = FModel->columnCount();
    if (static_cast<int>(FFittedWidths.size()) != columns) {
        // A new result: every column starts from its title.
        FFittedWidths.assign(static_cast<size_t>(columns), -1);
        for (int c = 0; c < columns; ++c) {
            setColumnWidth(c, std::clamp(horizontalHeader()->sectionSizeHint(c), 1, MaxColumnWidth));
            FFittedWidths[static_cast<size_t>(c)] = columnWidth(c);
        }
    }
    // Gives -1 when there are no rows, and the loop below then measures nothing.
    const int firstRow = rowAt(0);
    int lastRow = rowAt(viewport()->height() - 1);
    if (lastRow < 0) lastRow = FModel->rowCount() - 1; // fewer rows than the screen holds
    const QFontMetrics metrics = fontMetrics();
    const int grid = showGrid() ? 1 : 0;
    for (int c = 0; c < columns; ++c) {
        int& fitted = FFittedWidths[static_cast<size_t>(c)];
        // A width that differs from the one last set here was changed by other means, such as
        // dragging the header, and is left alone, as is a column already at the limit.
        if (fitted >= MaxColumnWidth || columnWidth(c) != fitted) continue;
        // The widest text of the rows by the font; the delegate then gives its
        // cell's width (margins included) for that one.
        int widest = -1, widestText = 0;
        for (int r = firstRow; firstRow >= 0 && r <= lastRow; ++r) {
            const int w = metrics.horizontalAdvance(FModel->data(FModel->index(r, c), Qt::DisplayRole).toString());
            // Starting from 0 means empty cells never count; a column with nothing but empty cells
            // in view keeps its width.
            if (w > widestText) {
                widestText = w;
                widest = r;
            }
        }
        if (widest < 0) continue;
        const int wanted = std::min(MaxColumnWidth, sizeHintForIndex(FModel->index(widest, c)).width() + grid);
        // Columns only grow: one fitted to 86 stays at 86 when the rows in view next need 70, so
        // scrolling does not make widths jump.
        if (wanted <= fitted) continue;
        setColumnWidth(c, wanted);
        // Reads the width back, as the header may not take the wanted value exactly. Storing the
        // wanted one could make the column look changed by hand at the next fit.
        fitted = columnWidth(c);
    }
}

void TPanDBGrid::GoToLast() {
    if (!DataSetOpen()) return;
    FModel->FetchAll();
    const int last = FModel->rowCount() - 1;
    if (last < 0) return;
    // The view lays out new rows later; the scroll bar must reach them now.
    updateGeometries();
    // Stays in the current column, or takes the first one when no cell is current.
    const QModelIndex i = FModel->index(last, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

void TPanDBGrid::NoteRecordNumber(int recordNumber) {
    FRecordNumber = recordNumber;
    int digits = 1;
    // Counts decimal digits: 1234 is divided three times and gives 4.
    for (int n = recordNumber; n >= 10; n /= 10) ++digits;
    int points = font().pointSize();
    // A font sized in pixels reports no point size, so it is converted at 72 points to 96 pixels:
    // 12 pixels become 9 points.
    if (points <= 0) points = std::max(1, font().pixelSize() * 72 / 96);
    const int needed = digits * points + 11;
    // The width never shrinks. Four digits at 9 points need 4 * 9 + 11 = 47, and rows with fewer
    // digits keep that.
    if (needed > FIndicatorWidth) {
        FIndicatorWidth = needed;
        // Lay out again once this paint is over.
        QMetaObject::invokeMethod(this, [this] { updateGeometries(); }, Qt::QueuedConnection);
    }
}

void TPanDBGrid::copy() {
    if (!DataSetOpen()) return;
    // A handler set in OnCopy replaces the built-in copy; it does not run in addition to it.
    if (OnCopy) OnCopy();
    else FSelection.CopyToClipboard();
}

void TPanDBGrid::paste() {
    if (DataSetOpen() && OnPaste) OnPaste();
}

void TPanDBGrid::selectAll() {
    if (DataSetOpen()) FSelection.SelectAll();
}

bool TPanDBGrid::event(QEvent* event) {
    // The grid's copy, paste and select-all keys are its own while it has the
    // focus, as a text editor's are: a window-wide command on the same keys
    // would otherwise make them ambiguous, and then neither acts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
            key->matches(QKeySequence::SelectAll)) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent then handles.
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void TPanDBGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // The copy of the selection mode, not the view's copy of one cell.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (DataSetOpen()) {
        const auto mods = event->modifiers();
        // Handled without FKeyMove, so the change of current cell inside SelectColumn does not
        // switch the mode to a single cell.
        if (event->key() == Qt::Key_Space && mods == Qt::ControlModifier && currentIndex().isValid()) {
            FSelection.SelectColumn(currentIndex().column());
            return;
        }
        if (event->key() == Qt::Key_Space && mods == Qt::ShiftModifier && currentIndex().isValid()) {
            FSelection.SelectRow(currentIndex().row());
            return;
        }
        // Ctrl+End goes to the last row of the whole result, not of the rows
        // fetched so far, also before any cell is current.
        if (event->key() == Qt::Key_End && (mods & Qt::ControlModifier)) {
            FKeyMove = true;
            GoToLast();
            FKeyMove = false;
            return;
        }
    }
    // Set just around the view's own handling, where currentChanged is called directly, so that
    // function can tell a keyboard move from a click or a move made by code.
    FKeyMove = true;
    QTableView::keyPressEvent(event);
    FKeyMove = false;
}

void TPanDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Moving by keyboard selects the cell, as a click does.
    if (FKeyMove && current.isValid() && DataSetOpen()) FSelection.SelectCell(current.column(), current.row());
    // The current-row mark moves with the row, so the indicator has to be painted again.
    if (previous.row() != current.row()) FIndicator->viewport()->update();
    if (!FModel || previous.row() == current.row() || !previous.isValid()) return;
    const auto state = FModel->State();
    // Moves within a row keep the edit open; leaving the pending row posts it.
    if ((state == TDBGridModel::dsEdit || state == TDBGridModel::dsInsert) && FModel->EditRow() == previous.row()) {
        const int back = previous.row(), column = previous.column();
        try {
            FModel->Post();
        } catch (const std::exception& e) {
            // The text is copied because the queued call runs after the exception object is gone.
            const std::string message = e.what();
            // Going back is queued because the view is still in the middle of the current change.
            // The row is still pending after a failed Post, and returning to it does not post
            // again, as the row being left is not the edit row.
            QMetaObject::invokeMethod(this, [this, back, column, message] {
                if (FModel && back < FModel->rowCount())
                    selectionModel()->setCurrentIndex(FModel->index(back, column), QItemSelectionModel::ClearAndSelect);
                if (OnEditError) OnEditError(message);
            }, Qt::QueuedConnection);
        }
    }
}
