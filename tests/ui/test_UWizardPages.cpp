// The wizard's pages without a database: the field map, the summary pages,
// the progress display, the URL step against a loopback server, the session
// saving names and the batch-file dialog, and the forms' control tables.
#include "ui/support/UiTestSupport.h"

#include "app/UStartup.h"
#include "core/UBatchOptions.h"
#include "core/UFileUtil.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"
#include "db/UDBTableStruct.h"
#include "db/UDestTableOptions.h"
#include "db/UTableDestOptions.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertStatus.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UFileDownloader.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "sheet/model/UExcelSourceOptions.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UFormDump.h"
#include "ui/wizard/UConvertExecute.h"
#include "ui/wizard/UConvertUIPackage.h"
#include "ui/wizard/UExcelSourcePage.h"
#include "ui/wizard/UFieldMap.h"
#include "ui/wizard/UProgressConvertOutputer.h"
#include "ui/wizard/USessionSaving.h"
#include "ui/wizard/USummaryPages.h"
#include "ui/wizard/UWizardForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Drives the wizard pages through their real controls and compares what reaches the options, the
// labels, the message boxes and the disk. The common path is to build a form, bind a UI package to
// it, then hand a controller the options and the package; after that LoadFromModel and SaveToModel
// carry values between the two sides. Message boxes and file dialogs go to a TFakeServicesScope,
// which records each call and gives queued answers, so it must be in place before the step that
// asks. The download pump and the exception report hook are shared by the whole process, so the
// tests that set them also clear them.
QString Cell(QTableWidget* grid, int row, int col) {
    QTableWidgetItem* it = grid->item(row, col);
    return it ? it->text() : QString();
}

// A field map over a source of the given columns and a table of the given fields.
struct TFieldMapRig {
    // Members are destroyed in reverse order, so the controller at the end goes before the
    // options, the package and the dialog whose addresses it was given. Keep it last.
    TSetTableDlg Dlg;
    TFieldMapUIPackage Package;
    TExcelSourceOptions Source;
    TTableDestOptions Dest;
    TTableFieldMapController Controller;
    // Columns and fields are filled in before the controller gets the options, so the mapping that
    // stands when the constructor ends was made from both full lists.
    TFieldMapRig(const std::vector<std::string>& columns, const std::vector<std::string>& fields) {
        Source.OriginNames = columns;
        Dest.GetTableStruct().TableColumns = fields;
        // Every field has the same type, so the cases differ by names and counts alone.
        for (const std::string& f : fields) Dest.GetTableStruct().FieldTypes[f] = ftString;
        Package.Bind(&Dlg);
        Controller.SetSourceOptions(&Source);
        Controller.SetDestOptions(&Dest);
        Controller.SetUIPackage(&Package);
        Controller.DestChanged();
    }
    TTableFieldMapView& View() { return *Controller.TableView(); }
    // Gives one entry for each grid row, in row order; a row without a field gives an empty
    // string, so the result is as long as the source's column list.
    std::vector<std::string> Fields() {
        std::vector<std::string> r;
        for (int i = 0; i < View().GetRowCount(); ++i) r.push_back(View().GetRowDestField(i));
        return r;
    }
};

