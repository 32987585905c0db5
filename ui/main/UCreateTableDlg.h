// "Create Table": schema, table name, a grid of columns (name, type, default,
// not null, primary key, auto increment) and a grid of indexes, with a view of
// the generated SQL. The dialect's table creator validates names, offers the
// types, builds the statements and runs them. In view-only mode it shows an
// existing table's structure and OK just closes.
#pragma once

#include "db/UCreateTableCommand.h"
#include "db/UNamedValues.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QAction;
class TTableInfo;
class TSqlMessageForm;
class QStackedLayout;

class TCreateTableDlg : public QDialog, public TCreateTableDialog {
    Q_OBJECT
public:
    explicit TCreateTableDlg(QWidget* parent = nullptr);
    ~TCreateTableDlg() override;

    // The dialog as the database layer uses it.
    void SetTableCreator(TTableCreator* creator) override;
    void SetDictionary(TDBDictionary* dictionary) override;
    void SelectSchema(const std::string& schema) override;
    void SetTableName(const std::string& name) override;
    std::string GetTableName() const override;
    void SetColumnList(const TNamedValues* columns) override { FColumnList = columns; }
    void LoadColumnList() override;
    void LoadTableInfo(const TTableInfo& info) override;
    bool ShowModalForCreate() override;

    void SetViewOnly();
    bool ViewOnly() const { return FViewOnly; }
    bool Created() const { return FCreated; }

    // The commands.
    void OKClick();
    void CancelClick();
    void ViewSql();
    void ViewForm();
    void InsertRow(QTableWidget* grid);
    void DeleteRow(QTableWidget* grid);
    void FieldTypeModeChanged();
    bool ValidateInput();
    void FillTableInfo(TTableInfo& info) const;
    bool CreateTable();

    QComboBox* cbbSchema;
    QLabel* lblSchema;
    QLineEdit* edtTableName;
    QComboBox* cbbFieldType;
    QTabWidget* pgcMain;
    QTableWidget* grdColumns;
    QTableWidget* grdIndexes;
    QToolButton* btnInsertColumn;
    QToolButton* btnDeleteColumn;
    QToolButton* btnInsertIndex;
    QToolButton* btnDeleteIndex;
    QToolButton* btnView;
    QAction* actViewSql;
    QAction* actViewForm;
    QWidget* pnlDesign;
    QWidget* pnlSql;
    QPlainTextEdit* memSql;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    TSqlMessageForm* ResultForm() const { return FResultForm.get(); }

    // Column numbers of the columns grid.
    enum { colName, colType, colDefault, colNotNull, colPrimaryKey, colAutoInc };

private:
    void LoadColumns(const std::vector<std::string>& names, const TNamedValues& types, const TTableInfo* info);
    void AddColumnRow(const QString& name, const QString& type, const QString& def, bool notNull, bool pk, bool autoInc);
    void NotNullChanged(int row);
    void Fail(const QString& message, QTableWidget* grid, int row, int column);

    std::unique_ptr<TSqlMessageForm> FResultForm;
    QStackedLayout* FStack;
    TTableCreator* FCreator = nullptr;
    const TNamedValues* FColumnList = nullptr;
    TNamedValues FProposedTypes;
    bool FCreated = false;
    bool FViewOnly = false;
    bool FLoading = false;
};

// Installs the dialog as the database layer's create-table dialog.
void RegisterCreateTableDialog();
