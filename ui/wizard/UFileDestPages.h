// The file destination page (a file name with its default extension and
// filter, and an encoding) and the destination folder page (a folder and an
// encoding) that session kinds writing files register. This system's own
// convert types never create them.
#pragma once

#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UPartUIPackage.h"
#include "ui/framework/UDataConvertController.h"

#include <string>

class QComboBox;
class QLineEdit;
class TDestFileOptions;
class TDestFolderOptions;

class TDestFileUIPackage : public TPartUIPackage {
    SL2_CLASS(TDestFileUIPackage)
    void Bind(QWidget* form) override;
    QLineEdit* edtDataFile = nullptr;  // optional
    QComboBox* cbbEncoding = nullptr;
};

class TDestFileView : public TDataConvertView {
    SL2_CLASS(TDestFileView)
    explicit TDestFileView(TDestFileUIPackage* package);
    // With a file edit: a name is given, and a file that does not exist yet
    // can be created.
    bool Validate() override;
    // The default extension and filter of a file type (any case).
    void SetFileType(const std::string& fileType);
    // The file edit becomes the current file's folder (else the Documents
    // folder) + the cleaned name + "." + the default extension.
    void SuggestFileName(const std::string& name);
    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    std::string GetEncoding() const;
    void SelectEncoding(const std::string& encoding);
    const std::string& DefaultExt() const { return FDefaultExt; }
    const std::string& Filter() const { return FFilter; }

private:
    TDestFileUIPackage* P;
    std::string FDefaultExt = "txt";
    std::string FFilter = "Text file (*.txt)|*.txt";
};

class TDestFileController : public TDataConvertController {
    SL2_CLASS(TDestFileController)
    void SetModel(TDataConvertModel* model) override;
    void InitUI() override;
    void LoadFromModel() override;
    void SaveToModel() override;
    TDestFileView* FileView() const { return static_cast<TDestFileView*>(GetView()); }
    TDestFileOptions* Options = nullptr;
};

class TDestFolderUIPackage : public TPartUIPackage {
    SL2_CLASS(TDestFolderUIPackage)
    void Bind(QWidget* form) override;
    QLineEdit* edtDataFolder = nullptr;
    QComboBox* cbbEncoding = nullptr;
};

class TDestFolderView : public TDataConvertView {
    SL2_CLASS(TDestFolderView)
    // The folder starts at the Documents folder + "export_tables" (made when missing).
    explicit TDestFolderView(TDestFolderUIPackage* package);
    std::string GetFolder() const;
    void SetFolder(const std::string& folder);
    std::string GetEncoding() const;
    void SelectEncoding(const std::string& encoding);

private:
    TDestFolderUIPackage* P;
};

class TDestFolderController : public TDataConvertController {
    SL2_CLASS(TDestFolderController)
    void SetModel(TDataConvertModel* model) override;
    void InitUI() override;
    void LoadFromModel() override;
    void SaveToModel() override;
    TDestFolderView* FolderView() const { return static_cast<TDestFolderView*>(GetView()); }
    TDestFolderOptions* Options = nullptr;
};

// The folder under the Documents folder that folder destinations start in.
std::string DefaultExportFolder();
