/*
 * Keeps the MDI children and the tab strip in step. NewChild gives a child window and its tab the
 * same id, and the lookups go through that id because tab positions shift when a tab is removed.
 * Choosing a tab activates its child, and activating a child selects its tab; FSyncing marks
 * changes the pager makes to the strip itself, so that the two signals do not call each other in a
 * circle. A close that is accepted comes back through OnClosed and removes the tab.
 */
#include "ui/main/UMDIPager.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/main/UTabRenameDlg.h"
#include "ui/notify/UWebSite.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabBar>

namespace {

const char* const IdProperty = "sl2ChildId";

// A child's frame that tells the pager when it really closes (the close was
// not refused), before it goes away.
class TChildWindow : public QMdiSubWindow {
public:
    std::function<void()> OnClosed;

protected:
    // The base class runs first because it settles whether the close is accepted. The callback is
    // moved out and cleared before the call, so a second close event cannot report the same child
    // twice.
    void closeEvent(QCloseEvent* event) override {
        QMdiSubWindow::closeEvent(event);
        if (event->isAccepted() && OnClosed) {
            auto fn = std::move(OnClosed);
            OnClosed = nullptr;
            fn();
        }
    }
};

// Ids start at 1, so 0 stands for a null object or a window without an id.
int IdOf(const QObject* o) { return o ? o->property(IdProperty).toInt() : 0; }

std::string SupportAddress() {
    std::string s = TWebSite::Load().Support;
    // "mailto:" has 7 characters, so substr(7) leaves the bare address for the message text.
    if (s.rfind("mailto:", 0) == 0) s = s.substr(7);
    return s;
}

} // namespace

TMDIPager::TMDIPager(QWidget* frame, QMdiArea* area, QTabBar* pages)
    : QObject(frame), FFrame(frame), FArea(area), FPages(pages), FRenameDlg(std::make_unique<TTabRenameDlg>()) {
    connect(FPages, &QTabBar::currentChanged, this, [this](int) {
        if (!FSyncing) RunGuarded([this] { ActivateSelectedChild(); });
    });
    FPages->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { RunGuarded([this, p] { TabContextPopup(p); }); });
    // A child chosen in the Window menu or by keyboard selects its tab.
    connect(FArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        // The signal carries a null window when no child is active; its id is then 0, no tab is
        // found and the strip stays as it is.
        const int tab = TabOfId(IdOf(w));
        if (tab < 0 || tab == FPages->currentIndex()) return;
        FSyncing = true;
        FPages->setCurrentIndex(tab);
        FSyncing = false;
    });
    FPopup = new QMenu(FFrame);
    FPopup->setObjectName("pmPager");
    FCloseItem = FPopup->addAction("Close");
    FCloseItem->setObjectName("miCloseTab");
    FRenameItem = FPopup->addAction("Rename");
    FRenameItem->setObjectName("miRenameTab");
    connect(FCloseItem, &QAction::triggered, this, [this] { RunGuarded([this] { CloseTab(); }); });
    connect(FRenameItem, &QAction::triggered, this, [this] { RunGuarded([this] { RenameTab(); }); });
}

TMDIPager::~TMDIPager() = default;

QWidget* TMDIPager::NewChild(const TChildMaker& make, const QString& caption) {
    QWidget* child = nullptr;
    try {
        child = make();
        // A maker that returns null takes the same path as one that throws.
        if (!child) throw std::runtime_error("no form");
        const int id = FNextId++;
        auto* sub = new TChildWindow;
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWidget(child);
        sub->setProperty(IdProperty, id);
        child->setProperty(IdProperty, id);
        child->setWindowTitle(caption);
        sub->setWindowTitle(caption);
        // The callback holds the id, not the window, so the tab can be found whatever its position
        // is by then.
        sub->OnClosed = [this, id] { ChildClosed(id); };
        FArea->addSubWindow(sub);
        // The first tab added to an empty strip becomes current at once, before its id is stored.
        // The flag keeps that signal from looking for a child too early.
        FSyncing = true;
        const int tab = FPages->addTab(caption);
        FPages->setTabData(tab, id);
        FPages->setCurrentIndex(tab);
        FSyncing = false;
        if (!FPages->isVisible()) FPages->show();
        sub->showMaximized();
        FArea->setActiveSubWindow(sub);
        return child;
    } catch (...) {
        // A throw may have come while the flag was set; left on, it would make the strip ignore
        // later tab choices.
        FSyncing = false;
        delete child;
        Services().MessageBox(FFrame, TMsgKind::Error, "System Error",
                              QString::fromStdString("Form create error, please send mail to " + SupportAddress() + "!"));
        return nullptr;
    }
}

