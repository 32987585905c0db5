// The folder page of a folder-to-table session: the data folder, the file
// mask, subfolders, the optional move of converted files and the file-name
// column, with a preview of how many files the folder holds.
#pragma once

#include "engine/UFolderScanner.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UPartUIPackage.h"

#include <QString>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TFolderChoiceOptions;

class TFolderChoiceUIPackage : public TPartUIPackage {
    SL2_CLASS(TFolderChoiceUIPackage)
    // Every control is required but "lblFirstFile".
    void Bind(QWidget* form) override;
    QLineEdit* edtDataFolder = nullptr;
    QComboBox* cbbFilter = nullptr; // editable: a typed mask is a change
    QCheckBox* chkRecursive = nullptr;
    QLabel* lblFileCount = nullptr;
    QPushButton* btnPreview = nullptr;
    QWidget* hintPreview = nullptr; // the balloon hint's anchor and record
    QCheckBox* chkMoveFiles = nullptr;
    QLineEdit* edtMoveToFolder = nullptr;
    QLabel* lblMoveToFolder = nullptr;
    QLabel* lblFirstFile = nullptr;
    QCheckBox* chkFileNameAsColumn = nullptr;
    QCheckBox* chkWithoutExt = nullptr;
};

// The balloon hint of the folder page: a small named widget whose text shows
// as a tool tip at the preview button for a while. The text shown last stays
// readable as the widget's "hintText" property until the hint is hidden.
void ShowBalloonHint(QWidget* hint, QWidget* at, const QString& text, int milliseconds);
void HideBalloonHint(QWidget* hint);
QString BalloonHintText(const QWidget* hint);

class TFolderChoiceView : public TDataConvertView {
    SL2_CLASS(TFolderChoiceView)
    explicit TFolderChoiceView(TFolderChoiceUIPackage* package);

    // A folder, mask or subfolder change: the count is stale until Preview.
    void Changed();
    // Scans the page's folder and shows the count and the first file.
    void Preview();
    // The move option or the folder to move to changed: a count shown is
    // counted again at once, as the run will take the files.
    void MoveChanged();
    bool Validate() override;

    std::string GetDataFolder() const;
    // A blank folder is refused with "Please select a data folder.".
    void SetDataFolder(const std::string& folder);
    std::string GetFilter() const;
    void SetFilter(const std::string& filter);
    bool GetRecursive() const;
    void SetRecursive(bool on);
    bool GetFileNameAsColumn() const;
    void SetFileNameAsColumn(bool on);
    bool GetWithoutExt() const;
    void SetWithoutExt(bool on);
    bool GetMoveFiles() const;
    // Also enables or disables the move-to folder edit.
    void SetMoveFiles(bool on);
    std::string GetMoveToFolder() const;
    void SetMoveToFolder(const std::string& folder);
    void SetFileCountText(const std::string& text);
    void SetFirstFileText(const std::string& text);

    const TFolderScanner& Scanner() const { return FScanner; }

private:
    // Scans and shows the count and the first file; says nothing.
    void Count();

    TFolderChoiceUIPackage* P;
    TFolderScanner FScanner;
    bool FCounted = false; // the count shown is that of the folder, mask and subfolder choice shown
};

class TFolderChoiceController : public TDataConvertController {
    SL2_CLASS(TFolderChoiceController)
    // The part must be a TFolderChoiceOptions.
    void SetModel(TDataConvertModel* model) override;
    // The package must be a TFolderChoiceUIPackage.
    void InitUI() override;
    void SaveToModel() override;
    // With the page's events muted; the count and first file come from the part.
    void LoadFromModel() override;
    TFolderChoiceView* View() const { return static_cast<TFolderChoiceView*>(GetView()); }

private:
    TFolderChoiceOptions* FOptions = nullptr;
};