// The unequal counts matter. With three columns and four fields, "a.b" can reach A_B only through
// the made name, as position is out of use. With three of each, NAME keeps its own match while x
// and y take F1 and F3, the fields in their places. With two columns and three fields, x stays
// empty.
TEST(FieldMap, MapsByNameByFieldNameAndByPosition) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Columns, Fields, Expected;
    } cases[] = {
        {"by name, any case, trimmed", {" id ", "Name", "extra"}, {"ID", "NAME"}, {"ID", "NAME", ""}},
        {"by made field name", {"a.b", "c:d", "e\\f"}, {"A_B", "C_D", "E_F", "G"}, {"A_B", "C_D", "E_F"}},
        {"by position when the counts are equal", {"x", "NAME", "y"}, {"F1", "NAME", "F3"}, {"F1", "NAME", "F3"}},
        {"no position with other counts", {"x", "NAME"}, {"F1", "NAME", "F3"}, {"", "NAME"}},
        // A field goes to one row: a repeated name takes the numbered field in
        // its own place (a table made from this sheet), or none.
        {"repeated names by position", {"Name", "NAME", "Notes", "Notes"}, {"NAME", "NAME_001", "NOTES", "NOTES_001"},
         {"NAME", "NAME_001", "NOTES", "NOTES_001"}},
        {"a repeated name without position", {"Notes", "x", "notes"}, {"NOTES", "X"}, {"NOTES", "X", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFieldMapRig rig(c.Columns, c.Fields);
        EXPECT_EQ(rig.Fields(), c.Expected);
        // A row that found no field is ticked too. Mapping does not untick it; Validate is what
        // asks for the missing field later.
        for (int r = 0; r < rig.View().GetRowCount(); ++r) EXPECT_TRUE(rig.View().IsRowChecked(r));
        EXPECT_EQ(rig.View().GetRowValue(0), "NULL");
    }
}

TEST(FieldMap, ValidationMessagesInTheirOrder) {
    TFakeServicesScope fake;
    TFieldMapRig rig({"A", "B", "C", "D", "E"}, {"A", "B", "C", "D", "E"});
    // Gives the newest message's text. It calls back() on the recorded list, so it may be used
    // only after at least one message box.
    auto last = [&] { return fake->CallsOf("MessageBox").back().Text; };
    // Rows 2 and 5 (from 1) share a field: both named, row 5 selected.
    rig.View().PutRowDestField(4, "B");
    EXPECT_FALSE(rig.View().Validate());
    EXPECT_EQ(last(), "field #5 should not same as field #2 please change it.");
    EXPECT_EQ(rig.View().GetSelectedRow(), 4);
    // A ticked row without a field comes first, even with a duplicate elsewhere.
    rig.View().PutRowDestField(2, "");
    EXPECT_FALSE(rig.View().Validate());
    EXPECT_EQ(last(), "please config field #3");
    EXPECT_EQ(rig.View().GetSelectedRow(), 2);
    // A NULLIF text the session file cannot store is refused, naming its row.
    rig.View().PutRowDestField(2, "C");
    rig.View().PutRowDestField(4, "E");
    // Rows count from 0 in the view and from 1 in the messages, so index 3 is reported as field
    // #4.
    rig.View().SetRowValue(3, "a|b");
    EXPECT_FALSE(rig.View().Validate());
    EXPECT_NE(last().find("field #4"), std::string::npos) << last();
    rig.View().SetRowValue(3, "NULL");
    EXPECT_TRUE(rig.View().Validate());
    // The update key must be one of the ticked rows' fields.
    rig.Dest.GetTableOptions().UpdateKey = "E";
    rig.Dest.GetTableOptions().LoadType = "Update";
    // Row 4 stays mapped to E and only loses its tick, which is enough to take E out of the fields
    // the key may name. This check is asked of the controller, not of the view, since the load
    // type and the key stand in the destination options.
    rig.View().SetRowChecked(4, false);
    EXPECT_FALSE(rig.Controller.Validate());
    EXPECT_EQ(last(), "Please check Update Key: E");
    rig.View().SetRowChecked(4, true);
    EXPECT_TRUE(rig.Controller.Validate());
    // Only an update or an upsert uses the key: a key left from an earlier
    // choice (or stored in a session under another load type) is not checked,
    // and it is kept for a switch back.
    rig.View().SetRowChecked(4, false);
    for (const char* type : {"Upsert", "Append", "Replace", "Update"}) {
        SCOPED_TRACE(type);
        rig.Dest.GetTableOptions().LoadType = type;
        // The count is taken before Validate, so each load type is judged by the messages it adds
        // itself: one for Update and Upsert, none for Append and Replace.
        const size_t shown = fake->CallsOf("MessageBox").size();
        const bool keyed = std::string(type) == "Update" || std::string(type) == "Upsert";
        EXPECT_EQ(rig.Controller.Validate(), !keyed);
        EXPECT_EQ(fake->CallsOf("MessageBox").size(), shown + (keyed ? 1 : 0));
        // Validating must not clear the key, whatever the load type and whether or not it was
        // refused.
        EXPECT_EQ(rig.Dest.GetUpdateKey(), "E");
    }
    rig.View().SetRowChecked(4, true);
    // Nothing ticked.
    ClickButton(&rig.Dlg, "btnSelectNone");
    EXPECT_FALSE(rig.View().Validate());
    EXPECT_EQ(last(), "please select table fields.");
}

TEST(FieldMap, SavedMappingFollowsReorderedColumnsAndWiderSheets) {
    TFieldMapRig rig({"A", "B", "C"}, {"FA", "FB", "FC"});
    rig.View().PutRowDestField(0, "FA");
    rig.View().PutRowDestField(1, "FB");
    rig.View().PutRowDestField(2, "FC");
    rig.View().SetRowChecked(1, false);
    rig.View().SetRowValue(2, "n/a");
    // Only ticked rows are saved, into lists that run side by side. B is unticked, so A and C are
    // kept with FA and FC, and entry 1 of one list belongs to entry 1 of the other.
    rig.Controller.SaveToModel();
    EXPECT_EQ(rig.Source.SelectedNames, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(rig.Dest.FieldNames, (std::vector<std::string>{"FA", "FC"}));
    // The workbook's columns now stand in another order, with one more.
    rig.Source.OriginNames = {"C", "X", "A", "B"};
    // Saved names, not positions, decide. C now stands in row 0 and finds entry 1, so it gets FC
    // and its "n/a" back; A in row 2 gets FA. X was never saved and B was unticked when saving, so
    // both stay empty.
    rig.Controller.LoadFromModel();
    EXPECT_EQ(rig.Fields(), (std::vector<std::string>{"FC", "", "FA", ""}));
    EXPECT_EQ(rig.View().GetRowValue(0), "n/a");
    EXPECT_TRUE(rig.View().IsRowChecked(0));
    EXPECT_FALSE(rig.View().IsRowChecked(1));
    // Without a saved selection entry j goes to row j, and no row past the entries.
    rig.Source.ClearSelection();
    // The names are emptied too, so nothing is left to match by. FieldNames still holds FA and FC,
    // which fill rows 0 and 1; rows 2 and 3 lie past the two entries and stay empty.
    rig.Source.SelectedNames.clear();
    rig.Controller.LoadFromModel();
    EXPECT_EQ(rig.Fields(), (std::vector<std::string>{"FA", "FC", "", ""}));
}

// Both the mapping and the duplicate check must cope with this size: comparing each pair of 16384
// rows would take about 134 million comparisons. The names are all different, so each column has
// exactly one field to find.
TEST(FieldMap, SixteenThousandColumnsMapByName) {
    std::vector<std::string> names;
    for (int i = 0; i < 16384; ++i) names.push_back("C" + std::to_string(i));
    TFieldMapRig rig(names, names);
    EXPECT_EQ(rig.Fields(), names);
    // Validate reports a refusal in a message box, so the fake is put in place first; with it a
    // failure ends in the check and not in an open box.
    TFakeServicesScope fake;
    EXPECT_TRUE(rig.View().Validate());
}

TEST(FieldMap, KeyboardTicksAndChoosesAField) {
    TFieldMapRig rig({"A", "B"}, {"FA", "FB"});
    rig.Dlg.show();
    QTableWidget* grid = rig.View().Grid();
    grid->setFocus();
    // Column 0 carries the tick. Rows start ticked, so one press of Space turns row 1 off.
    grid->setCurrentCell(1, 0);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(rig.View().IsRowChecked(1));
    grid->setCurrentCell(0, 2);
    QTest::keyClick(grid, Qt::Key_F2);
    // The combo box exists as a child of the grid only while a cell is being edited, so it is
    // looked up after F2 has opened the editor in column 2, the field column.
    auto* editor = grid->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End); // the last field, FB
    EXPECT_EQ(editor->currentText(), "FB");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits through a queued call
    EXPECT_EQ(rig.View().GetRowDestField(0), "FB");
}

// ---------------------------------------------------------------------------

TEST(SummaryPages, RowsSpinEditsTakeAMillionAndPartShowsTheRowInputs) {
    TPreviewSummaryDlg dlg;
    TConvertRowsSelectUIPackage package;
    package.Bind(&dlg);
    TConvertRowsSelectOptions options;
    TConvertRowsSelectController c;
    c.SetModel(&options);
    c.SetUIPackage(&package);
    // isVisible is false for every control of a form that is not shown. Without this the next
    // check would pass for the wrong reason and the later ones would fail.
    dlg.show();
    EXPECT_FALSE(package.edtConvertRows->isVisible());
    package.cbbConvertRows->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it itself.
    emit package.cbbConvertRows->activated(1);
    EXPECT_TRUE(package.edtConvertRows->isVisible());
    EXPECT_TRUE(package.lblSkipRows->isVisible());
    package.edtConvertRows->setValue(1000000);
    package.edtSkipRows->setValue(1000000);
    c.SaveToModel();
    EXPECT_EQ(options.LoadRowsType, "Part");
    // A QSpinBox cuts a value to its maximum, which is 99 unless set otherwise, so the full
    // million arriving here also shows that the range was widened.
    EXPECT_EQ(options.LoadRows, 1000000);
    EXPECT_EQ(options.SkipRows, 1000000);
    package.cbbConvertRows->setCurrentIndex(0);
    emit package.cbbConvertRows->activated(0);
    c.SaveToModel();
    EXPECT_EQ(options.LoadRowsType, "All");
    // Choosing All stores 0 rows to load although the hidden input still holds a million. The rows
    // to skip do not depend on that choice and keep their value.
    EXPECT_EQ(options.LoadRows, 0);
    EXPECT_EQ(options.SkipRows, 1000000);
    EXPECT_FALSE(package.edtConvertRows->isVisible());
}

TEST(SummaryPages, LogFileCheckNeverTruncatesAndReportsAnUnwritableFile) {
    TFakeServicesScope fake;
    TPreviewSummaryDlg dlg;
    TConvertMiscUIPackage package;
    package.Bind(&dlg);
    TConvertMiscOptions options;
    TConvertMiscController c;
    c.SetModel(&options);
    c.SetUIPackage(&package);
    // The edit already holds a default log file once the model and the package are set; no
    // LoadFromModel is needed for it.
    EXPECT_EQ(package.edtLogFile->text().toStdString(), GetAppDataSubfolder("Sheetlane2") + "20240506.log");
    const std::string dir = UiTestRoot() + "/logs";
    std::filesystem::create_directories(dir);
    const std::string log = dir + "/today.log";
    WriteFileText(log, "yesterday's run\n");
    auto sha = [](const std::string& f) {
        return QCryptographicHash::hash(QByteArray::fromStdString(ReadFileText(f)), QCryptographicHash::Sha256);
    };
    // The hash is taken before the name goes into the edit, because setText alone sets off the
    // check. Any write or truncation by that check would change the hash.
    const QByteArray before = sha(log);
    package.edtLogFile->setText(QString::fromStdString(log));
    EXPECT_EQ(sha(log), before);
    // A name that could not be written is refused and emptied; nothing is left behind.
    const std::string missing = dir + "/new.log";
    package.edtLogFile->setText(QString::fromStdString(missing));
    // The name of a file that does not exist yet is accepted and stays in the edit, but the trial
    // must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(package.edtLogFile->text().toStdString(), missing);
    const std::string bad = dir + "/no/such/folder/x.log";
    package.edtLogFile->setText(QString::fromStdString(bad));
    ASSERT_FALSE(fake->CallsOf("MessageBox").empty());
    // rfind with position 0 tests for a prefix only. The reason in the middle of the message comes
    // from the system, so just its start and its end are compared.
    EXPECT_EQ(fake->CallsOf("MessageBox").back().Text.rfind("Can not create log file \"" + bad + "\": ", 0), 0u);
    EXPECT_TRUE(package.edtLogFile->text().isEmpty());
    EXPECT_TRUE(fake->CallsOf("MessageBox").back().Text.ends_with(", please select another file."));
}

TEST(SummaryPages, PreviewColumnGrowsOnceThenIsCutTo200) {
    QTableWidget grid(2, 2);
    QFont f = grid.font();
    // The point size is fixed so that the expected width does not hang on the platform's default
    // font.
    f.setPointSize(8);
    grid.setFont(f);
    grid.setColumnWidth(1, 64);
    const QString text(40, 'x');
    AutoWidth(&grid, 1, text);
    // 320 is 40 characters times the point size 8. The first call widens the column from 64 to
    // that without a limit; the second finds it at 320 already and brings it down to 200.
    EXPECT_EQ(grid.columnWidth(1), 320);
    AutoWidth(&grid, 1, text);
    EXPECT_EQ(grid.columnWidth(1), 200);
}

TEST(SummaryPages, PreviewShowsMappedNamesAndHidesUnselectedColumns) {
    TPreviewSummaryDlg dlg;
    TGridPreviewUIPackage package;
    package.Bind(&dlg);
    TExcelSourceOptions source;
    source.OriginNames = {"a", "b", "c"};
    source.SampleRows = {{"1", "2", "3"}, {"4", "5", "6"}};
    // Selection order pairs the two lists: c is added first and goes with FC, a second and goes
    // with FA, although a stands before c in the sheet.
    source.AddSelected(2, "c");
    source.AddSelected(0, "a");
    TTableDestOptions dest;
    dest.AddItem({"FC", "", "", false});
    dest.AddItem({"FA", "", "", false});
    TGridPreviewController c;
    c.SetSourceOptions(&source);
    c.SetDestOptions(&dest);
    c.SetUIPackage(&package);
    c.LoadFromModel();
    QTableWidget* g = package.grdPreview;
    // One heading row and two sample rows make three. Sheet column i stands in grid column i + 1,
    // so column c with index 2 is read from grid column 3, and the "6" there comes from the second
    // sample row.
    EXPECT_EQ(g->rowCount(), 3);
    EXPECT_EQ(Cell(g, 0, 1), "FA");
    EXPECT_EQ(Cell(g, 0, 2), ""); // unselected: no entry at -1
    EXPECT_EQ(Cell(g, 0, 3), "FC");
    EXPECT_EQ(Cell(g, 2, 3), "6");
    // Qt gives 0 as the width of a hidden column, so this holds whether the column is hidden or
    // shrunk.
    EXPECT_EQ(g->columnWidth(2), 0);
}

// ---------------------------------------------------------------------------

// A run window's progress controls bound to an outputer that follows `status`.
class Progress : public ::testing::Test {
protected:
    // Attach comes last, when the outputer has both its controls and the status it is to follow.
    // Each test gets a fresh fixture, so no count or text carries over from another.
    Progress()
    {
        out.BindControls(&bar, &message, &memo, &percent, &notify);
        out.SetStatus(&status);
        out.Attach();
    }

    QProgressBar bar;
    QLabel message, percent, notify;
    QPlainTextEdit memo;
    TProgressConvertOutputer out;
    TConvertStatus status;
};

TEST_F(Progress, TwoHundredFiftyRowsUpdateEveryThirdRowAndTheEndLineIsWritten) {
    status.Total = 250;
    out.DoStart();
    // 250 rows over 100 percent points is 2.5 rows a point; the step is the next whole number, 3.
    EXPECT_EQ(out.GetMonitor().Step, 3);
    EXPECT_EQ(percent.text(), "0 %");
    EXPECT_NE(message.text().indexOf("0 records / 250 records    Elapsed: 00:00:00    Remaining: 00:00:00"), -1)
        << message.text().toStdString();
    std::vector<int> shown;
    for (int n = 1; n <= 10; ++n) {
        status.Converted = n;
        // The old value is read before the call, so only rows that move the bar are noted: rows 1
        // and 2 leave it alone, row 3 moves it to 3, and row 10 leaves it at 9.
        const int before = bar.value();
        out.DoProgress();
        if (bar.value() != before) shown.push_back(bar.value());
    }
    EXPECT_EQ(shown, (std::vector<int>{3, 6, 9}));
    // 247 converted, 2 refused and 1 empty row make up the total of 250. All these fields must be
    // set before DoEnd, which builds its closing line from them.
    status.Converted = 247;
    status.ErrorRows = 2;
    status.SkippedEmptyRows = 1;
    status.SourceDesc = "From File: a.xlsx Sheet S";
    status.DestDesc = "To Table: T";
    status.ErrorText = "row 7: bad date";
    out.DoEnd();
    const QString end = message.text();
    // The line is checked in two halves because the elapsed time between them depends on the
    // clock.
    EXPECT_TRUE(end.startsWith("247 records,    Elapsed: ")) << end.toStdString();
    EXPECT_TRUE(end.endsWith(".    From File: a.xlsx Sheet S,    To Table: T.    2 rows can not convert."))
        << end.toStdString();
    EXPECT_EQ(notify.text(), "Error, please see log.    ");
    // Every row was read: the refused and the empty ones too.
    EXPECT_EQ(bar.value(), 250);
    EXPECT_EQ(percent.text(), "100 %");
    // The closing line is the memo's last text as well as the label's, so the log and the label
    // end alike.
    EXPECT_TRUE(memo.toPlainText().endsWith(end));
    // A repeated text changes no control.
    const int64_t updates = out.GetMonitor().Updates;
    out.GetMonitor().ShowNotify("Error, please see log.    ");
    EXPECT_EQ(out.GetMonitor().Updates, updates);
}

// The bar follows the rows read, refused ones included: a run of six rows
// that refused one ends at 100 %, not at 83 %; one stopped after four rows,
// one of them refused, stands at four of six.
TEST_F(Progress, TheBarReachesItsEndWhenEveryRowWasReadRefusedOnesToo) {
    struct TCase {
        int64_t Converted, Refused;
        int Bar;
        const char* Percent;
    } cases[] = {{5, 1, 6, "100 %"}, {0, 6, 6, "100 %"}, {3, 1, 4, "67 %"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Percent);
        // The cases share one outputer, so the bar and texts of the case before are cleared first.
        out.Clear();
        status.Total = 6;
        status.Converted = 0;
        status.ErrorRows = 0;
        out.DoStart();
        for (int64_t n = 1; n <= c.Converted + c.Refused; ++n) {
            // The refused rows first: the bar moves with each of them too.
            status.ErrorRows = std::min(n, c.Refused);
            // For 5 converted and 1 refused, n = 1 gives 1 refused and 0 converted, and n = 6
            // gives 1 and 5. The two counts add up to n at every step, which is what the bar is
            // held against.
            status.Converted = n - status.ErrorRows;
            out.DoProgress();
            EXPECT_EQ(bar.value(), n);
        }
        status.ErrorText = c.Refused ? "row 2: bad value" : "";
        out.DoEnd();
        EXPECT_EQ(bar.value(), c.Bar);
        EXPECT_EQ(bar.maximum(), 6);
        // Four of six rows is 66.7 percent and shows as 67, so the figure is rounded and not cut
        // off.
        EXPECT_EQ(percent.text().toStdString(), c.Percent);
    }
}

// Stop titles the window the run shows in (the step's own window, whatever
// control the package found); a window freed before its controller is not
// touched again.
TEST_F(Progress, StopTitlesTheRunWindow) {
    // The controller and the window are held by pointers so that the test can choose which goes
    // first; as plain locals they would go in the fixed reverse order.
    auto controller = std::make_unique<TConvertSessionExecuteController>();
    auto dlg = std::make_unique<TOutputDlg>();
    dlg->setWindowTitle("Convert");
    TConvertExecuteUIPackage package;
    package.Bind(dlg.get());
    controller->SetUIPackage(&package);
    controller->Stop();
    EXPECT_EQ(dlg->windowTitle(), "Sheetlane2Convert Stop");
    // A second Stop must give the same title, so the text replaces the old one and does not grow
    // with each call.
    controller->Stop();
    EXPECT_EQ(dlg->windowTitle(), "Sheetlane2Convert Stop");
    dlg.reset();
    controller.reset();
}

// ---------------------------------------------------------------------------

TEST(UrlStep, SuggestedNames) {
    // The folder comes with its separator at the end, as the file name is appended to it directly
    // below.
    const std::string folder = GetAppDataSubfolder("Sheetlane2");
    struct TCase {
        const char* Url;
        const char* File;
    } cases[] = {{"http://h/report.xlsx?x=1", "report.xls"}, {"http://h/dir/", "a.xls"}, {"http://h/data.xls", "data.xls"}};
    for (const TCase& c : cases) {
        // A new dialog for each URL, so no suggested name is left from the one before. The query
        // is dropped, the ending becomes .xls, and a URL that ends in a slash has no name to take
        // and gives a.xls.
        TOpenUrlDlg dlg;
        dlg.SetUrl(c.Url);
        EXPECT_EQ(dlg.GetSaveToFile(), folder + c.File) << c.Url;
    }
}

// Serves a generated file of 3 MiB from a local Python server and lets the tests count the
// requests it got. A new server is started for each test.
class UrlServer : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = UiTestRoot() + "/url";
        std::filesystem::create_directories(Dir);
        std::string data;
        data.reserve(3 * 1024 * 1024);
        // A fixed seed gives the same bytes in every run. The 32-bit product wraps, which is
        // defined for unsigned values, and the top byte is taken because the low bits of such a
        // generator repeat after few steps.
        uint32_t x = 12345;
        while (data.size() < 3u * 1024 * 1024) {
            x = x * 1103515245u + 12345u;
            data.push_back(static_cast<char>(x >> 24));
        }
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the server is started on it.
        std::ofstream(Dir + "/big.bin", std::ios::binary) << data;
        Server = std::make_unique<TPythonServer>("file_server.py", std::vector<std::string>{Dir + "/big.bin", Dir});
        // A download runs inside the call that started it. The pump keeps Qt's events going
        // meanwhile, and through it the timer and the Stop click of the last test get their turn.
        TFileDownloader::SetMessagePump([] { QApplication::processEvents(); });
    }
    // The pump is static and would otherwise stay set for tests that do not use this fixture.
    void TearDown() override { TFileDownloader::SetMessagePump(nullptr); }
    // The server's request file has one line for each request, so counting line ends counts
    // requests.
    int Requests() {
        const std::string t = ReadFileText(Dir + "/requests.txt");
        return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    }
    std::string Dir;
    std::unique_ptr<TPythonServer> Server;
};

