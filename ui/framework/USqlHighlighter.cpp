/*
 * Colours SQL one line at a time, as Qt's highlighter asks for it. The constructor builds a single
 * keyword pattern and the formats; highlightBlock then paints in layers, a later setFormat
 * replacing an earlier one: keywords, numbers, and last a character scan for strings, quoted names
 * and comments. Only the block state passes from line to line: 1 means a block comment is still
 * open, 0 means none is.
 */
#include "ui/framework/USqlHighlighter.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

namespace {
const char* const Keywords[] = {
    "add", "all", "alter", "and", "as", "asc", "begin", "between", "bigint", "blob", "by", "case", "char", "character",
    "check", "clob", "column", "commit", "constraint", "create", "current", "date", "dbclob", "decimal", "declare",
    "default", "delete", "desc", "distinct", "double", "drop", "else", "end", "exists", "float", "for", "foreign",
    "from", "generated", "graphic", "group", "having", "identity", "in", "increment", "index", "inner", "insert",
    "integer", "into", "is", "join", "key", "left", "like", "merge", "not", "null", "numeric", "on", "or", "order",
    "outer", "primary", "real", "references", "right", "rollback", "select", "set", "smallint", "start", "table",
    "then", "time", "timestamp", "union", "unique", "update", "using", "values", "varchar", "vargraphic", "view",
    "when", "where", "with", "always", "by", "fetch", "first", "rows", "only"};
} // namespace

TSqlHighlighter::TSqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    QStringList words;
    for (const char* k : Keywords) words << QString::fromLatin1(k);
    // The word boundaries keep a keyword from matching inside a longer name: "order" is not
    // coloured in "order_id", because the underscore counts as a word character.
    FKeywords = QRegularExpression("\\b(" + words.join('|') + ")\\b", QRegularExpression::CaseInsensitiveOption);
    FKeyword.setForeground(QColor(0, 0, 160));
    FKeyword.setFontWeight(QFont::Bold);
    FString.setForeground(QColor(160, 0, 0));
    FName.setForeground(QColor(0, 110, 110));
    FNumber.setForeground(QColor(128, 0, 128));
    FComment.setForeground(QColor(0, 128, 0));
    FComment.setFontItalic(true);
}

// The document becomes the highlighter's parent and deletes it, so the caller must not delete the
// returned pointer.
TSqlHighlighter* TSqlHighlighter::Attach(QPlainTextEdit* editor) {
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return new TSqlHighlighter(editor->document());
}

void TSqlHighlighter::highlightBlock(const QString& text) {
    // State 1: inside a /* */ comment carried over from the previous line.
    int start = 0;
    // Set before any scan, so a line that opens no comment ends in state 0. Qt recolours the
    // following line when this value changes, which is how closing a comment reaches the lines
    // below.
    setCurrentBlockState(0);
    if (previousBlockState() == 1) {
        const int end = text.indexOf("*/");
        if (end < 0) {
            setFormat(0, text.size(), FComment);
            setCurrentBlockState(1);
            return;
        }
        setFormat(0, end + 2, FComment);
        start = end + 2;
    }
    for (auto it = FKeywords.globalMatch(text, start); it.hasNext();) {
        const auto m = it.next();
        setFormat(m.capturedStart(), m.capturedLength(), FKeyword);
    }
    static const QRegularExpression number("\\b\\d+(\\.\\d+)?\\b");
    for (auto it = number.globalMatch(text, start); it.hasNext();) {
        const auto m = it.next();
        setFormat(m.capturedStart(), m.capturedLength(), FNumber);
    }
    // Strings, quoted names and comments last: they win over words inside them.
    for (int i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\'' || c == '"') {
            int j = i + 1;
            while (j < text.size()) {
                if (text[j] == c) {
                    // A doubled quote is an escaped one and does not end the string. In 'it''s'
                    // the scan meets quotes at 3 and 4, jumps to 5 and stops at the closing quote
                    // at 6, giving a length of 7.
                    if (j + 1 < text.size() && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j equals the text size, so it is held to the last character:
            // 'ab gives j 3, held to 2, and length 3. The next line starts afresh, since strings
            // set no block state.
            const int len = std::min<int>(j, text.size() - 1) - i + 1;
            setFormat(i, len, c == '\'' ? FString : FName);
            // Leaves i on the last coloured character and the loop steps past it, so a "--" inside
            // a string never starts a comment.
            i = i + len - 1;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            setFormat(i, text.size() - i, FComment);
            break;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const int end = text.indexOf("*/", i + 2);
            if (end < 0) {
                setFormat(i, text.size() - i, FComment);
                setCurrentBlockState(1);
                break;
            }
            setFormat(i, end + 2 - i, FComment);
            i = end + 1;
        }
    }
}
