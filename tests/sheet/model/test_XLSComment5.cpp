// Comments of the access layer: a plain-text note replaces the note at its
// cell, carries the default author as a bold prefix in the note font, and
// both lists stay in step.
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/model/XLSComment5.h"
#include "sheet/model/Xc12DataComments5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

struct CommentFixture : ::testing::Test {
    TXc12DataStyleSheet Styles;
    TXc12Comments Notes{&Styles};
};

bool IsNoteFont(const TXc12Font* f, bool bold) {
    return f && f->GetName() == "Tahoma" && f->GetSize() == 8 &&
           ((f->GetStyle() & FontStyleBit(xfsBold)) != 0) == bold;
}

TEST_F(CommentFixture, PlainTextWithAndWithoutAuthor) {
    struct Case {
        std::string author, text, expected;
        int plainFrom; // first character of the plain run; -1: one run only
    };
    const Case cases[] = {
        {"Ann", "Check this", "Ann:\rCheck this", 4},
        {"Zoë", "x", "Zoë:\rx", 4}, // counted in characters, not bytes
        {"", "Just text", "Just text", -1},
    };
    int col = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        TXLSComments list(nullptr, &Styles, &Notes);
        list.DefaultAuthor = k.author;
        TXc12Comment* c = list.SetAsPlainText(col, 3, k.text)->GetComment();
        EXPECT_EQ(c->GetCol(), col);
        EXPECT_EQ(c->GetRow(), 3);
        EXPECT_EQ(c->Text, k.expected);
        EXPECT_TRUE(c->HasShape());
        ASSERT_NE(c->GetAuthor(), nullptr);
        EXPECT_EQ(c->GetAuthor()->GetName(), k.author);
        if (k.plainFrom < 0) {
            ASSERT_EQ(c->Runs.size(), 1u);
            EXPECT_EQ(c->Runs[0].FirstChar, 0);
            EXPECT_TRUE(IsNoteFont(c->Runs[0].Font, false));
        } else {
            ASSERT_EQ(c->Runs.size(), 2u);
            EXPECT_EQ(c->Runs[0].FirstChar, 0);
            EXPECT_TRUE(IsNoteFont(c->Runs[0].Font, true));
            EXPECT_EQ(c->Runs[1].FirstChar, k.plainFrom);
            EXPECT_TRUE(IsNoteFont(c->Runs[1].Font, false));
        }
        ++col;
    }
    EXPECT_EQ(Notes.Count(), 3);
    EXPECT_EQ(Notes.GetAuthors()->Count(), 3);
}

TEST_F(CommentFixture, SameCellIsReplacedAndFontUsesFollow) {
    TXLSComments list(nullptr, &Styles, &Notes);
    list.DefaultAuthor = "Ann";
    list.SetAsPlainText(2, 2, "first");
    list.SetAsPlainText(5, 1, "other");
    TXc12Font* bold = Styles.GetFonts()->AddNoteFont(true);
    TXc12Font* plain = Styles.GetFonts()->AddNoteFont(false);
    EXPECT_EQ(bold->UseCount, 2);
    EXPECT_EQ(plain->UseCount, 2);

    list.DefaultAuthor = "ANN"; // the same author, found whatever the case
    TXLSComment* again = list.SetAsPlainText(2, 2, "second");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Notes.Count(), 2);
    EXPECT_EQ(Notes.GetAuthors()->Count(), 1);
    EXPECT_EQ(list.IndexOf(2, 2), 1);
    EXPECT_EQ(list[1], again);
    EXPECT_EQ(Notes.Find(2, 2), again->GetComment());
    EXPECT_EQ(again->GetComment()->Text, "ANN:\rsecond");
    EXPECT_EQ(bold->UseCount, 2);
    EXPECT_EQ(plain->UseCount, 2);

    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(Notes.Count(), 1);
    EXPECT_EQ(Notes.Find(5, 1), nullptr);
    EXPECT_EQ(list.IndexOf(5, 1), -1);
    EXPECT_EQ(bold->UseCount, 1);
    EXPECT_THROW(list.Delete(1), std::exception);
}