TEST_F(UrlServer, DownloadsCompletelyOnceAndAgainAfterTheUrlChanges) {
    TFakeServicesScope fake;
    TOpenUrlDlg dlg;
    dlg.show();
    dlg.SetUrl(Server->Url("big.xls"));
    dlg.SetSaveToFile(Dir + "/got.xls");
    // The click returns only when the download has ended, so the file can be compared on the next
    // line.
    ClickButton(&dlg, "btnSaveFile");
    EXPECT_EQ(ReadFileText(Dir + "/got.xls"), ReadFileText(Dir + "/big.bin")); // cmp: equal
    auto* bar = FindControl<QProgressBar>(&dlg, "pgSaveFile");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(dlg.CheckDownloaded());
    EXPECT_EQ(Requests(), 1); // the finished download is not fetched again
    // Another URL makes the file stale: Next fetches it again.
    dlg.SetUrl(Server->Url("other/big.xls"));
    // SetUrl also suggests a file name of its own, so the wanted name has to be set again after
    // it.
    dlg.SetSaveToFile(Dir + "/got.xls");
    EXPECT_NE(bar->value(), bar->maximum());
    EXPECT_TRUE(dlg.CheckDownloaded());
    EXPECT_EQ(Requests(), 2);
    EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
}

TEST_F(UrlServer, MessagesPutTheFocusOnTheFieldToFix) {
    TFakeServicesScope fake;
    TOpenUrlDlg dlg;
    dlg.show();
    // Without an active window QApplication::focusWidget is null and none of the focus checks
    // could hold.
    QApplication::setActiveWindow(&dlg);
    auto* url = FindControl<QLineEdit>(&dlg, "edtUrl");
    auto* file = FindControl<QLineEdit>(&dlg, "edtSaveToFileName");
    struct TCase {
        std::string Url, File, Message;
        QWidget* Focus;
    } cases[] = {
        {"", "", "Please enter URL.", url},
        {Server->Url("x.xls"), " ", "Please enter \"Save To\" filename.", file},
        {Server->Url("x.xls"), Dir + "/none.xls", "File " + Dir + "/none.xls not exists.", file},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        url->setText(QString::fromStdString(c.Url));
        file->setText(QString::fromStdString(c.File));
        // The focus is moved away before each check. The second and third case both end on the
        // file field, so the third would otherwise pass on the focus left by the second.
        dlg.setFocus();
        EXPECT_FALSE(dlg.CheckDownloaded());
        EXPECT_EQ(fake->CallsOf("MessageBox").back().Text, c.Message);
        EXPECT_EQ(QApplication::focusWidget(), c.Focus);
    }
    // A download stopped half-way is not complete.
    url->setText(QString::fromStdString(Server->Url("slow/big.xls")));
    file->setText(QString::fromStdString(Dir + "/part.xls"));
    // The file must exist beforehand: a missing one is refused as "not exists", like the third
    // case above, before any download starts. Its old content also serves to show that a stopped
    // download does not overwrite it.
    WriteFileText(Dir + "/part.xls", "old");
    // The timer is set up before CheckDownloaded because that call does not return until the
    // download ends. It fires during the transfer, while the slow URL is still sending.
    QTimer::singleShot(300, &dlg, [&] {
        EXPECT_TRUE(FindControl<QPushButton>(&dlg, "btnStopSave")->isEnabled());
        ClickButton(&dlg, "btnStopSave");
    });
    EXPECT_FALSE(dlg.CheckDownloaded());
    EXPECT_EQ(fake->CallsOf("MessageBox").back().Text, "Download not complete, please try again.");
    EXPECT_EQ(QApplication::focusWidget(), file);
    EXPECT_EQ(ReadFileText(Dir + "/part.xls"), "old"); // a stopped download keeps the file
    EXPECT_TRUE(FindControl<QPushButton>(&dlg, "btnSaveFile")->isEnabled());
}

