/*
 * Shows a file as read-only text in a modal dialog, coloured by at most one of five highlighters.
 * The constructor creates them all as children of the form, attached to no document. LoadFile
 * attaches the one that suits the extension to the text's document, and HighlighterName finds it
 * again by comparing documents, so no separate record of the choice is kept.
 */
#include "ui/wizard/UFileViewerForm.h"

#include "ui/framework/USqlHighlighter.h"
#include "ui/framework/UTextView.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <memory>
#include <stdexcept>

TRuleHighlighter::TRuleHighlighter(const QString& name, std::initializer_list<TRule> rules, QObject* parent)
    : QSyntaxHighlighter(parent) {
    setObjectName(name);
    // The patterns are compiled once here, and their order is kept because highlightBlock depends
    // on it.
    for (const TRule& r : rules) {
        TCompiled c{QRegularExpression(QString::fromLatin1(r.Pattern)), QTextCharFormat()};
        c.Format.setForeground(r.Color);
        if (r.Bold) c.Format.setFontWeight(QFont::Bold);
        FRules.push_back(std::move(c));
    }
}

// A later rule overwrites the format of an earlier one where they overlap, so the rule order is
// the precedence. In the script line x = "if"; // 5 the "if" is first a keyword and then part of a
// string, and the 5 is first a number and then part of a comment. Each line is matched by itself,
// with no state carried over from the line before.
void TRuleHighlighter::highlightBlock(const QString& text) {
    for (const TCompiled& r : FRules) {
        for (auto it = r.Pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), r.Format);
        }
    }
}

TFileViewerForm::TFileViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName("FileViewerForm");
    setWindowTitle("File");
    edtFileContent = AddReadOnlyTextView(this, "edtFileContent");
    const QColor keyword(0, 0, 128), string(128, 0, 128), comment(0, 128, 0), number(0, 0, 255), name(128, 0, 0);
    synJS = new TRuleHighlighter("synJS",
                                 {{"\\b(true|false|null|var|let|const|function|return|if|else|for|while|new)\\b", keyword, true},
                                  {"-?\\b\\d+(\\.\\d+)?([eE][+-]?\\d+)?\\b", number},
                                  {"\"(\\\\.|[^\"\\\\])*\"", string},
                                  {"//.*$", comment}},
                                 this);
    // The lookahead in the name rule requires a "=" but leaves it uncoloured: in id="a" only id
    // takes the name colour.
    synXML = new TRuleHighlighter("synXML",
                                  {{"</?[A-Za-z_][\\w:.-]*|/?>", keyword, true},
                                   {"\\b[A-Za-z_][\\w:.-]*(?==)", name},
                                   {"\"[^\"]*\"|'[^']*'", string},
                                   {"<!--.*-->", comment}},
                                  this);
    synBat = new TRuleHighlighter("synBat",
                                  {{"(?i)\\b(echo|set|if|else|goto|call|exit|for|in|do|rem|not|exist)\\b", keyword, true},
                                   {"%[^%\\s]+%|%~?\\d", name},
                                   {"\"[^\"]*\"", string},
                                   {"(?i)^\\s*(rem\\b|::).*$", comment}},
                                  this);
    synINI = new TRuleHighlighter("synINI",
                                  {{"^\\s*\\[[^\\]]*\\]", keyword, true},
                                   {"^[^=;#\\[]+(?==)", name},
                                   {"^\\s*[;#].*$", comment}},
                                  this);
    // Parented after construction, so the form deletes it together with the others.
    synSQL = new TSqlHighlighter(nullptr);
    synSQL->setParent(this);
    synSQL->setObjectName("synSQL");
    resize(700, 480);
}

QString TFileViewerForm::HighlighterName() const {
    for (QSyntaxHighlighter* h : {synJS, synXML, synBat, synSQL, synINI})
        if (h->document() == edtFileContent->document()) return h->objectName();
    return {};
}

void TFileViewerForm::LoadFile(const std::string& fileName) {
    const QString path = QString::fromStdString(fileName);
    QFile f(path);
    // Opening comes before any change to the form, so a failure leaves the previous text, colours
    // and title in place.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot open file \"" + fileName + "\": " + f.errorString().toStdString());
    // Detaching all of them first stops the previous file's highlighter from colouring the new
    // text. The chosen one is attached only after the text is set.
    for (QSyntaxHighlighter* h : {synJS, synXML, synBat, synSQL, synINI}) h->setDocument(nullptr);
    const QString ext = QFileInfo(path).suffix().toLower();
    QSyntaxHighlighter* chosen = ext == "xml"    ? synXML
                                 : ext == "json" ? synJS
                                 : ext == "sql"  ? synSQL
                                 : ext == "ini"  ? synINI
                                 : ext == "bat"  ? synBat
                                                 : nullptr;
    edtFileContent->setPlainText(QString::fromUtf8(f.readAll()));
    if (chosen) chosen->setDocument(edtFileContent->document());
    setWindowTitle(path);
}

void ShowFile(const std::string& fileName, QWidget* parent) {
    // The pointer frees the form when LoadFile throws as well as after exec returns; a deleted
    // child leaves its parent's list, so the parent does not delete it again.
    auto form = std::make_unique<TFileViewerForm>(parent);
    form->LoadFile(fileName);
    form->exec();
}