// A note placed on its cell at once sits, anchors and is found as one added
// and then moved there; default shapes are numbered one by one.
TEST_F(CommentFixture, PlacedAtOnceAsIfMoved) {
    TXc12Comments moved{&Styles};
    auto indexOf = [](const TXc12Comments& list, const TXc12Comment* c) {
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.GetItems(i) == c) return i;
        return -1;
    };
    const std::pair<int32_t, int32_t> cells[] = {{0, 0}, {3, 7}, {3, 7}, {0, 5}, {0, 0}};
    for (auto [col, row] : cells) {
        SCOPED_TRACE(std::to_string(col) + "," + std::to_string(row));
        TXc12Comment* a = Notes.Add(col, row);
        TXc12Comment* b = moved.Add()->SetCol(col)->SetRow(row);
        EXPECT_EQ(a->GetCol(), b->GetCol());
        EXPECT_EQ(a->GetRow(), b->GetRow());
        EXPECT_EQ(a->AnchorCol(), b->AnchorCol());
        EXPECT_EQ(a->AnchorRow(), b->AnchorRow());
        EXPECT_EQ(indexOf(Notes, Notes.Find(col, row)), indexOf(moved, moved.Find(col, row)));
        EXPECT_NE(indexOf(Notes, Notes.Find(col, row)), -1);
    }
    TXc12Comment* a = Notes.GetItems(0);
    TXc12Comment* b = Notes.GetItems(1);
    a->MakeDefaultShape();
    b->MakeDefaultShape();
    const std::string sa = a->GetShape(), sb = b->GetShape();
    const std::string prefix = "<v:shape id=\"vodka_";
    ASSERT_EQ(sa.rfind(prefix, 0), 0u);
    ASSERT_EQ(sb.rfind(prefix, 0), 0u);
    const long first = std::stol(sa.substr(prefix.size()));
    EXPECT_EQ(std::stol(sb.substr(prefix.size())), first + 1);
    const std::string rest = "\" type=\"#_x0000_t202\"";
    EXPECT_EQ(sa.substr(prefix.size() + std::to_string(first).size(), rest.size()), rest);
    EXPECT_EQ(sa.size() - std::to_string(first).size(), sb.size() - std::to_string(first + 1).size());
    EXPECT_EQ(sb.substr(sb.size() - 10), "</v:shape>");
    // The whole default text, byte for byte, as files written from it carry it.
    EXPECT_EQ(sa, prefix + std::to_string(first) +
                      "\" type=\"#_x0000_t202\" style=\"position:absolute;width:120pt;height:59.25pt;visibility:hidden\" "
                      "fillcolor=\"#ffffe1\" o:insetmode=\"auto\"> <v:fill color2=\"#ffffe1\"/> "
                      "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/> <v:path o:connecttype=\"none\"/> "
                      "<v:textbox style=\"mso-direction-alt:auto\"> <div style=\"text-align:left\"></div> </v:textbox> "
                      "<x:ClientData ObjectType=\"Note\"> <x:MoveWithCells/> <x:SizeWithCells/> "
                      "<x:AutoFill>False</x:AutoFill> <x:Row>1</x:Row> <x:Column>1</x:Column> </x:ClientData> </v:shape>");
    EXPECT_EQ(a->GetShape(), sa); // read twice, the same number
    // A shape read from a file replaces the default one and the other way round.
    const TXc12Comment* none = Notes.GetItems(2);
    EXPECT_FALSE(none->HasShape());
    EXPECT_EQ(none->GetShape(), "");
    a->SetShape("<v:shape id=\"s9\"/>");
    EXPECT_TRUE(a->HasShape());
    EXPECT_EQ(a->GetShape(), "<v:shape id=\"s9\"/>");
    a->MakeDefaultShape();
    EXPECT_EQ(a->GetShape().rfind(prefix + std::to_string(first + 2) + "\"", 0), 0u);
    a->SetShape("");
    EXPECT_FALSE(a->HasShape());
}