// ---------------------------------------------------------------------------

TEST(SessionSaving, BareNameGoesToTheDocumentsFolderWithUnderscores) {
    TFakeServicesScope fake;
    TSessionSaveDlg dlg;
    dlg.SessionEdit()->DefaultExt = "xlf";
    dlg.SessionEdit()->setText("my job");
    // CheckFileName rewrites the edit as well as judging it. "my job" gets an underscore for its
    // space, the documents folder in front and the default extension, given without a dot, behind;
    // the file is on disk afterwards.
    EXPECT_TRUE(dlg.CheckFileName());
    const std::string expected = GetDocumentsFolder() + "/Sheetlane2/my_job.xlf";
    EXPECT_EQ(dlg.SessionEdit()->text().toStdString(), expected);
    EXPECT_TRUE(std::filesystem::exists(expected));
    // A name of nothing but spaces counts as no name.
    dlg.SessionEdit()->setText("  ");
    EXPECT_FALSE(dlg.CheckFileName());
    EXPECT_EQ(fake->CallsOf("MessageBox").back().Text, "Please choose/enter Sessoin file.");
}

// A wizard whose values cannot be taken into the session: the first close
// says why and keeps the wizard (and the work in it) open; the next close goes
// through although it fails the same way, so the wizard can always be closed.
TEST(SessionSaving, ACloseThatFailsAgainStillCloses) {
    struct TFailingController : TDataConvertController {
        void SaveToModel() override { throw std::runtime_error("the disk is gone"); }
    } failing;
    // Register takes a pointer, so the controller is declared before the mapper and outlives it.
    TConvertSessionFormMapper mapper;
    mapper.Register(&failing);
    TConvertSessionSaveLoadAgent agent(mapper);
    TFakeServicesScope fake;
    EXPECT_FALSE(agent.QuerySaveOnClose());
    // The test stops here unless there is exactly one message, since its text is read by index
    // next.
    ASSERT_EQ(fake->CallsOf("MessageBox").size(), 1u);
    const std::string text = fake->CallsOf("MessageBox")[0].Text;
    EXPECT_EQ(text.rfind("Can not save session", 0), 0u) << text;
    EXPECT_NE(text.find("Close it again to close it without saving."), std::string::npos) << text;
    EXPECT_TRUE(agent.QuerySaveOnClose());
    // The second close goes through in silence: the count is still the one message from the first.
    EXPECT_EQ(fake->CallsOf("MessageBox").size(), 1u);
}

