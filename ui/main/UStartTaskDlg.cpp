/*
 * Offers four commands, each through a text link and an icon, plus menus of recent sessions.
 * Clicks on them go through RunGuarded to Run or OpenRecent, which call the main window in FTarget
 * and then accept the dialog. The menus are built from two TMruList objects, and OpenRecent
 * rebuilds one of them after dropping a missing file. The tick against showing at start is kept
 * outside the dialog, in ShowLaunch. The last function registers two pictures of the dialog, the
 * second composed by hand from separate grabs.
 */
#include "ui/main/UStartTaskDlg.h"

#include "core/UFileUtil.h"
#include "engine/UMruList.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UFormShots.h"
#include "ui/framework/UServices.h"
#include "ui/main/UAppSettings.h"
#include "ui/main/UMainForm.h"
#include "ui_UStartTaskDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

const char* const TStartTaskDlg::FileSessionsKey = "Software\\Tarnwick\\Sheetlane2\\SessionList";
const char* const TStartTaskDlg::FolderSessionsKey = "Software\\Tarnwick\\Sheetlane2\\NTo1SessionList";

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release counts only inside the label, so pressing on it and dragging off before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        // Returning without the base call leaves the event accepted, so Enter does not also press
        // the dialog's default button.
        emit Clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

// FTarget can still be null when no target is given and MainForm() has none; Run and OpenRecent
// test for that and skip the command.
TStartTaskDlg::TStartTaskDlg(QWidget* parent, TMainForm* target)
    : QDialog(parent), FUi(std::make_unique<Ui::StartTaskDlg>()), FTarget(target ? target : MainForm()),
      mlFileSessions(std::make_unique<TMruList>()), mlFolderSessions(std::make_unique<TMruList>()) {
    FUi->setupUi(this);
    setWindowTitle("Start a task - Sheetlane2");
    QPalette cream = palette();
    cream.setColor(QPalette::Window, QColor(255, 251, 240));
    setPalette(cream);
    setAutoFillBackground(true);
    QStyle* st = style();
    FUi->Image2->setPixmap(st->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    FUi->Image3->setPixmap(st->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));
    FUi->Image1->setPixmap(st->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    FUi->Image6->setPixmap(st->standardIcon(QStyle::SP_DirIcon).pixmap(32, 32));

    auto wire = [this](TLinkLabel* l, TCommand c) {
        connect(l, &TLinkLabel::Clicked, this, [this, c] { RunGuarded([this, c] { Run(c); }); });
    };
    wire(FUi->alblWizardImportFile, TCommand::Wizard1To1);
    wire(FUi->Image2, TCommand::Wizard1To1);
    wire(FUi->alblWizardImportFolder, TCommand::WizardNTo1);
    wire(FUi->Image3, TCommand::WizardNTo1);
    wire(FUi->alblOpenFileSession, TCommand::Open1To1);
    wire(FUi->Image1, TCommand::Open1To1);
    wire(FUi->alblOpenFolderSession, TCommand::OpenNTo1);
    wire(FUi->Image6, TCommand::OpenNTo1);
    connect(FUi->btnFileSessions, &QToolButton::clicked, this, [this] { RunGuarded([this] { Run(TCommand::Open1To1); }); });
    connect(FUi->btnFolderSessions, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { Run(TCommand::OpenNTo1); }); });
    connect(FUi->btnClose, &QPushButton::clicked, this, &QDialog::reject);

    pmFileSessions = new QMenu(this);
    pmFileSessions->setObjectName("pmFileSessions");
    pmFolderSessions = new QMenu(this);
    pmFolderSessions->setObjectName("pmFolderSessions");
    FUi->btnFileSessions->setMenu(pmFileSessions);
    FUi->btnFolderSessions->setMenu(pmFolderSessions);
    // The keys come first because FillMenu copies the items the lists hold at that moment.
    mlFileSessions->SetKey(FileSessionsKey);
    mlFolderSessions->SetKey(FolderSessionsKey);
    FillMenu(pmFileSessions, *mlFileSessions, false);
    FillMenu(pmFolderSessions, *mlFolderSessions, true);

    // The box says the opposite of ShowLaunch. NotShowClicked hangs on clicked, not toggled, so
    // setting the tick from code saves nothing.
    FUi->chkNotShow->setChecked(!ShowLaunch);
    connect(FUi->chkNotShow, &QCheckBox::clicked, this, [this](bool on) { RunGuarded([this, on] { NotShowClicked(on); }); });
}

// Defined here because deleting the unique_ptr members needs the full types of Ui::StartTaskDlg
// and TMruList, which the header only declares.
TStartTaskDlg::~TStartTaskDlg() = default;

void TStartTaskDlg::FillMenu(QMenu* menu, TMruList& list, bool folder) {
    menu->clear();
    for (const std::string& file : list.GetItems()) {
        // "&" would mark a mnemonic; a path shows as it is.
        QString caption = QString::fromStdString(file);
        // "R&D budget.xlf" becomes "R&&D budget.xlf", drawn with a single "&"; the action's data
        // and the handler keep the real path.
        caption.replace("&", "&&");
        QAction* a = menu->addAction(caption);
        a->setData(QString::fromStdString(file));
        // The closures copy the path, so OpenRecent can go on using it while FillMenu deletes the
        // action that triggered the call.
        connect(a, &QAction::triggered, this, [this, folder, file] { RunGuarded([this, folder, file] { OpenRecent(folder, file); }); });
    }
}

