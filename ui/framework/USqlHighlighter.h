// SQL colouring for the text editors of the UI (the create-table dialog, the
// SQL message and the SQL window): keywords, strings, quoted names, numbers
// and comments.
#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QPlainTextEdit;

class TSqlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TSqlHighlighter(QTextDocument* document);
    // Colours the editor and gives it the system's fixed-pitch font.
    static TSqlHighlighter* Attach(QPlainTextEdit* editor);

protected:
    void highlightBlock(const QString& text) override;

private:
    QRegularExpression FKeywords;
    QTextCharFormat FKeyword, FString, FName, FNumber, FComment;
};
