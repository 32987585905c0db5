// The wizard step base: the step list, the Back button, the keyboard, and the
// modal loop that outlives the hiding of one step for the next.
#include "ui/support/UiTestSupport.h"

#include "ui/framework/UConvertDlg.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UModalLoop.h"
#include "ui/framework/USummaryDlg.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/framework/UWizardImage.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Drives wizard dialogs with real key presses and clicks and checks the titles, visibility and
// callbacks that follow. The callbacks are plain members the tests fill with lambdas holding
// locals by reference, so a test's counters and lists must outlive the clicks that reach them. The
// last test runs two dialogs through one TModalLoop, where each callback hides its own dialog
// before the loop shows the other. The string below holds one step a line, caption before the
// equals sign and comment after it; a line's place gives the step's index.
const char* const Steps = "Source=Choose the workbook and sheet\n"
                          "Destination=Choose the DB2 table\n"
                          "Summary=Check the field map\n"
                          "Convert=Run the import\n";

TEST(WizardDlg, SetStepsShowsTheCaptionsAndMakesTheIndexedStepCurrent) {
    TWizardDlg dlg;
    EXPECT_EQ(dlg.objectName(), "WizardDlg");
    EXPECT_EQ(dlg.windowTitle(), "Wizard Dlg");
    EXPECT_EQ(dlg.size(), QSize(624, 442));
    struct TCase {
        int Index;
        const char* Title;
    } cases[] = {{0, "Source"}, {2, "Summary"}, {3, "Convert"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // The same dialog takes the list three times, so the four captions expected below also
        // show that a new list replaces the old one and is not added to it.
        dlg.SetSteps(Steps, c.Index);
        TWizardImage* img = FindControl<TWizardImage>(&dlg, "wimg1");
        EXPECT_EQ(img, dlg.WizardImage());
        EXPECT_EQ(img->Captions(), QStringList({"Source", "Destination", "Summary", "Convert"}));
        EXPECT_EQ(img->Comment(0), "Choose the workbook and sheet");
        EXPECT_EQ(img->ItemIndex(), c.Index);
        EXPECT_EQ(dlg.windowTitle(), c.Title);
    }
    EXPECT_EQ(dlg.WizardImage()->width(), 137);
    dlg.show();
    EXPECT_TRUE(FindControl<QPushButton>(&dlg, "btnBack")->isVisible());
    dlg.HideBackButton();
    EXPECT_FALSE(FindControl<QPushButton>(&dlg, "btnBack")->isVisible());
    EXPECT_TRUE(FindControl<QPushButton>(&dlg, "btnNext")->isVisible());
}

TEST(WizardDlg, StepVariantsNameTheirForms) {
    TSummaryDlg summary;
    TConvertDlg convert;
    EXPECT_EQ(summary.objectName(), "SummaryDlg");
    EXPECT_EQ(convert.objectName(), "ConvertDlg");
    EXPECT_NE(FindComponentOrNil(&convert, "pnlWork"), nullptr);
}

TEST(WizardDlg, EnterIsNextEscIsCancelAndTabFollowsTheButtonBar) {
    TWizardDlg dlg;
    int nexts = 0;
    std::vector<TCloseAction> closes;
    dlg.OnNext = [&](TWizardDlg* d) {
        EXPECT_EQ(d, &dlg);
        ++nexts;
    };
    dlg.OnWizardClose = [&](TWizardDlg*, TCloseAction& a) { closes.push_back(a); };
    dlg.show();
    dlg.activateWindow();
    // Keyboard focus needs an active window: without one QApplication::focusWidget is null and the
    // key clicks below would have no target, so the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto* back = FindControl<QPushButton>(&dlg, "btnBack");
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), FindComponentOrNil(&dlg, "btnNext"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), FindComponentOrNil(&dlg, "btnCancel"));

    // The focus is on btnCancel now, yet Return still counts as Next and leaves the dialog open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(nexts, 1);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(closes.size(), 1u);

    // caNone keeps the form open, whatever tried to close it.
    dlg.OnWizardClose = [&](TWizardDlg*, TCloseAction& a) { a = TCloseAction::caNone; };
    dlg.show();
    ClickButton(&dlg, "btnCancel");
    EXPECT_TRUE(dlg.isVisible());
    // With the refusing callback gone, a plain close goes through again.
    dlg.OnWizardClose = nullptr;
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(ModalLoop, DialogsThatHideAndShowEachOtherKeepTheLoopAliveUntilTheChainCloses) {
    TWizardDlg one;
    TWizardDlg two;
    one.setObjectName("StepOne");
    two.setObjectName("StepTwo");
    TModalLoop loop;
    std::vector<std::string> journal;
    // Between the hide and the Show no dialog is visible. The loop has to live through that gap,
    // or Exec would return after the first step.
    one.OnNext = [&](TWizardDlg*) {
        journal.push_back("next");
        one.hide();
        loop.Show(&two);
    };
    two.OnBack = [&](TWizardDlg*) {
        journal.push_back("back");
        two.hide();
        loop.Show(&one);
    };
    two.OnWizardClose = [&](TWizardDlg*, TCloseAction&) { journal.push_back("close two"); };
    TModalDriver driver;
    driver.When("StepOne", [&](QWidget* w) { ClickButton(w, "btnNext"); });
    driver.When("StepTwo", [&](QWidget* w) {
        EXPECT_TRUE(loop.IsRunning());
        EXPECT_TRUE(w->isModal());
        ClickButton(w, "btnBack");
    });
    driver.When("StepOne", [&](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    // The four scripted visits give the journal its four entries: next, back, next, and close two
    // when Escape shuts the second dialog.
    driver.When("StepTwo", [&](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    loop.Show(&one);
    EXPECT_EQ(loop.Exec(), 0);
    EXPECT_TRUE(driver.Missed().isEmpty()) << driver.Missed().join(",").toStdString();
    EXPECT_EQ(journal, (std::vector<std::string>{"next", "back", "next", "close two"}));
    EXPECT_FALSE(one.isVisible());
    EXPECT_FALSE(two.isVisible());
    // Quit ends the loop with its result even while a dialog is open.
    loop.Show(&one);
    // A zero timer fires only once events are processed, so Quit arrives inside Exec and not
    // before it.
    QTimer::singleShot(0, &loop, [&] { loop.Quit(7); });
    EXPECT_EQ(loop.Exec(), 7);
    // Quit left the dialog open; it is hidden by hand so that the last Exec starts with nothing
    // visible.
    one.hide();
    EXPECT_EQ(loop.Exec(), 0); // nothing visible: returns at once
}

} // namespace