// accept() follows the command, so the dialog is still open while the main window works, and stays
// open when the command throws.
void TStartTaskDlg::Run(TCommand command) {
    if (FTarget) {
        switch (command) {
        case TCommand::Wizard1To1: FTarget->act1To1Execute(); break;
        case TCommand::WizardNTo1: FTarget->actNTo1Execute(); break;
        case TCommand::Open1To1: FTarget->actOpen1To1SessionExecute(); break;
        case TCommand::OpenNTo1: FTarget->actOpenNTo1SessionExecute(); break;
        }
    }
    accept();
}

// A listed session file that is gone is said so and leaves its list: opening
// it would show an empty session as if one had been loaded.
void TStartTaskDlg::OpenRecent(bool folder, const std::string& file) {
    // This branch returns without accept(), leaving the dialog up with a refreshed menu to choose
    // again.
    if (!FileExists(file)) {
        ShowMessage(this, QString::fromStdString("session file: " + file + " not exists."));
        TMruList& list = folder ? *mlFolderSessions : *mlFileSessions;
        list.DeleteString(file);
        FillMenu(folder ? pmFolderSessions : pmFileSessions, list, folder);
        return;
    }
    if (FTarget) {
        if (folder)
            FTarget->OpenNTo1Session(file);
        else
            FTarget->Open1To1Session(file);
    }
    accept();
}

void TStartTaskDlg::NotShowClicked(bool checked) {
    // The flag is changed first because SaveShowLaunch takes no value and has to find it already
    // set.
    ShowLaunch = !checked;
    TAppSettings::SaveShowLaunch();
}

void ShowStartTaskDlg(QWidget* parent) {
    TStartTaskDlg dlg(parent);
    dlg.exec();
}

// ---------------------------------------------------------------------------

void RegisterStartTaskFormShots() {
    RegisterFormShot({"wizard", "StartTaskDlg", [] {
                          // Two recent sessions of each kind, one path with "&".
                          TMruList files(TStartTaskDlg::FileSessionsKey), folders(TStartTaskDlg::FolderSessionsKey);
                          // The lists use the dialog's own keys and are filled before it is
                          // constructed, because its constructor is what builds the menus.
                          files.AddString("/home/user/Documents/Sheetlane2/orders.xlf");
                          files.AddString("/home/user/Documents/Sheetlane2/R&D budget.xlf");
                          folders.AddString("/home/user/Documents/Sheetlane2/branches.xln");
                          folders.AddString("/home/user/Documents/Sheetlane2/monthly sales.xln");
                          return std::unique_ptr<QWidget>(std::make_unique<TStartTaskDlg>());
                      }});
    // Both drop-down menus as they open beside their arrow buttons; a menu is a
    // window of its own, so they are drawn next to the dialog's picture.
    RegisterFormShot({"wizard", "StartTaskDlg-menus", [] {
                          TStartTaskDlg dlg;
                          dlg.show();
                          // Lets the pending show and layout events run before the dialog is
                          // grabbed and its button positions are read.
                          QApplication::processEvents();
                          const QPixmap form = dlg.grab();
                          auto* b1 = dlg.findChild<QToolButton*>("btnFileSessions");
                          auto* b2 = dlg.findChild<QToolButton*>("btnFolderSessions");
                          QPixmap menus[2];
                          QMenu* m[2] = {dlg.FileSessionsMenu(), dlg.FolderSessionsMenu()};
                          for (int i = 0; i < 2; ++i) {
                              m[i]->ensurePolished();
                              m[i]->adjustSize();
                              // Highlights the first entry; value(0) gives null for an empty menu,
                              // which leaves none highlighted.
                              m[i]->setActiveAction(m[i]->actions().value(0));
                              menus[i] = m[i]->grab();
                          }
                          const QPoint p1 = b1->mapTo(&dlg, QPoint(b1->width() + 6, 0));
                          // The second menu starts level with its button unless the first reaches
                          // that far: with p1.y() 100 and a first menu 60 high it starts no higher
                          // than 168.
                          const QPoint p2(p1.x(), std::max(b2->mapTo(&dlg, QPoint(0, 0)).y(), p1.y() + menus[0].height() + 8));
                          const int w = std::max(form.width(), p1.x() + std::max(menus[0].width(), menus[1].width()) + 8);
                          const int h = std::max(form.height(), p2.y() + menus[1].height() + 8);
                          QPixmap canvas(w, h);
                          canvas.fill(QColor(236, 236, 236));
                          QPainter painter(&canvas);
                          painter.drawPixmap(0, 0, form);
                          painter.drawPixmap(p1, menus[0]);
                          painter.drawPixmap(p2, menus[1]);
                          painter.end();
                          dlg.hide();
                          // The dialog and its menus end with this function, so the result is a
                          // plain label holding the finished picture.
                          auto label = std::make_unique<QLabel>();
                          label->setObjectName("StartTaskDlg-menus");
                          label->setPixmap(canvas);
                          label->setFixedSize(canvas.size());
                          return std::unique_ptr<QWidget>(std::move(label));
                      }});
}
