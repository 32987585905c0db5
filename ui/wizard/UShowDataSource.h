// A source page that wraps a source type's own page and adds a grid of its
// sample rows ("grdData"), refreshed whenever the wrapped page changes.
// Session kinds that register it get it; this system's convert types do not.
#pragma once

#include "ui/framework/USourceUIPackage.h"
#include "ui/wizard/USetControllers.h"

#include <memory>
#include <string>

class QTableWidget;
class TSourceOptions;

// Fills a text grid from a source's column names and sample rows.
class TSourceDataGridMapper {
public:
    void SetGrid(QTableWidget* grid) { FGrid = grid; }
    void SetSourceOptions(TSourceOptions* options) { FOptions = options; }
    // Row 0 the column names, then one row per sample row with its number in
    // column 0; columns sized by the font's size times the text's length, at
    // most 200 pixels once a text is wider.
    void Refresh();
    QTableWidget* Grid() const { return FGrid; }

private:
    QTableWidget* FGrid = nullptr;
    TSourceOptions* FOptions = nullptr;
};

class TShowDataSourceUIPackage : public TSourceUIPackage {
    SL2_CLASS(TShowDataSourceUIPackage)
    explicit TShowDataSourceUIPackage(std::string sourceType);
    ~TShowDataSourceUIPackage() override;
    void Bind(QWidget* form) override;
    std::unique_ptr<TPartUIPackage> Wrapped;  // the source type's package
    QTableWidget* grdData = nullptr;          // optional
    std::string SourceType;
};

class TShowDataSourceController : public TSourceController {
    SL2_CLASS(TShowDataSourceController)
    explicit TShowDataSourceController(std::string sourceType);
    ~TShowDataSourceController() override;
    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SetSourceFile(const std::string& fileName) override;
    // The wrapped page changed: the grid shows its rows again, then the change goes on.
    void GridRefresh(QObject* sender);
    TSourceController* Wrapped() const { return FWrapped.get(); }
    TSourceDataGridMapper& Mapper() { return FMapper; }
    std::string SourceType;

private:
    std::unique_ptr<TSourceController> FWrapped;
    TSourceDataGridMapper FMapper;
};
