// The tab strip of the MDI children: one tab per child with the child's
// caption; choosing a tab brings its child to the front; its context menu
// closes or renames a child. A child and its tab share an id of our own (the
// tab's data), so no native window handles are needed.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QAction;
class QTabBar;
class QWidget;
class TTabRenameDlg;

class TMDIPager : public QObject {
    Q_OBJECT
public:
    TMDIPager(QWidget* frame, QMdiArea* area, QTabBar* pages);
    ~TMDIPager() override;

    using TChildMaker = std::function<QWidget*()>;
    // Makes the child, shows it maximized with a new active tab; nullptr (after
    // the "System Error" box) when making it fails.
    QWidget* NewChild(const TChildMaker& make, const QString& caption);
    void ActivateSelectedChild();
    void SetActivePage(int index);
    // The tab under the point becomes active, then the menu opens (at once,
    // not waiting for it to close).
    void TabContextPopup(const QPoint& pos);
    void RenameTab();
    void CloseTab();
    // Closes every child, last first.
    void CloseAll();
    int PageCount() const;
    int ClickedTab() const { return FClickedTab; }
    QMenu* PopupMenu() const { return FPopup; }
    TTabRenameDlg* RenameDialog() const { return FRenameDlg.get(); }
    // The child paired with the tab; nullptr when none.
    QWidget* ChildOfTab(int index) const;
    QMdiSubWindow* SubWindowOfTab(int index) const;

private:
    void ChildClosed(int id);
    int TabOfId(int id) const;

    QWidget* FFrame;
    QMdiArea* FArea;
    QTabBar* FPages;
    QMenu* FPopup;
    QAction* FCloseItem;
    QAction* FRenameItem;
    std::unique_ptr<TTabRenameDlg> FRenameDlg;
    int FClickedTab = -1;
    int FNextId = 1;
    bool FSyncing = false;
};