TEST_F(CommentFixture, BuiltOverTheNotesAlreadyRead) {
    Notes.Add()->SetCol(1)->SetRow(1);
    Notes.Add()->SetCol(4)->SetRow(0);
    TXLSComments list(nullptr, &Styles, &Notes);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[1]->GetComment(), Notes.GetItems(1));
    EXPECT_EQ(list.IndexOf(4, 0), 1);
    TXLSComment* empty = list.Add();
    EXPECT_EQ(Notes.Count(), 3);
    EXPECT_TRUE(empty->GetComment()->Text.empty());
    EXPECT_TRUE(empty->GetComment()->Runs.empty());
}

// Notes found by cell through inserts, moves and deletes in any order: each
// step is checked against a plain list in placement order, where the note
// found at a cell is the one placed there first, and the list order is the
// order of adding whatever the index does.
TEST_F(CommentFixture, FoundByCellThroughAnyChanges) {
    struct Step {
        const char* name;
        int notes;     // notes added
        int cells;     // over this many distinct cells (fewer: shared cells)
        int moveEvery; // every n-th note moves on (0: none)
        int dropEvery; // every n-th step removes a note (0: none)
        int reserveAt = -1; // before this note, room for all of them is reserved
    };
    const Step steps[] = {
        {"one note", 1, 1, 0, 0},
        {"same cell", 5, 1, 0, 0},
        {"distinct, past growth", 3000, 100000, 0, 0},
        {"distinct, reserved first", 3000, 100000, 0, 0, 0},
        {"shared cells", 2000, 300, 0, 0},
        {"moved", 1500, 400, 3, 0},
        {"removed, past the sweep", 4000, 500, 0, 2},
        {"everything", 5000, 1000, 4, 3},
        {"everything, reserved midway", 5000, 1000, 4, 3, 2500},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        TXc12Comments notes{&Styles};
        struct Ref {
            TXc12Comment* note;
            int32_t col, row;
            uint64_t placed;
        };
        std::vector<Ref> ref; // in the order of adding
        uint64_t clock = 0;
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
        auto cell = [&](int32_t& col, int32_t& row) {
            const uint32_t k = next() % uint32_t(st.cells);
            col = int32_t(k % 7u) - 1; // a negative column too
            row = int32_t(k / 7u) * 3;
        };
        auto expected = [&](int32_t col, int32_t row) -> TXc12Comment* {
            const Ref* first = nullptr;
            for (const Ref& r : ref)
                if (r.col == col && r.row == row && (!first || r.placed < first->placed)) first = &r;
            return first ? first->note : nullptr;
        };
        for (int i = 0; i < st.notes; ++i) {
            if (i == st.reserveAt) notes.Reserve(notes.Count() + st.notes - i);
            int32_t col, row;
            cell(col, row);
            TXc12Comment* c = (i % 2) ? notes.Add(col, row) : notes.Add()->SetCol(col)->SetRow(row);
            ref.push_back({c, col, row, ++clock});
            if (st.moveEvery && i % st.moveEvery == 0) {
                Ref& r = ref[next() % ref.size()];
                cell(r.col, r.row);
                r.note->SetCol(r.col)->SetRow(r.row);
                r.placed = ++clock;
            }
            if (st.dropEvery && i % st.dropEvery == 0 && ref.size() > 1) {
                const size_t at = next() % ref.size();
                notes.Delete(int32_t(at));
                ref.erase(ref.begin() + std::ptrdiff_t(at));
            }
        }
        ASSERT_EQ(notes.Count(), int32_t(ref.size()));
        for (size_t i = 0; i < ref.size(); ++i) {
            ASSERT_EQ(notes.GetItems(int32_t(i)), ref[i].note) << i;
            EXPECT_EQ(notes.GetItems(int32_t(i))->GetCol(), ref[i].col);
            EXPECT_EQ(notes.GetItems(int32_t(i))->GetRow(), ref[i].row);
        }
        for (int32_t col = -2; col <= 7; ++col)
            for (int32_t row = 0; row <= 3 * (st.cells / 7 + 1); row += (row % 3 == 0) ? 1 : 2) {
                if (expected(col, row) != notes.Find(col, row)) {
                    ADD_FAILURE() << "cell " << col << "," << row;
                    return;
                }
            }
        notes.Clear();
        EXPECT_EQ(notes.Find(ref.empty() ? 0 : ref[0].col, ref.empty() ? 0 : ref[0].row), nullptr);
        EXPECT_EQ(notes.Count(), 0);
    }
}

