#include "ui/framework/UFindComponent.h"

#include <QSet>

namespace {

bool IsLookupName(const QString& name) { return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")); }

} // namespace

QObject* FindComponentOrNil(const QObject* form, const QString& name) {
    if (!form || name.isEmpty()) return nullptr;
    // findChild compares exactly; form names are matched ignoring case.
    const QList<QObject*> all = form->findChildren<QObject*>();
    for (QObject* obj : all) {
        const QString n = obj->objectName();
        if (IsLookupName(n) && n.compare(name, Qt::CaseInsensitive) == 0) return obj;
    }
    return nullptr;
}

QObject* FindComponentOrRaise(const QObject* form, const QString& name) {
    if (QObject* obj = FindComponentOrNil(form, name)) return obj;
    throw std::runtime_error("Can not find '" + name.toStdString() + "' in '" +
                             (form ? form->objectName().toStdString() : std::string()) + "'");
}

QStringList DuplicateComponentNames(const QObject* form) {
    QSet<QString> seen;
    QStringList dups;
    for (QObject* obj : form->findChildren<QObject*>()) {
        const QString n = obj->objectName();
        if (!IsLookupName(n)) continue;
        const QString key = n.toLower();
        if (seen.contains(key)) {
            if (!dups.contains(n)) dups << n;
        } else {
            seen.insert(key);
        }
    }
    return dups;
}
