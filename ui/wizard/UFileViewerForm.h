// "File": a modal viewer of a written file, coloured by its extension
// (".xml" XML, ".json" JavaScript, ".sql" SQL, ".ini" INI, ".bat" batch).
#pragma once

#include <QDialog>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <string>
#include <vector>

class QPlainTextEdit;

// A highlighter of a few regular-expression rules (pattern, colour, bold).
class TRuleHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    struct TRule {
        const char* Pattern;
        QColor Color;
        bool Bold = false;
    };
    TRuleHighlighter(const QString& name, std::initializer_list<TRule> rules, QObject* parent);

protected:
    void highlightBlock(const QString& text) override;

private:
    struct TCompiled {
        QRegularExpression Pattern;
        QTextCharFormat Format;
    };
    std::vector<TCompiled> FRules;
};

class TFileViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TFileViewerForm(QWidget* parent = nullptr);
    // Loads the file and picks the highlighter of its lower-case extension
    // (none for other extensions).
    void LoadFile(const std::string& fileName);
    // The highlighter now colouring the text ("synXML", ...; "" for none).
    QString HighlighterName() const;

    QPlainTextEdit* edtFileContent;
    QSyntaxHighlighter *synJS, *synXML, *synBat, *synSQL, *synINI;
};

// The file in the viewer, captioned with its name, modal, freed after.
void ShowFile(const std::string& fileName, QWidget* parent = nullptr);
