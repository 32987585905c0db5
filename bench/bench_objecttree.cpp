// The database object tree filling a schema of 20,000 tables (and 2,000
// views) from a dictionary that answers at once: what the tree adds beyond
// the catalog query.
#include "app/UStartup.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniConnection.h"
#include "ui/main/UDBObjectView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include <cstdlib>

namespace {

// Times TDBObjectView refreshing a tree from name lists held in memory. TListFactory hands the
// view a TListDictionary, which returns the same two lists whichever schema is asked for.
// BM_ObjectTreeFill fills the lists and binds the view before the timed loop, so an iteration
// covers one Refresh and the Qt events then pending.
class TListDictionary : public TDBDictionary {
public:
    std::vector<std::string> Tables, Views;
    std::string GetConnectionText() override { return "bench"; }
    std::vector<std::string> GetSchemas() override { return {"BENCH"}; }
    std::string GetCurrentSchema() override { return "BENCH"; }
    std::vector<std::string> GetTables(const std::string&) override { return Tables; }
    std::vector<std::string> GetViews(const std::string&) override { return Views; }
};

class TListFactory : public TDBObjectFactory {
public:
    // The member Dictionary is constructed after the base but before this body runs, so it can
    // take the base's connection here.
    TListFactory() : TDBObjectFactory("DB2") { Dictionary.SetConnection(GetConnection()); }
    TDBDictionary* GetDictionary() const override { return const_cast<TListDictionary*>(&Dictionary); }
    TListDictionary Dictionary;
};

void BM_ObjectTreeFill(benchmark::State& state) {
    TListFactory factory;
    for (int i = 0; i < state.range(0); ++i) factory.Dictionary.Tables.push_back("TABLE_" + std::to_string(i));
    for (int i = 0; i < state.range(0) / 10; ++i) factory.Dictionary.Views.push_back("VIEW_" + std::to_string(i));
    QWidget panel;
    auto* tree = new QTreeWidget(&panel);
    auto* label = new QLabel(&panel);
    auto* schemas = new QComboBox(&panel);
    auto* menu = new QMenu(&panel);
    TDBObjectView view(tree, label, schemas, menu, nullptr);
    panel.show();
    // The view keeps working with the factory in the loop, so the factory is declared first and
    // destroyed last.
    view.Bind(&factory);
    for (auto _ : state) {
        view.Refresh();
        QApplication::processEvents();
        benchmark::DoNotOptimize(tree->topLevelItem(0)->child(0)->childCount());
    }
    // Counts tables only: with 20,000 tables, the 2,000 views add time but no items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectTreeFill)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
