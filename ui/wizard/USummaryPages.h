// The summary step's pages: which rows to convert, the errors to allow and
// the log file, and the preview of the first sample rows under the mapped
// field names.
#pragma once

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UPartUIPackage.h"

#include <string>

class TConvertSession;
struct TRunOutput;

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TConvertTypeOptions;
class TDestOptions;
class TSourceOptions;

class TConvertRowsSelectUIPackage : public TPartUIPackage {
    SL2_CLASS(TConvertRowsSelectUIPackage)
    void Bind(QWidget* form) override;
    QComboBox* cbbConvertRows = nullptr;
    QSpinBox* edtConvertRows = nullptr;
    QSpinBox* edtSkipRows = nullptr;
    QLabel* lblSkipRows = nullptr;
};

class TConvertRowsSelectView : public TDataConvertView {
    SL2_CLASS(TConvertRowsSelectView)
    explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage* package);
    void Reset();
    void TypeChanged(QObject* sender);
    TConvertRowsSelectUIPackage* P;
};

class TConvertRowsSelectController : public TDataConvertController {
    SL2_CLASS(TConvertRowsSelectController)
    void SetModel(TDataConvertModel* model) override;
    void InitUI() override;
    void SaveToModel() override;
    void LoadFromModel() override;
    TConvertRowsSelectOptions* Options = nullptr;
};

class TConvertMiscUIPackage : public TPartUIPackage {
    SL2_CLASS(TConvertMiscUIPackage)
    void Bind(QWidget* form) override;
    QSpinBox* edtErrorsToAllow = nullptr;
    QLineEdit* edtLogFile = nullptr;
};

class TConvertMiscController : public TDataConvertController {
    SL2_CLASS(TConvertMiscController)
    void SetModel(TDataConvertModel* model) override;
    void InitUI() override;
    void SaveToModel() override;
    void LoadFromModel() override;
    // Whether the file can be written, tested without truncating it: the
    // test appends nothing and removes a file it had to create. A file the
    // run reads (CheckRunLog) is said at once and left in the field.
    // `logOnly` as in CheckRunLog.
    bool CheckLogFile(bool logOnly = true);
    // False, once the page has said why, while a run of the session with the
    // Log File now on the page would write a file it reads or writes
    // otherwise (TConvertSession::RefuseOutputs): the run must not start.
    // A refusal the Log File can end puts the focus on it; any other names
    // the setting and the step where the file is named. `logOnly`: only a
    // refusal that the Log File can end is said (the user is choosing it).
    bool CheckRunLog(bool logOnly = false);
    static std::string DefaultLogFile();
    TConvertMiscOptions* Options = nullptr;
    TConvertSession* Session = nullptr; // the session run from this page; not owned
    QSpinBox* ErrorsEdit = nullptr;
    QLineEdit* LogFileEdit = nullptr;

private:
    bool FLoading = false;
};

class TGridPreviewUIPackage : public TPartUIPackage {
    SL2_CLASS(TGridPreviewUIPackage)
    void Bind(QWidget* form) override;
    QTableWidget* grdPreview = nullptr;
};

class TPreviewController : public TDataConvertController {
    SL2_CLASS(TPreviewController)
    virtual void SetSourceOptions(TSourceOptions* o) { SourceOptions = o; }
    virtual void SetDestOptions(TDestOptions* o) { DestOptions = o; }
    virtual void SelectColumn(int column) = 0;
    virtual void SourceChanged() = 0;
    virtual void FieldMapChanged() = 0;
    TSourceOptions* SourceOptions = nullptr;
    TDestOptions* DestOptions = nullptr;
};

class TNullPreviewController : public TPreviewController {
    SL2_CLASS(TNullPreviewController)
    void SelectColumn(int) override {}
    void SourceChanged() override {}
    void FieldMapChanged() override {}
};

class TGridPreviewController : public TPreviewController {
    SL2_CLASS(TGridPreviewController)
    void InitUI() override;
    void LoadFromModel() override;
    void SelectColumn(int column) override;
    void SourceChanged() override;
    void FieldMapChanged() override;
    void FillSampleRows();
    void ShowHeader();
    void HideUnselected();
    QTableWidget* Grid = nullptr;
};

// Where the user changes the file that `output` names, when it is not the
// Log File of the summary page: the session file's key for the SQL file
// (`sessionFile`), else the step of the wizard of the session kind `type`
// whose setting names it. One sentence.
std::string WhereToChange(const TRunOutput& output, const std::string& sessionFile, const TConvertTypeOptions& type);

// Test of a log file: makes and changes nothing, and follows no link at its name.
// Empty when it can be written, else the reason.
std::string TryAppendFile(const std::string& fileName);
