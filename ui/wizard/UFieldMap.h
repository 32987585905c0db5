// The field map of the target step: one grid row per source column with a
// tick ("Include"), the column's name, the table field, a date or number
// format and a NULLIF text; the base view and controller, and the table
// destination's own (field list, automatic mapping, update-key check).
#pragma once

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UPartUIPackage.h"

#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;
class TDestOptions;
class TSourceOptions;
class TTableDestOptions;
class TChoiceDelegate;

class TFieldMapUIPackage : public TPartUIPackage {
    SL2_CLASS(TFieldMapUIPackage)
    void Bind(QWidget* form) override;
    // Null on a form without the box; code that uses it has to test for that.
    QCheckBox* cbMapColumns = nullptr;
    QTableWidget* grdFields = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
};

// The values are the grid's column indexes, and the header labels set in the view's constructor
// follow the same order, so a new column must be added in both places.
enum TFieldMapColumn { clmInclude = 0, clmFileData = 1, clmFieldName = 2, clmDataFormat = 3, clmNullIf = 4 };

// Holds the grid handling shared by destinations and leaves to subclasses how a row's field is
// read and written. It keeps no copy of the mapping; getters read the cells at the time of the
// call.
class TFieldMapView : public TDataConvertView {
    SL2_CLASS(TFieldMapView)
    explicit TFieldMapView(TFieldMapUIPackage* package);
    ~TFieldMapView() override;
    bool Validate() override;
    // Called after a list with at least one format has been stored, for a subclass that must react
    // to it.
    virtual void AfterDateFormatsSet() {}
    virtual std::string GetRowDestField(int row) const = 0;
    virtual void PutRowDestField(int row, const std::string& name) = 0;
    // A view without flags reports false and ignores a set, so the controller can save and load
    // the flag without asking which view it has.
    virtual bool GetRowFlag(int row) const { return false; }
    virtual void SetRowFlag(int row, bool flag) {}

    int GetRowCount() const;
    void SetRowCount(int n);
    // Is -1 when no cell is current.
    int GetSelectedRow() const;
    bool IsRowChecked(int row) const;
    void SetRowChecked(int row, bool checked);
    std::string GetRowSourceColumn(int row) const;
    void SetRowSourceColumn(int row, const std::string& text);
    std::string GetRowDateFormat(int row) const;
    void SetRowDateFormat(int row, const std::string& text);
    std::string GetRowValue(int row) const;
    void SetRowValue(int row, const std::string& text);
    void SetRowDestField(int row, const std::string& name);
    void ClearRow(int row);
    bool IsMapEnabled() const;
    void SetMapEnabled(bool enabled);
    void SetDateFormatChoices(const std::vector<std::string>& list);
    std::vector<int> TickedRows() const;
    void SelectRow(int row);
    QTableWidget* Grid() const { return FGrid; }

    // Set by the controller: a user edit of a cell (row, column).
    std::function<void(int row, int column)> OnCellEdited;

protected:
    std::string CellText(int row, int col) const;
    void SetCellText(int row, int col, const std::string& text);
    // Read again after construction by the button handlers and the checks of the map box, so the
    // package must outlive the view's use.
    TFieldMapUIPackage* P;
    QTableWidget* FGrid;
    TChoiceDelegate* FFieldDelegate;
    TChoiceDelegate* FFormatDelegate;

private:
    void SetAllChecked(bool checked, QObject* sender);
    void CellChanged(QObject* sender);
};

// Moves the mapping between view and options. SaveToModel and LoadFromModel use both option
// objects without testing them, so both setters must have run before.
class TFieldMapController : public TDataConvertController {
    SL2_CLASS(TFieldMapController)
    void SaveToModel() override;
    void LoadFromModel() override;
    virtual std::string DetectDateFormat(const std::string& fieldName, int row);
    // The hooks from here on do nothing by default; a subclass fills in the rows and choices of
    // its kind of destination, and LoadFromModel calls FillRows before FillFieldChoices.
    virtual void FillRows() {}
    virtual void FillFieldChoices() {}
    virtual void SetDestOptions(TDestOptions* options);
    // Only stores the pointer. The rows follow when SourceChanged or LoadFromModel is called.
    virtual void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
    virtual void SourceChanged() {}
    virtual void DestChanged() {}
    void FillRowDateFormat(const std::string& fieldName, int row);
    void LoadDateFormatChoices();
    static std::string MakeFieldName(const std::string& columnName);
    // The cast is unchecked, so a subclass must set a view derived from TFieldMapView; before that
    // the result is null.
    TFieldMapView* FieldMapView() const { return static_cast<TFieldMapView*>(GetView()); }

    TSourceOptions* SourceOptions = nullptr;
    TDestOptions* DestOptions = nullptr;
};

// Stands in where there is no field map: saving and loading leave the options alone and need
// neither a view nor option pointers.
class TNullFieldMapController : public TFieldMapController {
    SL2_CLASS(TNullFieldMapController)
    void SaveToModel() override {}
    void LoadFromModel() override {}
};

class TTableFieldMapView : public TFieldMapView {
    SL2_CLASS(TTableFieldMapView)
    using TFieldMapView::TFieldMapView;
    std::string GetRowDestField(int row) const override;
    // A name not among the choices leaves the cell without a field.
    void PutRowDestField(int row, const std::string& name) override;
    void SetDestFieldChoices(const std::vector<std::string>& names);
    const QStringList& Choices() const;

private:
    // Filled together with the drop-down list; the value keeps the table's spelling, which is what
    // reaches the cell.
    std::unordered_map<std::string, std::string> FChoiceByKey; // lower-case name -> name
};

class TTableFieldMapController : public TFieldMapController {
    SL2_CLASS(TTableFieldMapController)
    void InitUI() override;
    void SetDestOptions(TDestOptions* options) override;
    bool Validate() override;
    void FillRows() override;
    void FillFieldChoices() override;
    void SourceChanged() override;
    void DestChanged() override;
    // Overwrites fields, formats and NULLIF texts of all rows; call AutoMapIfComplete unless a
    // table destination and its choices are known to be set.
    void AutoMap();
    void AutoMapIfComplete();
    TTableFieldMapView* TableView() const { return static_cast<TTableFieldMapView*>(GetView()); }
    // The same object as DestOptions under its table type, set along with it in SetDestOptions so
    // that the two do not diverge.
    TTableDestOptions* TableDest = nullptr;

private:
    void CellEdited(int row, int column);
    int TableColumnCount() const;
};
