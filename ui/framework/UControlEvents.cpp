/*
 * Maps event names such as OnChange and OnClick to Qt signals and connects a parameterless
 * callback to the one that fits a given control. A single ordered table drives everything: a row
 * pairs descriptive info with a type test and a function that makes the connection. Looking up an
 * event and connecting to it share the same search, so both settle on the same row for the same
 * control and name. Callbacks are run through RunGuarded, and signal arguments are not passed on
 * to them.
 */
#include "ui/framework/UControlEvents.h"

#include "core/UStringUtil.h"
#include "ui/framework/UEventGuard.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include <stdexcept>

namespace {

using TSlot = std::function<void()>;

// Connect uses its cast result unchecked, so it may be called only on an object for which Matches
// returned true. Both are plain function pointers, so the table's outer lambdas cannot capture
// anything.
struct TRow {
    TControlEventInfo Info;
    bool (*Matches)(const QObject*);
    QMetaObject::Connection (*Connect)(QObject*, TSlot);
};

// The cast also succeeds for subclasses, so a QPushButton satisfies Is<QAbstractButton>. A null
// pointer gives false.
template <class T>
bool Is(const QObject* o) {
    return qobject_cast<const T*>(o) != nullptr;
}
// Editability is read at lookup time. A combo box made editable after its OnChange was connected
// keeps the activated connection it got as a list.
bool IsEditableCombo(const QObject* o) {
    auto* c = qobject_cast<const QComboBox*>(o);
    return c && c->isEditable();
}
bool IsListCombo(const QObject* o) {
    auto* c = qobject_cast<const QComboBox*>(o);
    return c && !c->isEditable();
}

// Rows are tried in order: a subclass's rows come before its base class's.
const std::vector<TRow>& Rows() {
    // Built on the first call and never changed, which keeps pointers to its rows valid. In each
    // row the control is also the context object of the connection, so destroying the control ends
    // it. Signals differ in what triggers them: toggled also fires when code changes the check
    // state, while clicked and activated need user action or a simulated click.
    static const std::vector<TRow> rows = {
        {{"QLineEdit", "OnChange", "textChanged"}, Is<QLineEdit>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QLineEdit*>(o), &QLineEdit::textChanged, o, [s] { RunGuarded(s); }); }},
        {{"QLineEdit", "OnExit", "editingFinished"}, Is<QLineEdit>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QLineEdit*>(o), &QLineEdit::editingFinished, o, [s] { RunGuarded(s); }); }},
        {{"QComboBox (editable)", "OnChange", "editTextChanged"}, IsEditableCombo,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QComboBox*>(o), &QComboBox::editTextChanged, o, [s] { RunGuarded(s); }); }},
        {{"QComboBox (drop-down list)", "OnChange", "activated"}, IsListCombo,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QComboBox*>(o), &QComboBox::activated, o, [s] { RunGuarded(s); }); }},
        {{"QComboBox", "OnSelect", "activated"}, Is<QComboBox>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QComboBox*>(o), &QComboBox::activated, o, [s] { RunGuarded(s); }); }},
        {{"QCheckBox", "OnClick", "toggled"}, Is<QCheckBox>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QCheckBox*>(o), &QCheckBox::toggled, o, [s] { RunGuarded(s); }); }},
        // A radio button reports only becoming checked, not the neighbour's loss.
        {{"QRadioButton", "OnClick", "toggled(true)"}, Is<QRadioButton>,
         [](QObject* o, TSlot s) {
             // Checking B in a group where A was checked emits false from A and true from B, so
             // one slot runs instead of two.
             return QObject::connect(qobject_cast<QRadioButton*>(o), &QRadioButton::toggled, o, [s](bool on) {
                 if (on) RunGuarded(s);
             });
         }},
        {{"QAbstractButton", "OnClick", "clicked"}, Is<QAbstractButton>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QAbstractButton*>(o), &QAbstractButton::clicked, o, [s] { RunGuarded(s); }); }},
        {{"QSpinBox", "OnChange", "valueChanged"}, Is<QSpinBox>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QSpinBox*>(o), &QSpinBox::valueChanged, o, [s] { RunGuarded(s); }); }},
        {{"QDateTimeEdit", "OnChange", "dateTimeChanged"}, Is<QDateTimeEdit>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QDateTimeEdit*>(o), &QDateTimeEdit::dateTimeChanged, o, [s] { RunGuarded(s); }); }},
        {{"QPlainTextEdit", "OnChange", "textChanged"}, Is<QPlainTextEdit>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QPlainTextEdit*>(o), &QPlainTextEdit::textChanged, o, [s] { RunGuarded(s); }); }},
        {{"QTextEdit", "OnChange", "textChanged"}, Is<QTextEdit>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QTextEdit*>(o), &QTextEdit::textChanged, o, [s] { RunGuarded(s); }); }},
        {{"QTableWidget", "OnChange", "cellChanged"}, Is<QTableWidget>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QTableWidget*>(o), &QTableWidget::cellChanged, o, [s] { RunGuarded(s); }); }},
        {{"QTableWidget", "OnSelectCell", "currentCellChanged"}, Is<QTableWidget>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QTableWidget*>(o), &QTableWidget::currentCellChanged, o, [s] { RunGuarded(s); }); }},
        {{"QTableWidget", "OnClick", "cellClicked"}, Is<QTableWidget>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QTableWidget*>(o), &QTableWidget::cellClicked, o, [s] { RunGuarded(s); }); }},
        {{"QListWidget", "OnChange", "currentRowChanged"}, Is<QListWidget>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QListWidget*>(o), &QListWidget::currentRowChanged, o, [s] { RunGuarded(s); }); }},
        {{"QListWidget", "OnClick", "itemClicked"}, Is<QListWidget>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QListWidget*>(o), &QListWidget::itemClicked, o, [s] { RunGuarded(s); }); }},
        {{"QTabWidget", "OnChange", "currentChanged"}, Is<QTabWidget>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QTabWidget*>(o), &QTabWidget::currentChanged, o, [s] { RunGuarded(s); }); }},
        {{"QAction", "OnExecute", "triggered"}, Is<QAction>,
         [](QObject* o, TSlot s) { return QObject::connect(qobject_cast<QAction*>(o), &QAction::triggered, o, [s] { RunGuarded(s); }); }},
    };
    return rows;
}

