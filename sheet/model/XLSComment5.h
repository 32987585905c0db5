// Comments (cell notes) of a worksheet for the access layer, one object per
// note of the model's list, kept in the same order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TXc12Comment;
class TXc12Comments;
class TXc12DataStyleSheet;
class TXc12Font;
class TXc12Manager;
class TXLSComments;

// Puts a plain-text note on a cell of the model's list (replacing one there):
// the text in the note font, the author kept as the note's author. The .xls
// reader turns the notes of a workbook into comments with it.
TXc12Comment* AddPlainTextNote(TXc12Comments& comments, TXc12DataStyleSheet& styleSheet, int32_t col, int32_t row,
                               const std::string& text, const std::string& author);
// The same with the note font given (the fonts' AddNoteFont(false)): a loop
// over many notes looks it up once. The note font is fixed in the list, so
// it stays while notes come and go.
TXc12Comment* AddPlainTextNote(TXc12Comments& comments, TXc12DataStyleSheet& styleSheet, int32_t col, int32_t row,
                               const std::string& text, const std::string& author, TXc12Font* noteFont);

class TXLSComment {
public:
    TXLSComment(TXLSComments* owner, TXc12Comment* comment) : FOwner(owner), FComment(comment) {}
    TXc12Comment* GetComment() const { return FComment; }
    TXLSComments* GetOwner() const { return FOwner; }

private:
    TXLSComments* FOwner;
    TXc12Comment* FComment; // owned by the model's list
};

class TXLSComments {
public:
    // Every argument is kept, not owned; one object per note already there.
    TXLSComments(TXc12Manager* model, TXc12DataStyleSheet* styleSheet, TXc12Comments* comments);

    // An empty note, appended.
    TXLSComment* Add();
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TXLSComment* GetItems(int32_t index) const;
    TXLSComment* operator[](int32_t index) const { return GetItems(index); }
    // Frees the note at a position, here and in the model.
    void Delete(int32_t index);
    // Position of the note at a cell; -1 when none.
    int32_t IndexOf(int32_t col, int32_t row) const;
    // Replaces the note at a cell by one holding the text: with a default
    // author the text reads author + ":" + CR + text, the author part bold,
    // all in the note font (Tahoma, 8 points).
    TXLSComment* SetAsPlainText(int32_t col, int32_t row, const std::string& text);

    // Author of the notes made by SetAsPlainText; empty by default.
    std::string DefaultAuthor;

private:
    TXc12Manager* FModel;
    TXc12DataStyleSheet* FStyleSheet;
    TXc12Comments* FComments;
    std::vector<std::unique_ptr<TXLSComment>> FItems;
};
