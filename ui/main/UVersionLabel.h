// A label showing the running program's version through a mask with four
// placeholders: major, minor, release and build.
#pragma once

#include <QLabel>

#include <functional>
#include <string>

class TVersionLabel : public QLabel {
    Q_OBJECT
public:
    explicit TVersionLabel(QWidget* parent = nullptr);
    QString FileName() const { return FFileName; }
    QString Mask() const { return FMask; }
    // Any name different (ignoring case) from the current one makes the label
    // read the running program's version.
    void SetFileName(const QString& value);
    void SetMask(const QString& value);

    // Where the version text comes from (the program's file version by
    // default); tests hand in other texts.
    using TVersionReader = std::function<std::string(const std::string& fileName)>;
    static void SetVersionReader(TVersionReader reader);

private:
    void UpdateCaption();
    QString FFileName;
    QString FMask;
};
