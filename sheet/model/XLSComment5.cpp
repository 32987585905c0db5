/*
 * Keeps a list of wrapper objects in step with the worksheet model's cell notes and builds
 * plain-text notes. Add and Delete change both lists, while the notes themselves belong to the
 * model. AddPlainTextNote works on the model's list alone, so a TXLSComments sees those notes only
 * when constructed afterwards. Both ways of making a note fill in shape, author, text and font
 * runs before handing the runs to the XF editor.
 */
#include "sheet/model/XLSComment5.h"

#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataComments5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

TXLSComments::TXLSComments(TXc12Manager* model, TXc12DataStyleSheet* styleSheet, TXc12Comments* comments)
    : FModel(model), FStyleSheet(styleSheet), FComments(comments) {
    for (int32_t i = 0; i < FComments->Count(); ++i)
        FItems.push_back(std::make_unique<TXLSComment>(this, FComments->GetItems(i)));
}

TXLSComment* TXLSComments::Add() {
    FItems.push_back(std::make_unique<TXLSComment>(this, FComments->Add()));
    return FItems.back().get();
}

TXLSComment* TXLSComments::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

void TXLSComments::Delete(int32_t index) {
    // GetItems raises on a bad index before either list is touched.
    TXc12Comment* c = GetItems(index)->GetComment();
    // The note is searched by identity because the model may hold notes without a wrapper, which
    // makes positions differ.
    for (int32_t i = 0; i < FComments->Count(); ++i)
        if (FComments->GetItems(i) == c) {
            FComments->Delete(i);
            break;
        }
    // The wrapper is freed here, so pointers to it from Add or GetItems end with it.
    FItems.erase(FItems.begin() + index);
}

int32_t TXLSComments::IndexOf(int32_t col, int32_t row) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const TXc12Comment* c = FItems[static_cast<size_t>(i)]->GetComment();
        if (c->GetCol() == col && c->GetRow() == row) return i;
    }
    return -1;
}

TXLSComment* TXLSComments::SetAsPlainText(int32_t col, int32_t row, const std::string& text) {
    // The model finds a note by cell through its map; only then is the
    // position looked up, so filling many new notes stays linear.
    if (FComments->Find(col, row))
        if (int32_t i = IndexOf(col, row); i >= 0) Delete(i);
    TXLSComment* item = Add();
    TXc12Comment* c = item->GetComment();
    c->MakeDefaultShape();
    c->SetCol(col);
    c->SetRow(row);
    TXc12Authors* authors = FComments->GetAuthors();
    TXc12Author* author = authors->Find(DefaultAuthor);
    // An author already in the list is reused, so repeated notes don't add the name again.
    c->SetAuthor(author ? author : authors->AddAuthor(DefaultAuthor));

    TXc12Fonts* fonts = FStyleSheet->GetFonts();
    if (!DefaultAuthor.empty()) {
        // With author "Ann" and text "Hi" this gives "Ann:", CR, "Hi"; the bold run starts at 0
        // and the plain run at 3 + 1 = 4, just after the colon.
        c->Text = DefaultAuthor + ":\r" + text;
        TXc12FontRun* bold = c->AddRun();
        bold->FirstChar = 0;
        bold->Font = fonts->AddNoteFont(true);
        // The runs lie in one array that may move as it grows, so the bold run is filled in before
        // this one is added.
        TXc12FontRun* plain = c->AddRun();
        plain->FirstChar = static_cast<int32_t>(Xc12Utf8Length(DefaultAuthor)) + 1;
        plain->Font = fonts->AddNoteFont(false);
    } else {
        c->Text = text;
        TXc12FontRun* plain = c->AddRun();
        plain->FirstChar = 0;
        plain->Font = fonts->AddNoteFont(false);
    }
    // Comes last because it takes the whole run array, with each run's font already set.
    FStyleSheet->GetXFEditor()->UseFontRuns(c->Runs.data(), static_cast<int32_t>(c->Runs.size()));
    return item;
}

TXc12Comment* AddPlainTextNote(TXc12Comments& comments, TXc12DataStyleSheet& styleSheet, int32_t col, int32_t row,
                               const std::string& text, const std::string& author) {
    return AddPlainTextNote(comments, styleSheet, col, row, text, author, styleSheet.GetFonts()->AddNoteFont(false));
}

TXc12Comment* AddPlainTextNote(TXc12Comments& comments, TXc12DataStyleSheet& styleSheet, int32_t col, int32_t row,
                               const std::string& text, const std::string& author, TXc12Font* noteFont) {
    // A note already at the cell gives way to the new one (which comes last
    // in the list, so the first one found in list order is the older one).
    bool held = false;
    // Add makes the new note even when the cell has one and reports that in held, so the list is
    // scanned only for a replacement.
    TXc12Comment* c = comments.Add(col, row, held);
    if (held)
        for (int32_t i = 0; i < comments.Count(); ++i)
            if (comments.GetItems(i) != c && comments.GetItems(i)->GetCol() == col &&
                comments.GetItems(i)->GetRow() == row) {
                // Removing an entry shifts the later ones, so the loop stops right after it.
                comments.Delete(i);
                break;
            }
    c->MakeDefaultShape();
    TXc12Authors* authors = comments.GetAuthors();
    TXc12Author* a = authors->Find(author);
    c->SetAuthor(a ? a : authors->AddAuthor(author));
    c->Text = text;
    TXc12FontRun* plain = c->AddRun();
    plain->FirstChar = 0;
    plain->Font = noteFont;
    styleSheet.GetXFEditor()->UseFontRuns(c->Runs.data(), static_cast<int32_t>(c->Runs.size()));
    return c;
}
