#include "sheet/model/Xc12DataComments5.h"

#include <charconv>
#include <string_view>

#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {
bool SameIgnoreAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}
// Shape numbers grow for the life of the process, across workbooks.
int32_t ShapeCounter = 0;
} // namespace

bool TXc12Author::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12Author*>(other);
    return o && SameIgnoreAsciiCase(FName, o->FName);
}

TXc12Author* TXc12Authors::AddAuthor(const std::string& name) {
    TXc12Author* a = Add();
    a->SetName(name);
    return a;
}

TXc12Author* TXc12Authors::Find(const std::string& name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameIgnoreAsciiCase(GetItems(i)->GetName(), name)) return GetItems(i);
    return nullptr;
}

TXc12Comment::~TXc12Comment() {
    if (FOwner && FOwner->StyleSheet() && !Runs.empty()) FOwner->StyleSheet()->GetXFEditor()->ReleaseFontRuns(Runs);
}

TXc12Comment* TXc12Comment::SetCol(int32_t col) {
    int32_t old = FCol;
    FCol = col;
    if (FAnchorCol < 0) FAnchorCol = col;
    if (FOwner) FOwner->Moved(this, old, FRow);
    return this;
}

TXc12Comment* TXc12Comment::SetRow(int32_t row) {
    int32_t old = FRow;
    FRow = row;
    if (FAnchorRow < 0) FAnchorRow = row;
    if (FOwner) FOwner->Moved(this, FCol, old);
    return this;
}

TXc12FontRun* TXc12Comment::AddRun() {
    Runs.emplace_back();
    return &Runs.back();
}

void TXc12Comment::ClearRuns() {
    Runs.clear();
    PhoneticRuns.clear();
}

void TXc12Comment::MakeDefaultShape() {
    ++ShapeCounter;
    FDefaultShapeNo = ShapeCounter;
    FShape.clear();
    FShape.shrink_to_fit();
}

std::string TXc12Comment::GetShape() const {
    if (FDefaultShapeNo == 0) return FShape;
    static constexpr std::string_view head = "<v:shape id=\"vodka_";
    static constexpr std::string_view tail =
        "\" type=\"#_x0000_t202\" style=\"position:absolute;width:120pt;height:59.25pt;visibility:hidden\" "
        "fillcolor=\"#ffffe1\" o:insetmode=\"auto\"> <v:fill color2=\"#ffffe1\"/> "
        "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/> <v:path o:connecttype=\"none\"/> "
        "<v:textbox style=\"mso-direction-alt:auto\"> <div style=\"text-align:left\"></div> </v:textbox> "
        "<x:ClientData ObjectType=\"Note\"> <x:MoveWithCells/> <x:SizeWithCells/> "
        "<x:AutoFill>False</x:AutoFill> <x:Row>1</x:Row> <x:Column>1</x:Column> </x:ClientData> </v:shape>";
    char number[16];
    char* end = std::to_chars(number, number + sizeof number, FDefaultShapeNo).ptr;
    std::string out;
    out.reserve(head.size() + size_t(end - number) + tail.size());
    out.append(head).append(number, end).append(tail);
    return out;
}

TXc12Comments::~TXc12Comments() {
    FByCell.clear();
    FItems.clear(); // notes release their fonts before the authors go
}

TXc12Comment* TXc12Comments::Add(int32_t col, int32_t row) {
    FItems.push_back(std::make_unique<TXc12Comment>(this));
    TXc12Comment* c = FItems.back().get();
    c->FCol = c->FAnchorCol = col;
    c->FRow = c->FAnchorRow = row;
    FByCell.emplace(std::make_pair(col, row), c);
    return c;
}

TXc12Comment* TXc12Comments::Add() {
    FItems.push_back(std::make_unique<TXc12Comment>(this));
    TXc12Comment* c = FItems.back().get();
    FByCell.emplace(std::make_pair(c->FCol, c->FRow), c);
    return c;
}

void TXc12Comments::Moved(TXc12Comment* c, int32_t oldCol, int32_t oldRow) {
    auto range = FByCell.equal_range({oldCol, oldRow});
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == c) {
            FByCell.erase(it);
            break;
        }
    FByCell.emplace(std::make_pair(c->FCol, c->FRow), c);
}

TXc12Comment* TXc12Comments::Find(int32_t col, int32_t row) const {
    auto it = FByCell.find({col, row}); // the note placed there first
    return it == FByCell.end() ? nullptr : it->second;
}

TXc12Comment* TXc12Comments::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

void TXc12Comments::Delete(int32_t index) {
    TXc12Comment* c = GetItems(index);
    auto range = FByCell.equal_range({c->FCol, c->FRow});
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == c) {
            FByCell.erase(it);
            break;
        }
    FItems.erase(FItems.begin() + index);
}

void TXc12Comments::Clear() {
    FByCell.clear();
    FItems.clear();
    FAuthors.Clear();
}
