// The view and controller framework: control lookup, event muting, the event
// table, the controller tree, and the guard that keeps a failing slot from
// ending the program.
#include "ui/support/UiTestSupport.h"

#include "core/UApp.h"
#include "core/UDebugHelper.h"
#include "core/UUIServices.h"
#include "engine/UDataConvertModel.h"
#include "ui/framework/UControlEvents.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/USourceUIPackage.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns the outcome of a call into text, so one comparison covers both the message and the fact
// that something was thrown. An exception not derived from std::exception passes through to the
// test runner.
std::string Raised(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// A form with the controls the tests look up.
struct TTestForm {
    // Owns the controls below as Qt children, so the plain pointers stay valid for as long as this
    // struct lives. Tests declare their views after it, so the views are destroyed first.
    QWidget Form;
    QLineEdit* Url;
    QPushButton* Go;
    TTestForm() {
        // This name appears in the lookup errors that the tests compare word for word.
        Form.setObjectName("TestForm");
        auto* lay = new QVBoxLayout(&Form);
        Url = new QLineEdit(&Form);
        Url->setObjectName("edtUrl");
        Go = new QPushButton("Go", &Form);
        Go->setObjectName("btnGo");
        // Really exists in the form, so a failed lookup of "qt_helper" shows that the name is
        // skipped and not merely absent.
        auto* helper = new QWidget(&Form);
        helper->setObjectName("qt_helper");
        lay->addWidget(Url);
        lay->addWidget(Go);
    }
};

TEST(FindComponent, LooksUpNamesIgnoringCaseAndSkipsQtHelpers) {
    TTestForm f;
    struct TCase {
        const char* Name;
        const char* Found; // nullptr: not found
    } cases[] = {
        {"edtUrl", "edtUrl"}, {"EDTURL", "edtUrl"}, {"btngo", "btnGo"}, {"qt_helper", nullptr},
        {"edtNope", nullptr}, {"", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QObject* nil = FindComponentOrNil(&f.Form, c.Name);
        if (c.Found) {
            ASSERT_NE(nil, nullptr);
            EXPECT_EQ(nil->objectName(), QString(c.Found));
            // Both lookups must give the same object, not just one of the same name.
            EXPECT_EQ(FindComponentOrRaise(&f.Form, c.Name), nil);
        } else {
            EXPECT_EQ(nil, nullptr);
            EXPECT_EQ(Raised([&] { FindComponentOrRaise(&f.Form, c.Name); }),
                      std::string("Can not find '") + c.Name + "' in 'TestForm'");
        }
    }
    // The control exists but has another class, so the error names the class found and the class
    // wanted.
    EXPECT_EQ(Raised([&] { FindControl<QCheckBox>(&f.Form, "edtUrl"); }),
              "'edtUrl' in 'TestForm' is a QLineEdit, not a QCheckBox");
}

// ---- views ----

class TTwoEventView : public TDataConvertView {
public:
    int Changes = 0;
    int Exits = 0;
    explicit TTwoEventView(QLineEdit* edit) {
        // Two events sit on the same edit on purpose: muting must keep an entry for each event of
        // a control, not one for each control.
        AddControlEvent(edit, "OnChange", [this](QObject*) { ++Changes; });
        AddControlEvent(edit, "OnExit", [this](QObject*) { ++Exits; });
    }
};

// Muting is a state, not a counter: after three DisableEvents calls a single EnableEvents makes
// the events live again. The map holds the muted handlers in the meantime, two entries for the two
// events, and is empty once they are restored.
TEST(DataConvertView, MutingSilencesAndRestoresBothEventsOfAControl) {
    struct TCase {
        const char* Name;
        int Disables; // DisableEvents calls before the one EnableEvents
    } cases[] = {{"muted once", 1}, {"muted twice", 2}, {"muted three times", 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestForm f;
        TTwoEventView view(f.Url);
        for (int i = 0; i < c.Disables; ++i) view.DisableEvents();
        EXPECT_TRUE(view.IsEventsMuted());
        EXPECT_EQ(view.EventMap().Count(), 2); // kept once, not once per call
        f.Url->setText("muted");
        // setText does not raise this signal, so the test emits it in place of a user leaving the
        // edit.
        emit f.Url->editingFinished();
        EXPECT_EQ(view.Changes, 0);
        EXPECT_EQ(view.Exits, 0);
        view.EnableEvents();
        EXPECT_FALSE(view.IsEventsMuted());
        EXPECT_EQ(view.EventMap().Count(), 0);
        f.Url->setText("live");
        emit f.Url->editingFinished();
        EXPECT_EQ(view.Changes, 1);
        EXPECT_EQ(view.Exits, 1);
        view.EnableEvents(); // not muted: changes nothing, connects nothing twice
        f.Url->setText("again");
        // One more change takes the count from 1 to 2. A handler connected twice would have made
        // it 3.
        EXPECT_EQ(view.Changes, 2);
    }
}

TEST(DataConvertView, DoChangeFiresOnlyWhenAssignedAndAlsoWhileMuted) {
    TTestForm f;
    TTwoEventView view(f.Url);
    view.DoChange(f.Url); // no listener: nothing happens
    std::vector<QObject*> senders;
    view.OnChange = [&](QObject* s) { senders.push_back(s); };
    // Muting cuts off the signals of the controls. DoChange calls the listener directly, so it
    // still gets through.
    view.DisableEvents();
    view.DoChange(f.Url);
    // One entry: the call made before OnChange was assigned is not delivered later.
    EXPECT_EQ(senders, std::vector<QObject*>{f.Url});
}

// Adding a key that differs just in case does not replace the first entry, and a lookup ignoring
// case finds that first one. A missing key is an error, not an empty handler.
TEST(NotifyEventMap, EarliestEntryWinsAndUnknownKeysRaiseTheListIndexError) {
    TNotifyEventMap map;
    int which = 0;
    map.Add("cbbConvertRows.OnChange", [&](QObject*) { which = 1; });
    map.Add("CBBCONVERTROWS.ONCHANGE", [&](QObject*) { which = 2; });
    map.Get("cbbconvertrows.onchange").Handler(nullptr);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(Raised([&] { map.Get("edtNope.OnChange"); }), "List index out of bounds (-1)");
}

// Each row: a control, its event, a programmatic change, and whether the event fires.
TEST(ControlEvents, ProgrammaticChangesFireExactlyAsTheTableSays) {
    // Make builds the control under the given parent, which owns it. Change casts without a check
    // to the class that Make created, so the two must agree in each row.
    struct TCase {
        const char* Name;
        std::function<QWidget*(QWidget*)> Make;
        const char* Event;
        std::function<void(QWidget*)> Change;
        bool Fires;
    };
    auto combo = [](bool editable) {
        // The inner lambda runs long after the outer one has returned, so it captures the flag by
        // value.
        return [editable](QWidget* p) -> QWidget* {
            auto* c = new QComboBox(p);
            c->setEditable(editable);
            // The first item becomes current when it is added, so setCurrentIndex(1) in the rows
            // below is a real change.
            c->addItems({"a", "b"});
            return c;
        };
    };
    const std::vector<TCase> cases = {
        {"edit text", [](QWidget* p) { return new QLineEdit(p); }, "OnChange",
         [](QWidget* w) { static_cast<QLineEdit*>(w)->setText("x"); }, true},
        {"edit exit on text", [](QWidget* p) { return new QLineEdit(p); }, "OnExit",
         [](QWidget* w) { static_cast<QLineEdit*>(w)->setText("x"); }, false},
        {"drop-down list index", combo(false), "OnChange",
         [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(1); }, false},
        {"drop-down list select", combo(false), "OnSelect",
         [](QWidget* w) { static_cast<QComboBox*>(w)->setCurrentIndex(1); }, false},
        {"editable combo text", combo(true), "OnChange",
         [](QWidget* w) { static_cast<QComboBox*>(w)->setEditText("typed"); }, true},
        {"check box", [](QWidget* p) { return new QCheckBox(p); }, "OnClick",
         [](QWidget* w) { static_cast<QCheckBox*>(w)->setChecked(true); }, true},
        {"radio button on", [](QWidget* p) { return new QRadioButton(p); }, "OnClick",
         [](QWidget* w) { static_cast<QRadioButton*>(w)->setChecked(true); }, true},
        {"push button click", [](QWidget* p) { return new QPushButton(p); }, "OnClick",
         [](QWidget* w) { static_cast<QPushButton*>(w)->click(); }, true},
        {"push button text", [](QWidget* p) { return new QPushButton(p); }, "OnClick",
         [](QWidget* w) { static_cast<QPushButton*>(w)->setText("t"); }, false},
        {"spin box", [](QWidget* p) { return new QSpinBox(p); }, "OnChange",
         [](QWidget* w) { static_cast<QSpinBox*>(w)->setValue(5); }, true},
        {"memo", [](QWidget* p) { return new QPlainTextEdit(p); }, "OnChange",
         [](QWidget* w) { static_cast<QPlainTextEdit*>(w)->setPlainText("m"); }, true},
        {"list row", [](QWidget* p) {
             auto* l = new QListWidget(p);
             l->addItems({"a", "b"});
             return l;
         }, "OnChange", [](QWidget* w) { static_cast<QListWidget*>(w)->setCurrentRow(1); }, true},
        {"tab page", [](QWidget* p) {
             auto* t = new QTabWidget(p);
             // The first page added becomes current, so moving to index 1 is a real change. The
             // tab widget takes over ownership of the pages.
             t->addTab(new QWidget, "a");
             t->addTab(new QWidget, "b");
             return t;
         }, "OnChange", [](QWidget* w) { static_cast<QTabWidget*>(w)->setCurrentIndex(1); }, true},
        {"grid cell", [](QWidget* p) { return new QTableWidget(2, 2, p); }, "OnChange",
         [](QWidget* w) { static_cast<QTableWidget*>(w)->setItem(0, 0, new QTableWidgetItem("v")); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the view, so the view is destroyed while the control still exists.
        QWidget parent;
        QWidget* control = c.Make(&parent);
        control->setObjectName("ctl");
        // ASSERT, because the failure text below reads through this pointer.
        ASSERT_NE(FindControlEvent(control, c.Event), nullptr);
        int fired = 0;
        TDataConvertView view;
        view.AddControlEvent(control, c.Event, [&](QObject* sender) {
            EXPECT_EQ(sender, control);
            ++fired;
        });
        c.Change(control);
        // Compares whether the event fired, not how often, since one change by code may raise a
        // signal more than once.
        EXPECT_EQ(fired > 0, c.Fires) << FindControlEvent(control, c.Event)->Signal;
        // Muted, nothing fires.
        fired = 0;
        view.DisableEvents();
        c.Change(control);
        EXPECT_EQ(fired, 0);
    }
    // The user's pick in a drop-down list is its OnChange.
    QComboBox list;
    list.addItems({"a", "b"});
    list.setObjectName("cbbList");
    int picked = 0;
    TDataConvertView view;
    view.AddControlEvent(&list, "OnChange", [&](QObject*) { ++picked; });
    // Qt sends activated when the user picks an item, not when code sets the index. The test emits
    // it by hand, which complements the two drop-down rows above that must not fire.
    emit list.activated(1);
    EXPECT_EQ(picked, 1);
    QLineEdit edit;
    edit.setObjectName("edtX");
    // The event name is rejected before the handler matters, so a null handler will do here.
    EXPECT_EQ(Raised([&] { view.AddControlEvent(&edit, "OnDblClick", nullptr); }),
              "Control 'edtX' (QLineEdit) has no event 'OnDblClick'");
}

// ---- controllers ----

class TTestModel : public TDataConvertModel {
    SL2_CLASS(TTestModel)
    int AfterLoads = 0;
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool Equals(const TDataConvertModel&) const override { return true; }
    // Counting the calls lets a test see whether a change went on from saving to the AfterLoad
    // step.
    void AfterLoad() override { ++AfterLoads; }
};

// Records its operations into a shared journal.
class TJournalController : public TDataConvertController {
    SL2_CLASS(TJournalController)
    TJournalController(std::string name, std::vector<std::string>* journal, bool valid = true)
        : Name(std::move(name)), Journal(journal), Valid(valid) {}
    std::string Name;
    // Borrowed, and shared by the whole tree since Add hands it on, so the entries show the order
    // across controllers. It must outlive them.
    std::vector<std::string>* Journal;
    bool Valid;
    // When not empty, LoadFromModel throws this text, after it has written its journal entry.
    std::string LoadFails;
    // AddSubController is given a plain pointer, so the children are kept alive here. Holding them
    // by unique_ptr keeps their addresses fixed when the vector grows.
    std::vector<std::unique_ptr<TJournalController>> Owned;

    TJournalController* Add(std::string name, bool valid = true) {
        Owned.push_back(std::make_unique<TJournalController>(std::move(name), Journal, valid));
        AddSubController(Owned.back().get());
        // Returns the child and not this controller, so a chain of calls builds downwards:
        // root.Add("mid")->Add("leaf") puts the leaf two levels below the root.
        return Owned.back().get();
    }
    void SaveToModel() override { Journal->push_back("save " + Name); }
    void LoadFromModel() override {
        Journal->push_back("load " + Name);
        if (!LoadFails.empty()) throw std::runtime_error(LoadFails);
    }
    bool Validate() override {
        Journal->push_back("validate " + Name);
        return Valid;
    }
    // A controller with children must override this to hand them a package. The base version
    // raises an error, as the TUnboundParent case below shows.
    void InitUIForSubControllers() override {
        for (TDataConvertController* c : FSubControllers) c->SetUIPackage(FUIPackage);
    }
};

// Saving visits the children before their parent, while loading and validating start at the
// parent. Siblings are visited in the order they were added in all three.
TEST(DataConvertController, TreeOrderOfSaveLoadAndValidate) {
    std::vector<std::string> journal;
    TJournalController root("root", &journal);
    TJournalController* a = root.Add("a");
    a->Add("a1");
    root.Add("b");
    root.SaveSessionOptions();
    EXPECT_EQ(journal, (std::vector<std::string>{"save a1", "save a", "save b", "save root"})); // leaves first
    journal.clear();
    root.LoadSessionOptions();
    EXPECT_EQ(journal, (std::vector<std::string>{"load root", "load a", "load a1", "load b"})); // parents first

    std::vector<std::string> v;
    TJournalController three("three", &v);
    three.Add("first");
    three.Add("second", false);
    three.Add("third");
    EXPECT_FALSE(three.ValidateAll());
    // "third" is missing because the walk stops at the first controller that is not valid.
    EXPECT_EQ(v, (std::vector<std::string>{"validate three", "validate first", "validate second"}));
}

// The leaf's own text ends up in the log, while the caller of the root sees just the short
// message. Whoever looks for the cause of a failed load must therefore read the log.
TEST(DataConvertController, LoadFailureTwoLevelsDownLogsEachLevelAndRaisesShortMessage) {
    std::vector<std::string> journal;
    TJournalController root("root", &journal);
    root.Add("mid")->Add("leaf")->LoadFails = "Sheet 'Data' not found";
    // The lines are counted below, so entries left by earlier tests must go.
    TDebugHelper::ClearLog();
    EXPECT_EQ(Raised([&] { root.LoadSessionOptions(); }), "Can not load session");
    const std::string log = TDebugHelper::GetLog();
    for (const char* line : {"Class: TJournalController.LoadSessionOptions, Sheet 'Data' not found",
                             "Class: TJournalController.LoadSessionOptions, Can not load session"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    // One line per level: leaf, mid, root.
    size_t lines = 0;
    // Each search starts one character after the last hit. Otherwise the same hit would be found
    // again without end.
    for (size_t at = log.find("LoadSessionOptions, "); at != std::string::npos;
         at = log.find("LoadSessionOptions, ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);
}

class TUnboundParent : public TDataConvertController {
    SL2_CLASS(TUnboundParent)
    TDataConvertController Child;
    // Adds a child but leaves InitUIForSubControllers alone, which is the omission that
    // SetUIPackage must report under this class's name.
    TUnboundParent() { AddSubController(&Child); }
};

class TSourcePageController : public TDataConvertController {
    // SetUIPackage reaches this method, so a package of the wrong class fails at the moment it is
    // set and not at a later use.
    SL2_CLASS(TSourcePageController)
    void InitUI() override { CastUIPackage<TSourceUIPackage>(); }
};

TEST(DataConvertController, SetUIPackageChecksSubControllerBindingAndPackageClass) {
    TPartUIPackage part;
    TUnboundParent parent;
    EXPECT_EQ(Raised([&] { parent.SetUIPackage(&part); }), "Should inherited InitUIForSubControllers for TUnboundParent");
    TDataConvertController plain; // no sub-controllers: the base check passes
    EXPECT_EQ(Raised([&] { plain.SetUIPackage(&part); }), "(no exception)");
    TSourcePageController source;
    EXPECT_EQ(Raised([&] { source.SetUIPackage(&part); }),
              "Cast Error: TPartUIPackage to TSourceUIPackage, Real type: TPartUIPackage");
    TSourceUIPackage real;
    EXPECT_EQ(real.SetType, "SetType1To1");
    EXPECT_EQ(Raised([&] { source.SetUIPackage(&real); }), "(no exception)");
    // Made by name like every other role class.
    std::unique_ptr<TPartUIPackage> byName = CreateAndCast<TPartUIPackage>("USourceUIPackage.TSourceUIPackage");
    // The caller asks for the base class, yet the object made is of the class named after the dot.
    EXPECT_STREQ(byName->ClassName(), "TSourceUIPackage");
}

class TEditView : public TDataConvertView {
public:
    explicit TEditView(QLineEdit* edit) {
        // Passes the edit on as the sender, which is how the listener in the test below comes to
        // see f.Url.
        AddControlEvent(edit, "OnChange", [this](QObject* s) { DoChange(s); });
    }
};

class TEditPackage : public TPartUIPackage {
    SL2_CLASS(TEditPackage)
    QLineEdit* Edit = nullptr;
    // Must run before the package is given to a controller, because InitUI reads Edit to build the
    // view.
    void Bind(QWidget* form) override { Edit = FindControl<QLineEdit>(form, "edtUrl"); }
};

class TEditController : public TDataConvertController {
    SL2_CLASS(TEditController)
    int Saves = 0;
    // The cast checks the package's class before Edit is read. The new view is handed over to the
    // controller, which owns it from then on.
    void InitUI() override { SetView(std::make_unique<TEditView>(CastUIPackage<TEditPackage>()->Edit)); }
    void SaveToModel() override { ++Saves; }
};

// A change in the edit travels from the view's DoChange to the controller, which saves in each
// case. AfterLoad on the model and the notification follow just when the controller has a listener
// of its own.
TEST(DataConvertController, ViewChangesSaveAndNotifyOnlyAListeningOwner) {
    TTestForm f;
    TEditPackage package;
    package.Bind(&f.Form);
    TTestModel model;
    TEditController c;
    c.SetModel(&model);
    c.SetUIPackage(&package);
    f.Url->setText("one"); // no listener: saved, AfterLoad not run
    EXPECT_EQ(c.Saves, 1);
    EXPECT_EQ(model.AfterLoads, 0);
    std::vector<QObject*> notified;
    c.OnChange = [&](QObject* s) { notified.push_back(s); };
    f.Url->setText("two");
    EXPECT_EQ(c.Saves, 2);
    EXPECT_EQ(model.AfterLoads, 1);
    EXPECT_EQ(notified, std::vector<QObject*>{f.Url});
    c.GetView()->DisableEvents(); // a load shows the model without echoes
    f.Url->setText("three");
    EXPECT_EQ(c.Saves, 2);
    // Called directly, this notifies although the view is muted. No control caused it, so the
    // sender is null.
    c.SaveAndNotify();
    EXPECT_EQ(notified.size(), 2u);
    EXPECT_EQ(notified.back(), nullptr);
}

// ---- the guard ----

class TGuiTestApp : public TApp {
public:
    // Makes this object the current application with its GUI marked as running, the state in which
    // the test expects failures to be reported through the hook.
    TGuiTestApp() {
        FGuiRunning = true;
        SetInstance(this);
    }
    // The object lives on the test's stack, so the global pointer is reset before it dangles.
    ~TGuiTestApp() override { SetInstance(nullptr); }
    void RunGui() override {}
};

class TThrowingWidget : public QWidget {
protected:
    bool event(QEvent* e) override {
        // Fails for this one event type and leaves the others to QWidget, so the widget otherwise
        // behaves normally.
        if (e->type() == QEvent::User) throw std::runtime_error("event failed");
        return QWidget::event(e);
    }
};

TEST(EventGuard, AFailingSlotReachesTheHandlerAndTheReportAndTheNextClickStillWorks) {
    std::vector<std::string> reports;
    // The hook collects the messages in place of a report dialog. It refers to a local vector, so
    // it must be taken out again before the test ends.
    SetShowExceptionReportHook([&](const std::string& m) { reports.push_back(m); });
    TGuiTestApp app;
    TTestForm f;
    int clicks = 0;
    TDataConvertView view;
    view.AddControlEvent(f.Go, "OnClick", [&](QObject*) {
        // Counted before the throw, so each message carries its own number and the two reports can
        // be told apart.
        ++clicks;
        throw std::runtime_error("slot failed " + std::to_string(clicks));
    });
    f.Form.show();
    TDebugHelper::ClearLog();
    QTest::mouseClick(f.Go, Qt::LeftButton);
    // The second click shows that the first exception left the connection and the event handling
    // working.
    QTest::mouseClick(f.Go, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(reports, (std::vector<std::string>{"slot failed 1", "slot failed 2"}));
    EXPECT_NE(TDebugHelper::GetLog().find("slot failed 2"), std::string::npos); // logged by the handler

    // The application's notify() is the last net for event handlers.
    TThrowingWidget w;
    QEvent e(QEvent::User);
    // sendEvent delivers through the application's notify() and returns when the event has been
    // handled, so the report can be checked straight away.
    QApplication::sendEvent(&w, &e);
    EXPECT_EQ(reports.back(), "event failed");
    SetShowExceptionReportHook(nullptr);
}

} // namespace
