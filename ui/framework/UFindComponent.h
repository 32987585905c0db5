// Control lookup by component name on a form. A component name is a QObject's
// objectName; the lookup ignores case, as form designers' names always have.
#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

// The object named `name` among the form's descendants (case ignored, Qt's own
// "qt_" helpers skipped); nullptr when there is none.
QObject* FindComponentOrNil(const QObject* form, const QString& name);
// The same; raises "Can not find '" + name + "' in '" + form name + "'" when absent.
QObject* FindComponentOrRaise(const QObject* form, const QString& name);

// The typed form of FindComponentOrRaise: also raises when the object found is
// not a T ("'name' in 'Form' is a QLabel, not a QLineEdit").
template <class T>
T* FindControl(const QObject* form, const QString& name) {
    QObject* obj = FindComponentOrRaise(form, name);
    if (T* t = qobject_cast<T*>(obj)) return t;
    throw std::runtime_error("'" + name.toStdString() + "' in '" + form->objectName().toStdString() + "' is a " +
                             obj->metaObject()->className() + ", not a " + T::staticMetaObject.className());
}

// The form's looked-up names that occur more than once, ignoring case.
QStringList DuplicateComponentNames(const QObject* form);
