/*
 * Splits the program's version into four parts and puts them through FMask; the text comes from
 * the shared Reader() function when one is set, else from GetProgramVersionString.
 */
#include "ui/main/UVersionLabel.h"

#include "core/UVersionUtil.h"
#include "platform/UProcess.h"

#include <QCoreApplication>

namespace {
TVersionLabel::TVersionReader& Reader() {
    static TVersionLabel::TVersionReader r;
    return r;
}
} // namespace

void TVersionLabel::SetVersionReader(TVersionReader reader) { Reader() = std::move(reader); }

// No caption is built here: the label stays blank until SetFileName or SetMask brings a change.
TVersionLabel::TVersionLabel(QWidget* parent) : QLabel(parent), FMask("Version %1.%2 (Release %3 Build %4)") {}

void TVersionLabel::SetFileName(const QString& value) {
    if (value.compare(FFileName, Qt::CaseInsensitive) == 0) return;
    FFileName = QCoreApplication::applicationFilePath();
    UpdateCaption();
}

void TVersionLabel::SetMask(const QString& value) {
    if (value == FMask) return;
    FMask = value;
    UpdateCaption();
}

void TVersionLabel::UpdateCaption() {
    const std::string file = FFileName.toStdString();
    // An empty std::function tests false, so handing SetVersionReader an empty one restores the
    // default source.
    const std::string version = Reader() ? Reader()(file) : GetProgramVersionString();
    std::string major, minor, release, build;
    SplitVersionString(version.empty() ? "x.x.x.x" : version, major, minor, release, build);
    setText(FMask.arg(QString::fromStdString(major), QString::fromStdString(minor), QString::fromStdString(release),
                      QString::fromStdString(build)));
}