int TMDIPager::TabOfId(int id) const {
    if (id == 0) return -1;
    for (int i = 0; i < FPages->count(); ++i)
        if (FPages->tabData(i).toInt() == id) return i;
    return -1;
}

QMdiSubWindow* TMDIPager::SubWindowOfTab(int index) const {
    if (index < 0 || index >= FPages->count()) return nullptr;
    const int id = FPages->tabData(index).toInt();
    for (QMdiSubWindow* w : FArea->subWindowList())
        if (IdOf(w) == id) return w;
    return nullptr;
}

QWidget* TMDIPager::ChildOfTab(int index) const {
    QMdiSubWindow* w = SubWindowOfTab(index);
    return w ? w->widget() : nullptr;
}

// The neighbour on the left takes over, or the last tab when the first one closes. With tabs A, B
// and C, closing B (1) selects A (0); closing A (0) leaves two tabs and selects C (1).
void TMDIPager::ChildClosed(int id) {
    const int tab = TabOfId(id);
    if (tab >= 0) {
        FSyncing = true;
        FPages->removeTab(tab);
        if (FPages->count() > 0) FPages->setCurrentIndex(tab == 0 ? FPages->count() - 1 : tab - 1);
        FSyncing = false;
        if (FPages->count() > 0) ActivateSelectedChild();
    }
    if (FPages->count() == 0) FPages->hide();
}

void TMDIPager::ActivateSelectedChild() {
    if (QMdiSubWindow* w = SubWindowOfTab(FPages->currentIndex())) {
        FArea->setActiveSubWindow(w);
        w->showMaximized();
    }
}

// The child is activated explicitly, because the strip sends no change signal when the index is
// already current.
void TMDIPager::SetActivePage(int index) {
    FSyncing = true;
    FPages->setCurrentIndex(index);
    FSyncing = false;
    ActivateSelectedChild();
}

void TMDIPager::TabContextPopup(const QPoint& pos) {
    // tabAt gives -1 beside the tabs. The menu still opens, but Close and Rename then find no tab
    // and do nothing.
    FClickedTab = FPages->tabAt(pos);
    if (FClickedTab >= 0) SetActivePage(FClickedTab);
    FPopup->popup(FPages->mapToGlobal(pos));
}

void TMDIPager::RenameTab() {
    if (FClickedTab < 0 || FClickedTab >= FPages->count()) return;
    const QString current = FPages->tabText(FClickedTab);
    FRenameDlg->lblCurrentName->setText(current);
    FRenameDlg->edtNewName->setText(current);
    // The dialog object is reused, so an earlier OK must not count for this run.
    FRenameDlg->Accepted = false;
    FRenameDlg->exec();
    const QString name = FRenameDlg->edtNewName->text();
    // Trimming only serves the test for a blank name; the name itself keeps its spaces.
    if (!FRenameDlg->Accepted || name.trimmed().isEmpty()) return;
    FPages->setTabText(FClickedTab, name);
    if (QMdiSubWindow* w = SubWindowOfTab(FClickedTab)) {
        w->setWindowTitle(name);
        if (w->widget()) w->widget()->setWindowTitle(name);
    }
}

void TMDIPager::CloseTab() {
    if (QMdiSubWindow* w = SubWindowOfTab(FClickedTab)) w->close();
}

void TMDIPager::CloseAll() {
    // Closing changes the area's list, so the loop walks a copy. A child that refuses to close
    // stays open with its tab.
    const QList<QMdiSubWindow*> children = FArea->subWindowList(QMdiArea::CreationOrder);
    for (qsizetype i = children.size() - 1; i >= 0; --i) children[i]->close();
}

int TMDIPager::PageCount() const { return FPages->count(); }
