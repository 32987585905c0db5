#include "ui/framework/UFormDump.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

namespace {

void AddText(QJsonObject& o, const QObject* obj) {
    QString text;
    bool has = true;
    if (auto* w = qobject_cast<const QLabel*>(obj))
        text = w->text();
    else if (auto* w = qobject_cast<const QAbstractButton*>(obj))
        text = w->text();
    else if (auto* w = qobject_cast<const QLineEdit*>(obj))
        text = w->text();
    else if (auto* w = qobject_cast<const QPlainTextEdit*>(obj))
        text = w->toPlainText();
    else if (auto* w = qobject_cast<const QTextEdit*>(obj))
        text = w->toPlainText();
    else if (auto* w = qobject_cast<const QGroupBox*>(obj))
        text = w->title();
    else if (auto* w = qobject_cast<const QMenu*>(obj))
        text = w->title();
    else if (auto* w = qobject_cast<const QAction*>(obj))
        text = w->text();
    else if (auto* w = qobject_cast<const QComboBox*>(obj))
        text = w->currentText();
    else
        has = false;
    if (has) o["text"] = text;
}

void AddItems(QJsonObject& o, const QObject* obj) {
    QStringList items;
    bool has = true;
    if (auto* w = qobject_cast<const QComboBox*>(obj)) {
        for (int i = 0; i < w->count(); ++i) items << w->itemText(i);
    } else if (auto* w = qobject_cast<const QListWidget*>(obj)) {
        for (int i = 0; i < w->count(); ++i) items << w->item(i)->text();
    } else if (auto* w = qobject_cast<const QTabWidget*>(obj)) {
        for (int i = 0; i < w->count(); ++i) items << w->tabText(i);
    } else if (obj->metaObject()->indexOfProperty("items") >= 0) {
        items = obj->property("items").toStringList();
    } else {
        has = false;
    }
    if (has) o["items"] = QJsonArray::fromStringList(items);
}

QJsonObject DumpObject(const QObject* obj) {
    QJsonObject o;
    o["name"] = obj->objectName();
    o["class"] = QString::fromLatin1(obj->metaObject()->className());
    AddText(o, obj);
    AddItems(o, obj);
    if (auto* b = qobject_cast<const QAbstractButton*>(obj); b && b->isCheckable()) o["checked"] = b->isChecked();
    if (auto* a = qobject_cast<const QAction*>(obj); a && a->isCheckable()) o["checked"] = a->isChecked();
    if (auto* p = qobject_cast<const QPushButton*>(obj); p && p->isDefault()) o["default"] = true;
    if (auto* w = qobject_cast<const QWidget*>(obj)) {
        o["visible"] = w->isVisible();
        o["enabled"] = w->isEnabled();
    } else if (auto* a = qobject_cast<const QAction*>(obj)) {
        o["visible"] = a->isVisible();
        o["enabled"] = a->isEnabled();
    }
    return o;
}

bool IsDumped(const QObject* obj) {
    const QString n = obj->objectName();
    if (n.isEmpty() || n.startsWith(QLatin1String("qt_"))) return false;
    // A tab bar's own scroll buttons come and go with the bar's width.
    if (qobject_cast<const QTabBar*>(obj->parent())) return false;
    return qobject_cast<const QWidget*>(obj) || qobject_cast<const QAction*>(obj);
}

} // namespace

QJsonObject DumpForm(const QWidget* form) {
    QJsonObject root;
    root["name"] = form->objectName();
    root["class"] = QString::fromLatin1(form->metaObject()->className());
    root["title"] = form->windowTitle();
    root["width"] = form->width();
    root["height"] = form->height();
    QJsonArray objects;
    for (const QObject* obj : form->findChildren<QObject*>())
        if (IsDumped(obj)) objects.append(DumpObject(obj));
    root["objects"] = objects;
    return root;
}

QString DumpFormText(const QWidget* form) {
    return QString::fromUtf8(QJsonDocument(DumpForm(form)).toJson(QJsonDocument::Indented));
}