TEST(SessionSaving, BatchDialogProposesNamesAndChecksThem) {
    TFakeServicesScope fake;
    const std::string dir = UiTestRoot() + "/batch";
    std::filesystem::create_directories(dir);
    TLogonBatchFileCreateDlg dlg(nullptr, nullptr);
    // Both proposals keep the session file's folder and base name and change only the extension,
    // b.xlf giving b.log and b.sh.
    dlg.SetSessionFile(dir + "/b.xlf");
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, "edtLogFile")->text().toStdString(), dir + "/b.log");
    EXPECT_EQ(FindControl<QLineEdit>(&dlg, "edtBatchFile")->text().toStdString(), dir + "/b.sh");
    FindControl<QLineEdit>(&dlg, "edtLogFile")->clear();
    // An empty log name stops OK before anything is written, which is why no b.sh may exist
    // afterwards.
    ClickButton(&dlg, "btnOK");
    EXPECT_EQ(fake->CallsOf("MessageBox").back().Text, "Please enter log file name.");
    EXPECT_FALSE(std::filesystem::exists(dir + "/b.sh"));
    // Only the password's value is masked; the keys, the quotes, the order and the other values
    // must come through unchanged.
    EXPECT_EQ(TBatchOptions::MaskPassword("server=\"s\" password=\"secret\" user=\"u\""),
              "server=\"s\" password=\"******\" user=\"u\"");
}

