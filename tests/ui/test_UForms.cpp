// Every form of the framework: its name, unique control names, and its control
// table as committed data (tests/ui/data/forms/<Form>.json).
#include "ui/support/UiTestSupport.h"

#include "core/UDebugHelper.h"
#include "ui/framework/UConvertDlg.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UFormDump.h"
#include "ui/framework/USummaryDlg.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/main/UAboutBoxDialog.h"
#include "ui/main/UConfigCliDlg.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UDB2LogonForm.h"
#include "ui/main/UDBInfoDlg.h"
#include "ui/main/ULoadOptionDlg.h"
#include "ui/main/ULogViewerForm.h"
#include "ui/main/UMainForm.h"
#include "ui/main/USelectSourceFileTypeDlg.h"
#include "ui/main/USqlMessageForm.h"
#include "ui/main/UTabRenameDlg.h"
#include "ui/notify/UExceptionReportDlg.h"
#include "ui/notify/UWebBrowserForm.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/UTextViewerForm.h"
#include "ui/wizard/UFileViewerForm.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

struct TFormCase {
    const char* Class;
    std::function<std::unique_ptr<QWidget>()> Make;
};

std::vector<TFormCase> Forms() {
    return {
        {"TWizardDlg", [] { return std::make_unique<TWizardDlg>(); }},
        {"TSummaryDlg", [] { return std::make_unique<TSummaryDlg>(); }},
        {"TConvertDlg", [] { return std::make_unique<TConvertDlg>(); }},
        {"TExceptionReportDlg", [] { return std::make_unique<TExceptionReportDlg>(); }},
        {"TWebBrowserForm", [] { return std::make_unique<TWebBrowserForm>(); }},
        {"TMainForm", [] { return std::make_unique<TMainForm>(); }},
        {"TDB2LogonForm", [] { return std::make_unique<TDB2LogonForm>(); }},
        {"TConfigCliDlg", [] { return std::make_unique<TConfigCliDlg>(); }},
        {"TLoadOptionDlg", [] { return std::make_unique<TLoadOptionDlg>(); }},
        {"TCreateTableDlg", [] { return std::make_unique<TCreateTableDlg>(); }},
        {"TSqlMessageForm", [] { return std::make_unique<TSqlMessageForm>(); }},
        {"TDBInfoDlg", [] { return std::make_unique<TDBInfoDlg>(); }},
        {"TTabRenameDlg", [] { return std::make_unique<TTabRenameDlg>(); }},
        {"TLogViewerForm", [] { return std::make_unique<TLogViewerForm>(); }},
        {"TAboutBox", [] { return TAboutBoxDialog{"Sheetlane2", "Imports spreadsheets into DB2 tables.", "Comments", "Homepage:", "http://www.sheetlane2.invalid/"}.MakeForm(); }},
        {"TSelectSourceFileTypeDlg", [] { return std::make_unique<TSelectSourceFileTypeDlg>(); }},
        {"TSqlForm", [] { return std::make_unique<TSqlForm>(); }},
        {"TTextViewerForm", [] { return std::make_unique<TTextViewerForm>(); }},
        {"TFileViewerForm", [] { return std::make_unique<TFileViewerForm>(); }},
    };
}

TEST(Forms, NamedAfterTheirClassWithUniqueControlNames) {
    for (const TFormCase& f : Forms()) {
        SCOPED_TRACE(f.Class);
        std::unique_ptr<QWidget> form = f.Make();
        EXPECT_STREQ(form->metaObject()->className(), f.Class);
        EXPECT_EQ(form->objectName(), QString(f.Class).mid(1));
        EXPECT_EQ(DuplicateComponentNames(form.get()), QStringList());
    }
}

// The form's dump with its objects keyed by name: the committed tables list the
// controls in the order of the form's description, not of the widget tree.
QJsonObject ByName(QJsonObject dump) {
    QJsonObject objects;
    for (const QJsonValue& v : dump["objects"].toArray()) objects[v.toObject()["name"].toString()] = v;
    dump["objects"] = objects;
    return dump;
}

// The dump of the shown form equals the committed transcription of its control table.
TEST(Forms, DumpEqualsTheCommittedControlTable) {
    for (const TFormCase& f : Forms()) {
        const std::string file = std::string(SL2_SOURCE_DIR) + "/tests/ui/data/forms/" + (f.Class + 1) + ".json";
        SCOPED_TRACE(file);
        TDebugHelper::ClearLog(); // the report's memo shows the debug log
        std::unique_ptr<QWidget> form = f.Make();
        form->show();
        const QJsonObject dump = ByName(DumpForm(form.get()));
        // SL2_WRITE_FORM_TABLES=1 writes a missing table from the form, to be checked by eye before it is committed.
        if (std::getenv("SL2_WRITE_FORM_TABLES") && ReadJsonFile(file).isEmpty()) WriteFileText(file, DumpFormText(form.get()).toStdString());
        const QJsonObject expected = ByName(ReadJsonFile(file));
        EXPECT_FALSE(expected.isEmpty()) << "missing or unreadable";
        EXPECT_EQ(dump, expected) << "the form dumps as:\n" << DumpFormText(form.get()).toStdString();
    }
}

} // namespace