// The first row that fits both name and type wins. For OnClick, a QCheckBox stops at its own
// toggled row and never reaches the QAbstractButton row with clicked, whereas a QPushButton does.
// A null control matches no row and gives nullptr.
const TRow* FindRow(const QObject* control, const std::string& eventName) {
    for (const TRow& r : Rows())
        if (SameText(r.Info.EventName, eventName) && r.Matches(control)) return &r;
    return nullptr;
}

} // namespace

// The result points into the static table, so the caller must not delete it. Null means the
// control has no such event.
const TControlEventInfo* FindControlEvent(const QObject* control, const std::string& eventName) {
    const TRow* r = FindRow(control, eventName);
    return r ? &r->Info : nullptr;
}

QMetaObject::Connection ConnectControlEvent(QObject* control, const std::string& eventName, std::function<void()> slot) {
    // Must come before the lookup: a null control would find no row, and the error text below
    // dereferences it.
    if (!control) throw std::runtime_error("No control for the event '" + eventName + "'");
    const TRow* r = FindRow(control, eventName);
    if (!r)
        throw std::runtime_error("Control '" + control->objectName().toStdString() + "' (" +
                                 control->metaObject()->className() + ") has no event '" + eventName + "'");
    // Every call adds a connection, so connecting the same slot twice runs it twice per signal.
    // The returned handle lets the caller disconnect.
    return r->Connect(control, std::move(slot));
}

// Entries keep the lookup order, and OnChange for combo boxes appears twice, once per editability.
std::vector<TControlEventInfo> ControlEventTable() {
    std::vector<TControlEventInfo> out;
    for (const TRow& r : Rows()) out.push_back(r.Info);
    return out;
}