// The sheet page: "All" heads the sheet list before the workbook's sheets, a
// sheet name matches without regard to case or a trailing "$", and a name the
// workbook lacks is reported with the focus on the sheet list.
TEST(SheetPage, AllFirstAndAMissingSheetIsReported) {
    TFakeServicesScope fake;
    TOpenExcelDlg dlg;
    TExcelSourceUIPackage package;
    package.Bind(&dlg);
    TExcelSourceView view(&package);
    // Setting the file name fills the sheet list before it returns. The workbook's sheet is then
    // the current entry, not the "All" above it.
    view.SetFileName(std::string(SL2_SOURCE_DIR) + "/samples/orders.xlsx");
    auto* sheets = FindControl<QComboBox>(&dlg, "cbbSheet");
    ASSERT_GE(sheets->count(), 2);
    EXPECT_EQ(sheets->itemText(0), "All");
    EXPECT_EQ(sheets->currentText(), "Orders");
    struct TCase {
        const char* Name;
        const char* Selected; // nullptr: reported
    } cases[] = {{"orders", "Orders"}, {"Orders$", "Orders"}, {"Invoices", nullptr}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fake->Calls.clear();
        // The focus starts on another control, so finding it on the sheet list later proves that
        // the refusal moved it there.
        FindControl<QLineEdit>(&dlg, "edtDataFile")->setFocus();
        view.SelectSheet(c.Name);
        if (c.Selected) {
            EXPECT_EQ(sheets->currentText(), c.Selected);
            EXPECT_TRUE(fake->CallsOf("MessageBox").empty());
        } else {
            ASSERT_EQ(fake->CallsOf("MessageBox").size(), 1u);
            EXPECT_EQ(fake->CallsOf("MessageBox")[0].Text, std::string("Sheet: \"") + c.Name + "\" not exists.");
            // The form is never shown, so the dialog's own focusWidget is asked; QApplication's
            // would be null without an active window.
            EXPECT_EQ(dlg.focusWidget(), sheets);
        }
    }
}

namespace {

// A BIFF8 stream (an .xls) whose sheet list names the given sheets, each
// holding the number i + 1 in A1.
std::string XlsOfSheets(const std::vector<std::string>& names) {
    // Numbers go low byte first, so 0x0809 is written as 09 08. u32 keeps to this by writing its
    // low half before its high half.
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
    // A record is its id, the length of its data and the data. The length has 16 bits, so the data
    // must stay below 65536 bytes.
    auto rec = [&](uint16_t id, const std::string& data) { return u16(id) + u16(uint16_t(data.size())) + data; };
    auto bof = [&](uint16_t type) {
        return rec(0x0809, u16(0x0600) + u16(type) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6));
    };
    auto boundSheet = [&](const std::string& name, uint32_t at) {
        // The offset comes first, then two zero bytes, the name's length in a single byte, a zero
        // for one byte per character, and the name. This fits short plain ASCII names only.
        return rec(0x0085, u32(at) + char(0) + char(0) + char(name.size()) + '\0' + name);
    };
    std::vector<std::string> bodies;
    for (size_t i = 0; i < names.size(); ++i) {
        const double v = double(i + 1);
        std::string d(8, '\0');
        // The double's bytes are copied as they lie in memory, which is the order the file needs
        // on a little-endian machine.
        std::memcpy(d.data(), &v, 8);
        bodies.push_back(rec(0x0203, u16(0) + u16(0) + u16(0) + d));
    }
    // Each sheet entry holds the offset of its sheet, so the space before the sheets is measured
    // first. For "Data" and "DATA" that is 20 + 4 + 2 * 16 = 56, where the first sheet begins; it
    // takes 20 + 18 + 4 = 42 bytes, so the second begins at 98.
    size_t at = bof(0x0005).size() + rec(0x000A, "").size();
    // An offset takes four bytes whatever its value, so 0 can stand in while the entry is
    // measured.
    for (const std::string& n : names) at += boundSheet(n, 0).size();
    std::string stream = bof(0x0005);
    for (size_t i = 0; i < names.size(); ++i) {
        stream += boundSheet(names[i], uint32_t(at));
        at += bof(0x0010).size() + bodies[i].size() + rec(0x000A, "").size();
    }
    stream += rec(0x000A, "");
    // The sheets are written in the order and with the same three records that the offsets were
    // counted from; a record added here must be added to that sum too.
    for (const std::string& b : bodies) stream += bof(0x0010) + b + rec(0x000A, "");
    return stream;
}

} // namespace

