/*
 * Builds worksheets with their drawing document and list factories, writes sheet names as formulas
 * need them, and manages the workbook's list of sheets. The list hands the shared style sheet,
 * string table, picture manager and class factory to each sheet as it is created. The picture
 * source and factory must therefore be set before Add; sheets made earlier do not pick them up.
 */
#include "sheet/model/Xc12DataWorksheet5.h"

#include "core/UStringUtil.h"

#include <stdexcept>

#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {
// R1C1-style texts such as R, C, R2C3, RC4 read as references too.
bool LooksLikeR1C1(const std::string& u) {
    // Succeeds only if an optional R part and an optional C part use up the whole text: R2C3 ends
    // at 4 of 4 characters, while RATE stops after the R. Empty text fails on i > 0.
    size_t i = 0;
    auto digits = [&] {
        while (i < u.size() && u[i] >= '0' && u[i] <= '9') ++i;
    };
    if (i < u.size() && u[i] == 'R') {
        ++i;
        digits();
    }
    if (i < u.size() && u[i] == 'C') {
        ++i;
        digits();
    }
    return i == u.size() && i > 0;
}
} // namespace

void TXc12CfRule::SerFormulas(int32_t index, const std::string& text) {
    if (index < 0 || index > 2) throw std::runtime_error("Index out of range");
    Formulas[index] = text;
    // The compiled bytes belong to the previous text and would no longer match it.
    Compiled[index].clear();
}

namespace {
// The factory's drawing document (kind 12) when it makes one, else the registered one.
std::unique_ptr<TXc12DrawingDocIntf> MakeDrawingDoc(TXLSClassFactory* factory, TXc12GraphicManagerIntf* graphics,
                                                    void* owner) {
    if (factory) {
        std::unique_ptr<TXLSClassObject> made = factory->CreateAClass(xckDrawingDoc, owner);
        if (auto* doc = dynamic_cast<TXc12DrawingDocIntf*>(made.get())) {
            // Ownership moves to the interface pointer only after the cast succeeded; otherwise
            // made destroys the object and the registered document is used.
            made.release();
            return std::unique_ptr<TXc12DrawingDocIntf>(doc);
        }
    }
    return CreateXc12DrawingDoc(graphics);
}
} // namespace

// Drawing is built before Name, FIndex and FCells, which are declared after it, so a factory may
// keep the owner pointer but must not read those members yet.
TXc12DataWorksheet::TXc12DataWorksheet(TXc12DataStyleSheet* styleSheet, TXc12DataSST* sst, int32_t index,
                                       TXc12GraphicManagerIntf* graphics, TXLSClassFactory* factory)
    : Comments(styleSheet), Drawing(MakeDrawingDoc(factory, graphics, this)), FIndex(index), FCells(styleSheet, sst) {
    // A new sheet starts with one default view.
    SheetViews.Add();
    Hyperlinks.Factory = factory;
    MergedCells.Factory = factory;
    DataValidations.Factory = factory;
    ConditionalFormatting.Factory = factory;
    AutoFilter.FilterColumns.Factory = factory;
}

std::string TXc12DataWorksheet::QuotedName() const {
    bool plain = !Name.empty();
    for (char c : Name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) plain = false;
    if (plain) {
        int32_t c, r;
        std::string u = UpperCase(Name);
        // Such names would read as a number, reference or constant, so 2024, R2C3 and True all get
        // quotes. Name[0] is valid because plain is false for an empty name.
        if ((Name[0] >= '0' && Name[0] <= '9') || ParseCellRefIgnoreAbs(u, c, r) || LooksLikeR1C1(u) ||
            u == "TRUE" || u == "FALSE")
            plain = false;
    }
    if (plain) return Name;
    std::string q = "'";
    for (char c : Name) {
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'";
}

TXc12DataWorksheet* TXc12DataWorksheets::Add(int32_t sheetId) {
    auto ws = std::make_unique<TXc12DataWorksheet>(FStyleSheet, FSST, Count(), FGraphics ? FGraphics() : nullptr, FFactory);
    // Count() is still the number before insertion, so the third sheet gets index 2 and, without a
    // given id, sheet id 3. An id of 0 is kept as given.
    ws->SheetId = sheetId < 0 ? Count() + 1 : sheetId;
    FItems.push_back(std::move(ws));
    return FItems.back().get();
}

int32_t TXc12DataWorksheets::Find(const std::string& name) const {
    std::string u = UpperCase(name);
    for (int32_t i = 0; i < Count(); ++i)
        if (UpperCase(FItems[static_cast<size_t>(i)]->Name) == u) return i;
    return -1;
}

TXc12DataWorksheet* TXc12DataWorksheets::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

void TXc12DataWorksheets::Clear() {
    // Sheets go first because their columns and conditional format rules hold unowned pointers to
    // styles.
    FItems.clear();
    FSST->Clear();
    FStyleSheet->Reset();
}