// Cells a file may choose to crowd the index: neighbouring cells share
// neighbouring slots, yet no pattern makes a long run of taken slots (which
// every look-up there would walk), whether the room was reserved or grown.
TEST_F(CommentFixture, CrowdedCellPatternsKeepLookUpsShort) {
    struct Pattern {
        const char* name;
        int32_t (*col)(int32_t i);
        int32_t (*row)(int32_t i);
    };
    const Pattern patterns[] = {
        {"a column", [](int32_t) { return 0; }, [](int32_t i) { return i; }},
        {"a row", [](int32_t i) { return i; }, [](int32_t) { return 3; }},
        {"every eighth row", [](int32_t i) { return i % 256; }, [](int32_t i) { return (i / 256) * 8; }},
        {"a block", [](int32_t i) { return i % 256; }, [](int32_t i) { return i / 256; }},
        {"the diagonal", [](int32_t i) { return i; }, [](int32_t i) { return i; }},
        {"a stride of 2^16 in the cell key", [](int32_t i) { return i; }, [](int32_t i) { return i << 16; }},
    };
    constexpr int32_t kNotes = 65536;
    for (const Pattern& p : patterns)
        for (const bool reserved : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (reserved ? ", reserved" : ", grown"));
            TXc12Comments notes{&Styles};
            if (reserved) notes.Reserve(kNotes);
            for (int32_t i = 0; i < kNotes; ++i) notes.Add(p.col(i), p.row(i));
            EXPECT_LT(notes.IndexLongestRun(), 512u);
            for (int32_t i = 0; i < kNotes; i += 97)
                ASSERT_EQ(notes.Find(p.col(i), p.row(i)), notes.GetItems(i)) << i;
        }
}

// The note font found again after the font list changed under it.
TEST_F(CommentFixture, NoteFontFollowsTheFontList) {
    TXc12Fonts* fonts = Styles.GetFonts();
    TXc12Font* plain = fonts->AddNoteFont(false);
    TXc12Font* bold = fonts->AddNoteFont(true);
    ASSERT_NE(plain, bold);
    EXPECT_EQ(fonts->AddNoteFont(false), plain);
    EXPECT_EQ(fonts->AddNoteFont(true), bold);
    EXPECT_TRUE(IsNoteFont(plain, false));
    EXPECT_TRUE(IsNoteFont(bold, true));
    EXPECT_TRUE(plain->Fixed && bold->Fixed);
    // The plain font changed in place: another one is made, the old one stays.
    plain->SetSize(11);
    TXc12Font* again = fonts->AddNoteFont(false);
    EXPECT_NE(again, plain);
    EXPECT_TRUE(IsNoteFont(again, false));
    EXPECT_EQ(fonts->GetItems(again->Index), again);
    // A list reset: the fonts are made anew inside the new list.
    fonts->Reset();
    for (bool b : {false, true}) {
        TXc12Font* f = fonts->AddNoteFont(b);
        ASSERT_LT(f->Index, fonts->Count());
        EXPECT_EQ(fonts->GetItems(f->Index), f);
        EXPECT_TRUE(IsNoteFont(f, b));
        EXPECT_EQ(fonts->AddNoteFont(b), f);
    }
}

} // namespace