// A workbook whose first sheet's name is another sheet's too (in another
// letter case, or the very same): choosing it on the page is refused with a
// message that names the workbook, not an empty file name.
TEST(SheetPage, AnAmbiguousSheetIsRefusedNamingTheWorkbook) {
    TFakeServicesScope fake;
    std::vector<std::string> reports;
    // The hook writes to a local list and belongs to the whole process, so it is taken off again
    // at the end of the test, before the list is gone.
    SetShowExceptionReportHook([&](const std::string& m) { reports.push_back(m); });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        std::vector<std::string> Names;
        const char* Reason;
    } cases[] = {
        {{"Data", "DATA"}, ", \"Data\" and \"DATA\", whose names are the same but for letter case: which one is meant "
                           "can not be told"},
        {{"Data", "Data"}, ", the workbook's sheets 1 and 2, each named \"Data\": which one is meant can not be told"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Names[1]);
        const std::string file = dir.filePath(QString::fromStdString(c.Names[1] + ".xls")).toStdString();
        std::ofstream(file, std::ios::binary) << XlsOfSheets(c.Names);
        TOpenExcelDlg dlg;
        TExcelSourceUIPackage package;
        package.Bind(&dlg);
        TExcelSourceView view(&package);
        // Emptied once the form and the view exist, so the single report expected below can come
        // only from setting the file name.
        reports.clear();
        FindControl<QLineEdit>(&dlg, "edtDataFile")->setText(QString::fromStdString(file)); // as typed or browsed
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "Sheet \"Data\" names 2 sheets of " + file + c.Reason);
        EXPECT_EQ(FindControl<QComboBox>(&dlg, "cbbSheet")->count(), 3); // All and the two sheets
    }
    SetShowExceptionReportHook(nullptr);
}

// The file edits' browse buttons ask the dialog service, with filters whose
// patterns Qt can match; the answer lands in the edit (a saved log file gets
// its ".log"), a cancelled dialog changes nothing.
TEST(FileNameEdits, BrowseAsksTheDialogServiceWithFiltersQtCanMatch) {
    struct TFilterCase {
        const char* Filter;
        const char* Qt;
    } filters[] = {
        {"Excel files (*.xls,*.xlsx)|*.xls;*.xlsx", "Excel files (*.xls *.xlsx);;All files (*)"},
        {"Log files (*.log)|*.log", "Log files (*.log);;All files (*)"},
        {"Shell scripts|*.sh|Text|*.txt", "Shell scripts (*.sh);;Text (*.txt);;All files (*)"},
    };
    // The input is pairs of description and patterns split by bars. Qt reads the patterns from the
    // brackets and wants spaces between them, so semicolons become spaces, a description that
    // already ends in brackets does not get a second pair, and "All files" is added at the end.
    for (const TFilterCase& f : filters) EXPECT_EQ(QtFileFilter(f.Filter).toStdString(), f.Qt) << f.Filter;

    struct TCase {
        const char* Form;
        // A function and not a finished form, so that each form is built inside the loop, after
        // that case's fake services are in place.
        std::function<std::unique_ptr<QWidget>()> Make;
        const char* Button;
        const char* Edit;
        const char* Kind;
        const char* Filter;
        // An empty answer stands for a cancelled dialog; the last case uses it and expects the
        // edit to keep its file.
        QString Answer;
        const char* Expected;
    } cases[] = {
        {"OpenExcelDlg", [] { return std::make_unique<TOpenExcelDlg>(); }, "btnBrowseDataFile", "edtDataFile",
         "OpenFileName", "Excel files (*.xls *.xlsx *.xlsb *.xlsm);;All files (*)", "/w/a.xlsx", "/w/a.xlsx"},
        {"OpenUrlDlg", [] { return std::make_unique<TOpenUrlDlg>(); }, "btnBrowseSaveToFileName", "edtSaveToFileName",
         "SaveFileName", "Excel files (*.xls *.xlsx);;All files (*)", "/w/got.xls", "/w/got.xls"},
        {"PreviewSummaryDlg", [] { return std::make_unique<TPreviewSummaryDlg>(); }, "btnBrowseLogFile", "edtLogFile",
         "SaveFileName", "Log files (*.log);;All files (*)", "/w/run", "/w/run.log"},
        {"SimpleSummaryDlg", [] { return std::make_unique<TSimpleSummaryDlg>(); }, "btnBrowseLogFile", "edtLogFile",
         "SaveFileName", "Log files (*.log);;All files (*)", "", "/w/kept.log"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Form);
        TFakeServicesScope fake;
        std::unique_ptr<QWidget> form = c.Make();
        auto* edit = FindControl<QLineEdit>(form.get(), c.Edit);
        {
            // The starting text is set with the edit's signals held back, so nothing that listens
            // to it reacts. The block ends before the click, so the answer is written with signals
            // on again.
            const QSignalBlocker quiet(edit);
            edit->setText("/w/kept.log");
        }
        // The answer is queued before the click because the button asks the service at once.
        fake->TextAnswers.push_back(c.Answer);
        ClickButton(form.get(), c.Button);
        ASSERT_EQ(fake->CallsOf(c.Kind).size(), 1u);
        EXPECT_EQ(fake->CallsOf(c.Kind)[0].Text, "/w/kept.log"); // the dialog starts at the edit's file
        EXPECT_EQ(fake->CallsOf(c.Kind)[0].Filter, c.Filter);
        EXPECT_EQ(edit->text().toStdString(), c.Expected);
    }
}

// ---------------------------------------------------------------------------

struct TFormCase {
    const char* Class;
    std::function<std::unique_ptr<QWidget>()> Make;
};

