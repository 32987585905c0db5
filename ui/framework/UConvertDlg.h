// The base of the convert step forms: hooks around the run and the events the
// wizard sets for Stop, Save Session, closing and viewing the result.
#pragma once

#include "ui/framework/UWizardDlg.h"

#include <QObject>

#include <functional>

class TConvertDlg : public TWizardDlg {
    Q_OBJECT
public:
    using TSenderEvent = std::function<void(QObject* sender)>;
    using TCanCloseEvent = std::function<void(QObject* sender, bool& mayClose)>;

    explicit TConvertDlg(QWidget* parent = nullptr);

    virtual void BeforeConvert() {}
    virtual void AfterConvert() {}

    TSenderEvent OnStop;
    TSenderEvent OnSaveSession;
    TCanCloseEvent OnCanClose;
    TSenderEvent OnView;
};
