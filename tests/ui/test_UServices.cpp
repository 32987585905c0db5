// The real services behind the replaceable ones: message boxes answer with the
// button pressed, the input box returns what was typed, the wait cursor nests.
#include "ui/support/UiTestSupport.h"

#include "ui/framework/UServices.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace {

// Esc depends on the buttons offered: it gives Cancel where there is a Cancel button, and No for a
// plain Yes/No box, even though Yes is passed as the last argument.
TEST(Services, MessageBoxAnswersWithTheButtonPressed) {
    struct TCase {
        const char* Name;
        unsigned Buttons;
        QMessageBox::StandardButton Press; // NoButton: closed with Esc
        TMsgResult Expected;
    } cases[] = {
        {"yes", mbYes | mbNo, QMessageBox::Yes, TMsgResult::Yes},
        {"no", mbYes | mbNo, QMessageBox::No, TMsgResult::No},
        {"escape without cancel", mbYes | mbNo, QMessageBox::NoButton, TMsgResult::No},
        {"escape with cancel", mbOK | mbCancel, QMessageBox::NoButton, TMsgResult::Cancel},
        {"ok", mbOK, QMessageBox::Ok, TMsgResult::OK},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString text;
        TModalDriver driver;
        // Registered before the call below, because MessageBox returns only after a button was
        // pressed, and it is this handler that presses it.
        driver.When("MessageBox", [&](QWidget* w) {
            auto* box = static_cast<QMessageBox*>(w);
            text = box->text();
            if (c.Press == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(c.Press)->click();
        });
        EXPECT_EQ(Services().MessageBox(nullptr, TMsgKind::Confirmation, "Sheetlane2", "Save changed session now?",
                                        c.Buttons, TMsgResult::Yes),
                  c.Expected);
        // An empty list shows that the box did appear and the handler ran.
        EXPECT_TRUE(driver.Missed().isEmpty());
        EXPECT_EQ(text, "Save changed session now?");
    }
}

// Two handlers with the same name are used in the order they were added: the first box is
// accepted, the second one cancelled.
TEST(Services, InputBoxReturnsTheTypedValueOnlyWhenAccepted) {
    QString value = "SALES";
    TModalDriver driver;
    driver.When("InputBox", [](QWidget* w) {
        QLineEdit* edit = w->findChild<QLineEdit*>();
        // Selecting first makes the typed text replace "SALES" instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, "ORDERS");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    driver.When("InputBox", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_TRUE(Services().InputBox(nullptr, "New Table", "Table name:", value));
    EXPECT_EQ(value, "ORDERS");
    EXPECT_FALSE(Services().InputBox(nullptr, "New Table", "Table name:", value));
    // A cancelled box leaves the caller's value as the accepted one set it.
    EXPECT_EQ(value, "ORDERS");
    EXPECT_TRUE(driver.Missed().isEmpty());
}

TEST(Services, WaitCursorNestsAndTheFakeRecords) {
    {
        TWaitCursor outer;
        {
            TWaitCursor inner;
            EXPECT_NE(QApplication::overrideCursor(), nullptr);
        }
        // The inner object is gone, but the cursor must last until the outer one ends too.
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    TFakeServicesScope fake;
    // Answers wait in queues by kind: No goes to Confirm, which turns it into false, and the path
    // goes to OpenFileName.
    fake->MessageAnswers.push_back(TMsgResult::No);
    fake->TextAnswers.push_back("/data/book.xlsx");
    EXPECT_FALSE(Confirm(nullptr, "Overwrite?"));
    EXPECT_EQ(Services().OpenFileName(nullptr, "Open", "/data", "Excel files (*.xls *.xlsx)"), "/data/book.xlsx");
    EXPECT_EQ(Services().FolderName(nullptr, "Folder", "/data"), ""); // no answer queued: cancelled
    Services().Sleep(300);
    EXPECT_EQ(fake->SleptMs, 300);
    // Confirm, OpenFileName and FolderName make three. Sleep is not among the calls; it shows up
    // in SleptMs without a real wait.
    ASSERT_EQ(fake->Calls.size(), 3u);
    EXPECT_EQ(fake->Calls[0].Kind, "MessageBox");
    EXPECT_EQ(fake->Calls[0].Text, "Overwrite?");
    EXPECT_EQ(fake->Calls[1].Kind, "OpenFileName");
}

} // namespace