// The dump test reads a data file for each entry, so a form added here needs its own json file in
// the forms folder. Each call of Make gives a new form.
std::vector<TFormCase> Forms() {
    return {
        {"TOpenExcelDlg", [] { return std::make_unique<TOpenExcelDlg>(); }},
        {"TOpenUrlDlg", [] { return std::make_unique<TOpenUrlDlg>(); }},
        {"TSetTableDlg", [] { return std::make_unique<TSetTableDlg>(); }},
        {"TPreviewSummaryDlg", [] { return std::make_unique<TPreviewSummaryDlg>(); }},
        {"TSimpleSummaryDlg", [] { return std::make_unique<TSimpleSummaryDlg>(); }},
        {"TOutputDlg", [] { return std::make_unique<TOutputDlg>(); }},
        {"TSessionSaveDlg", [] { return std::make_unique<TSessionSaveDlg>(); }},
        {"TLogonBatchFileCreateDlg", [] { return std::make_unique<TLogonBatchFileCreateDlg>(nullptr, nullptr); }},
    };
}

// Turns the array of objects into a map by name, so two dumps are equal even if their controls
// were listed in another order. Objects that share a name would overwrite each other, which is why
// the test looks for duplicate names first. The dump is taken by value, so the caller's copy stays
// as it was.
QJsonObject ByName(QJsonObject dump) {
    QJsonObject objects;
    for (const QJsonValue& v : dump["objects"].toArray()) objects[v.toObject()["name"].toString()] = v;
    dump["objects"] = objects;
    return dump;
}

TEST(WizardForms, DumpEqualsTheCommittedControlTable) {
    for (const TFormCase& f : Forms()) {
        // Adding 1 to the pointer skips the leading T of the class name, so TOpenUrlDlg is
        // compared with OpenUrlDlg.json.
        const std::string file = std::string(SL2_SOURCE_DIR) + "/tests/ui/data/forms/" + (f.Class + 1) + ".json";
        SCOPED_TRACE(file);
        std::unique_ptr<QWidget> form = f.Make();
        form->show();
        EXPECT_TRUE(DuplicateComponentNames(form.get()).isEmpty()) << DuplicateComponentNames(form.get()).join(",").toStdString();
        // With SL2_WRITE_FORMS set, the file is rewritten from the present form and then read
        // back, so the comparison below holds the form against itself. Run again without the
        // variable for a real check, and look at the changed files before keeping them.
        if (std::getenv("SL2_WRITE_FORMS")) WriteFileText(file, DumpFormText(form.get()).toStdString());
        const QJsonObject expected = ByName(ReadJsonFile(file));
        EXPECT_FALSE(expected.isEmpty()) << "missing or unreadable";
        EXPECT_EQ(ByName(DumpForm(form.get())), expected) << DumpFormText(form.get()).toStdString();
    }
}

TEST(WizardForms, TabFollowsTheLayoutEnterIsNextEscIsCancel) {
    TOpenUrlDlg dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    FindControl<QLineEdit>(&dlg, "edtUrl")->setFocus();
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    // btnStopSave is not among the stops: with no download running, Tab goes from btnSaveFile
    // straight to the button bar.
    EXPECT_EQ(order, QStringList({"edtSaveToFileName", "btnBrowseSaveToFileName", "btnSaveFile", "btnBack"}));
    int nexts = 0;
    dlg.OnNext = [&](TWizardDlg*) { ++nexts; };
    // The focus goes back to a line edit, so that Return is pressed in a text field and Next is
    // not just the focused button being pushed.
    FindControl<QLineEdit>(&dlg, "edtUrl")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(nexts, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

// Tab walks each step's controls in the order they are laid out, skips the
// hidden and disabled ones, never stays inside a grid, and goes on to the
// button bar.
TEST(WizardForms, TabWalksEveryStepInLayoutOrder) {
    struct TCase {
        const char* Form;
        std::function<std::unique_ptr<TWizardDlg>()> Make;
        QStringList Order; // from the first control on
    } cases[] = {
        {"SetTableDlg", [] { return std::make_unique<TSetTableDlg>(); },
         {"cbbDestSchema", "cbbDestTable", "btnNewTable", "btnRefreshTables", "cbbLoadType", "grdFields", "btnSelectAll",
          "btnSelectNone", "btnBack", "btnNext"}},
        {"PreviewSummaryDlg", [] { return std::make_unique<TPreviewSummaryDlg>(); },
         {"memSummary", "cbbConvertRows", "edtErrorsToAllow", "edtLogFile", "btnBrowseLogFile", "grdPreview", "btnBack",
          "btnNext"}},
        {"SimpleSummaryDlg", [] { return std::make_unique<TSimpleSummaryDlg>(); },
         {"memSummary", "cbbConvertRows", "edtErrorsToAllow", "edtLogFile", "btnBrowseLogFile", "btnBack", "btnNext"}},
        {"OutputDlg", [] { return std::make_unique<TOutputDlg>(); },
         {"memOutput", "btnBack", "btnClose", "btnSaveConfig", "memOutput"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Form);
        std::unique_ptr<TWizardDlg> dlg = c.Make();
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        dlg->findChild<QWidget*>(c.Order[0])->setFocus();
        // The first name is read from the application's focus and not copied from the table, so a
        // first control that could not take the focus shows up as a difference.
        QStringList order{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
        // One Tab fewer than there are names, since the first control has the focus already.
        // OutputDlg's list ends with memOutput again, so its walk also covers the step from the
        // last button back to the start.
        for (int i = 1; i < c.Order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        // The names are joined into one string so that a failure prints both walks in full.
        EXPECT_EQ(order.join(" ").toStdString(), c.Order.join(" ").toStdString());
    }
}

} // namespace

namespace {
// The program's classes made by name (the date parsers of the table destination).
class TRegistrations : public ::testing::Environment {
public:
    // GoogleTest calls this once, before the first test, so tests can rely on classes being made
    // by name whatever their order.
    void SetUp() override { RegisterStartupClasses(); }
};
// The constant exists for its initializer, which runs before main and so before RUN_ALL_TESTS, as
// GoogleTest requires. GoogleTest takes ownership of the environment and deletes it, so nothing
// here may do so.
const auto* const kRegistrations = ::testing::AddGlobalTestEnvironment(new TRegistrations);
} // namespace
