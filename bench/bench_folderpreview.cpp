// The N-to-1 wizard's folder step over a folder of 10,000 files: Preview
// (scan, count, first file) and the first workbook loaded into the first-file
// page, as the user meets them. Target: the count shows in under a second.
#include "app/UStartup.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "ui/framework/UFindComponent.h"
#include "ui/main/UGuiRun.h"
#include "ui/wizard/UOpenFolderDlg.h"
#include "ui/wizard/USetControllers.h"
#include "ui/wizard/UWizardForms.h"
#include "ui/wizard/UWizardObjects.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void BM_FolderPreview(benchmark::State& state) {
    const std::string dir = fs::temp_directory_path().string() + "/sl2-bench-folder";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The first file is a real workbook; the others only need names.
    fs::copy_file(std::string(SL2_SOURCE_DIR) + "/tests/ui/data/nto1/a.xlsx", dir + "/f00000.xlsx");
    for (int i = 1; i < state.range(0); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%05d.xlsx", i);
        std::ofstream(dir + name) << "x";
    }
    TSheetlaneSessionObjectFactory factory;
    SetCurrentSessionObjectFactory(&factory);
    {
        TNItemSourceSetOptions options(factory, "Excel", "SetTypeNTo1");
        auto holder = CheckedCast<TDialogHolder>(factory.NewDialog("ExcelSet", "SourceSet"), "TObject");
        std::unique_ptr<TWizardDlg> folderDlg = std::move(holder->Dialog);
        TOpenExcelDlg firstDlg;
        TNItemSourceSetUIPackage package("Excel", "SetTypeNTo1");
        package.ChoicePackage->Bind(folderDlg.get());
        package.ItemSourcePackage->Bind(&firstDlg);
        TNItemSourceSetController controller("Excel", "SetTypeNTo1");
        controller.SetModel(&options);
        controller.SetUIPackage(&package);
        FindControl<QLineEdit>(folderDlg.get(), "edtDataFolder")->setText(QString::fromStdString(dir));
        FindControl<QComboBox>(folderDlg.get(), "cbbFilter")->setEditText("*.xlsx");
        auto* preview = FindControl<QPushButton>(folderDlg.get(), "btnPreview");
        for (auto _ : state) {
            preview->click();
            benchmark::DoNotOptimize(FindControl<QLabel>(folderDlg.get(), "lblFileCount")->text());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    SetCurrentSessionObjectFactory(nullptr);
    fs::remove_all(dir);
}
BENCHMARK(BM_FolderPreview)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
