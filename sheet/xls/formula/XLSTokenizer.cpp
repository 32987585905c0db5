/*
 * Splits formula text into a flat token list by recursive descent, in text order and without
 * applying operator precedence. Tokenize trims the ends and calls Element until the text is used
 * up; Element tries constants, signs, separators and operators before references, names and table
 * lists, and calls itself for operands and parentheses. The readers share FPos as the cursor and
 * FList as the output, and a reference reader that finds no match puts both back so that the next
 * can try. A last pass over the list decides which spaces mean intersection.
 */
#include "sheet/xls/formula/XLSTokenizer.h"

#include <cstdlib>
#include <stdexcept>

#include "sheet/model/XLSUtils5.h"

namespace {

// Nesting beyond this is no formula anyone wrote; it would only cost stack.
constexpr int32_t kMaxDepth = 200;
// An element read inside another (a parenthesised one, an operand after an
// operator) nests one level deeper; runs of signs and list separators are
// read in a loop and do not. Beyond this the text is no formula either.
constexpr int32_t kMaxNesting = 1000;

bool IsWs(char c) { return c == ' ' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Every byte of a multi-byte UTF-8 character counts as a name letter, so
// accented, Cyrillic and CJK names read whole.
bool IsNameLetter(char c) { return IsLetter(c) || IsDigit(c) || (static_cast<unsigned char>(c) >= 0x80); }
// The characters that end an unquoted workbook or sheet name in SheetPrefix; ":" is in the set,
// but the sheet part lets it through for "first:last".
bool IsOpChar(char c)
{
    switch (c) {
    case ' ': case '&': case '*': case '+': case ',': case '-': case '/': case ':': case '<': case '=':
    case '>': case '^':
        return true;
    default:
        return false;
    }
}
// Works only while the operator kinds stay contiguous in the enumeration, from xttOpPower to
// xttOpRange.
bool IsOperatorKind(TXLSTokenKind k) { return k >= xttOpPower && k <= xttOpRange; }

} // namespace

// Stricter than NameToken, which also takes "?" and "\". A name holding one of those is not turned
// into a function when "(" follows.
bool XLSIsFunctionName(std::string_view name)
{
    if (name.empty() || !(IsLetter(name[0]) || name[0] == '_' || static_cast<unsigned char>(name[0]) >= 0x80))
        return false;
    for (char c : name)
        if (!(IsNameLetter(c) || c == '.' || c == '_'))
            return false;
    return true;
}

// Without an error manager the first error throws and ends the scan. With one the call returns, so
// the code after each Error call has to leave FPos and FList fit for going on.
void TXLSTokenizer::Error(int32_t code, const std::string& detail)
{
    if (FErrors) {
        FErrors->Error(detail, code);
        return;
    }
    throw std::runtime_error("E" + std::to_string(code) + ": " + TXLSErrorManager::ErrorCodeText(code, detail));
}

// Only measures; the caller adds the token and moves FPos.
int32_t TXLSTokenizer::SpaceRun(size_t at) const
{
    size_t i = at;
    while (i < FEnd && IsWs(FText[i]))
        ++i;
    return int32_t(i - at);
}

// The pointer goes into the list's own storage, so use it before the next Add. Only xttSpace is
// skipped: the leading xttWhitespace token does count, and Element accepts it as a place for a
// sign.
const TXLSToken* TXLSTokenizer::LastNonSpace() const
{
    for (auto it = FList->rbegin(); it != FList->rend(); ++it)
        if (it->Kind != xttSpace)
            return &*it;
    return nullptr;
}

std::unique_ptr<TXLSTokenList> TXLSTokenizer::Tokenize()
{
    auto list = std::make_unique<TXLSTokenList>();
    if (!Tokenize(*list))
        return nullptr;
    return list;
}

bool TXLSTokenizer::Tokenize(TXLSTokenList& out)
{
    out.clear();
    FList = &out;
    FDepth = 0;
    FNesting = 0;
    size_t b = 0, e = FText.size();
    // This test is wider than IsWs: text made up only of spaces and control characters yields
    // false and an empty list. The trimming below takes just spaces and line breaks, so a leading
    // tab stays in the text to be scanned.
    while (b < e && static_cast<unsigned char>(FText[b]) <= ' ')
        ++b;
    if (b == e)
        return false;
    size_t lead = 0;
    while (lead < e && IsWs(FText[lead]))
        ++lead;
    if (lead)
        Add(xttWhitespace, int32_t(lead));
    size_t trail = 0;
    while (e > lead && IsWs(FText[e - 1])) {
        --e;
        ++trail;
    }
    FEnd = e;
    FPos = lead;
    while (!AtEnd()) {
        if (IsWs(Ch(FPos))) {
            int32_t n = SpaceRun(FPos);
            Add(xttSpace, n);
            FPos += size_t(n);
            continue;
        }
        if (!Element()) {
            if (AtEnd())
                break;
            // Reached for text no reader accepts, such as a stray ")". Taking one character as
            // xttChar guarantees that the loop moves on.
            Error(4006);
            AddText(xttChar, std::string(1, Ch(FPos)));
            ++FPos;
        }
    }
    // Spaces between two operands intersect; next to separators, brackets and
    // operators they are only whitespace.
    for (size_t i = 1; i + 1 < out.size(); ++i) {
        if (out[i].Kind != xttSpace)
            continue;
        const TXLSTokenKind p = out[i - 1].Kind, n = out[i + 1].Kind;
        if (p == xttListSep || p == xttParenOpen || IsOperatorKind(p) || p == xttFunction || p == xttWhitespace ||
            p == xttArrayOpen || p == xttArrayRowSep || n == xttListSep || n == xttParenClose ||
            IsOperatorKind(n) || n == xttArrayClose || n == xttArrayRowSep ||
            (IsOperatorKind(n) && n != xttOpNeg && n != xttOpPos))
            out[i].Kind = xttWhitespace;
        else
            out[i].Kind = xttOpIsect;
    }
    // A unary sign after spaces is itself an operand start: "A1 -B1" is a
    // subtraction written with a space, already whitespace above.
    if (trail && trail < e - lead)
        Add(xttSpace, int32_t(trail));
    FList = nullptr;
    return true;
}

// Reads the right operand of a binary operator. False when the text ends first, as in "A1+", which
// the caller reports as 4015.
bool TXLSTokenizer::ElementAfterSpaces()
{
    if (IsWs(Ch(FPos))) {
        int32_t n = SpaceRun(FPos);
        Add(xttSpace, n);
        FPos += size_t(n);
    }
    return !AtEnd() && Element();
}

// Reads one operand, separator or postfix sign, or an operator together with its right operand.
// For "A1+B1*2" the first call reads A1, the second "+" and B1, the third "*" and 2; grouping by
// precedence is left to whoever reads the list.
bool TXLSTokenizer::Element()
{
    if (AtEnd())
        return false;
    if (FNesting >= kMaxNesting) {
        Error(4034, std::to_string(kMaxNesting) + " operands");
        // With FPos at the end, the loops and callers still waiting further up find nothing left
        // to read and unwind.
        FPos = FEnd;
        return false;
    }
    // A guard object, so that the count drops again on each return below and also when Error
    // throws.
    struct TNest {
        int32_t& N;
        explicit TNest(int32_t& n) : N(n) { ++N; }
        ~TNest() { --N; }
    } nest(FNesting);
    const char c = Ch(FPos);
    if (c == '(') {
        // FDepth is counted by hand, so both ways out of the parenthesis code lower it. A throw in
        // between does no lasting harm, as Tokenize resets it.
        if (++FDepth > kMaxDepth) {
            --FDepth;
            Error(4034, std::to_string(kMaxDepth) + " parentheses");
            FPos = FEnd;
            return false;
        }
        ++FPos;
        // Retypes the name in place and adds no xttParenOpen, so a call is xttFunction up to its
        // xttParenClose. The name must touch the bracket: in "SUM (A1)" the last token is a space,
        // and the name stays a name.
        if (!FList->empty() && FList->back().Kind == xttName && XLSIsFunctionName(FList->back().Text))
            FList->back().Kind = xttFunction;
        else
            Add(xttParenOpen);
        while (!AtEnd() && Ch(FPos) != ')') {
            if (IsWs(Ch(FPos))) {
                int32_t n = SpaceRun(FPos);
                Add(xttSpace, n);
                FPos += size_t(n);
                continue;
            }
            // A failed element ends the loop short of ")", which leads to error 4007 below.
            if (!Element())
                break;
        }
        --FDepth;
        if (Ch(FPos) == ')') {
            Add(xttParenClose);
            ++FPos;
            return true;
        }
        Error(4007);
        return false;
    }
    if (Constant())
        return true;
    const TXLSToken* last = LastNonSpace();
    // Decides between sign and operator by what came before. In "2-1" the last token is a number,
    // so "-" falls through to BinaryOp; in "2*-1" it is xttOpMul, so "-" is a sign. This has to be
    // settled before BinaryOp, which would take either as a binary operator.
    const bool unaryPlace = !last || last->Kind == xttChar || last->Kind == xttWhitespace ||
                            last->Kind == xttListSep || last->Kind == xttParenOpen ||
                            (last->Kind >= xttOpPower && last->Kind <= xttOpGE) || last->Kind == xttFunction ||
                            last->Kind == xttArrayRowSep;
    if (unaryPlace && (c == '-' || c == '+')) {
        // A run of signs, with spaces between them, goes before one operand.
        char sign = c;
        while (Ch(FPos) == '-' || Ch(FPos) == '+') {
            sign = Ch(FPos);
            Add(sign == '-' ? xttOpNeg : xttOpPos);
            ++FPos;
            if (IsWs(Ch(FPos))) {
                int32_t n = SpaceRun(FPos);
                Add(xttSpace, n);
                FPos += size_t(n);
            }
        }
        if (AtEnd() || !Element()) {
            Error(4008, std::string(1, sign));
            return false;
        }
        return true;
    }
    // Each comma read here gives xttListSep, so the one in "(A1,B1)" looks the same as the one in
    // "SUM(A1,B1)".
    if (c == ',') {
        // The next argument (or the next separator of a missing one) is read
        // by the loop that read this one.
        Add(xttListSep);
        ++FPos;
        return true;
    }
    if (BinaryOp()) {
        if (!ElementAfterSpaces()) {
            Error(4015);
            return false;
        }
        return true;
    }
    // A postfix operator: its operand is already in the list, so nothing more is read.
    if (c == '%') {
        Add(xttOpPercent);
        ++FPos;
        return true;
    }
    if (RefOrName())
        return true;
    return TableList();
}

// True means that text was used up, even if it was faulty and only an error was reported. False
// leaves FPos and FList as they were.
bool TXLSTokenizer::Constant()
{
    const char c = Ch(FPos);
    if (c == '#')
        return ErrorConst();
    if (c == 'T' || c == 'F') {
        // Case-sensitive: "true" is not matched here and ends up as a name.
        const bool t = FText.compare(FPos, 4, "TRUE") == 0;
        const bool f = FText.compare(FPos, 5, "FALSE") == 0;
        if (t || f) {
            size_t after = FPos + (t ? 4 : 5);
            // TRUEVALUE is a name and TRUE() a call, not a boolean and a name.
            char n = Ch(after);
            if (!(IsNameLetter(n) || n == '_' || n == '.' || n == '(' || n == '!' || n == '[')) {
                Add(t ? xttTrue : xttFalse);
                FPos = after;
                return true;
            }
        }
    }
    // Must come before Number, which would take the 1 of "1:3" as a plain number. "$A1" also
    // enters here, but WholeRows declines it without moving FPos, leaving it to RefOrName.
    if (c == '$' || IsDigit(c)) {
        if (WholeRows())
            return true;
    }
    if (IsDigit(c) || c == '.')
        return Number();
    if (c == '"')
        return String();
    if (c == '{')
        return Array();
    return false;
}

bool TXLSTokenizer::ErrorConst()
{
    for (int32_t i = 1; i <= 8; ++i) {
        static const char* const texts[9] = {"", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A",
                                             "#GETTING_DATA"};
        size_t n = std::char_traits<char>::length(texts[i]);
        if (FText.compare(FPos, n, texts[i]) == 0 && FPos + n <= FEnd) {
            // Needs the error kinds to follow the order of the texts: "#REF!" is entry 4 and
            // becomes xttErrNull + 3.
            Add(TXLSTokenKind(xttErrNull + i - 1));
            FPos += n;
            return true;
        }
    }
    // Takes the whole unknown error word as one xttChar, so "#FOO!+1" goes on at "+". The opening
    // "#" is itself accepted by the loop, so FPos moves by at least one.
    size_t i = FPos;
    while (i < FEnd) {
        char d = FText[i];
        if (d == '#' || d == '/' || d == '!' || d == '?' || IsDigit(d) || d == '_' || (d >= 'A' && d <= 'Z'))
            ++i;
        else
            break;
    }
    Error(4001, FText.substr(FPos, i - FPos));
    AddText(xttChar, FText.substr(FPos, i - FPos));
    FPos = i;
    return true;
}

// Reads "1:3" or "$2:5", storing rows 0-based: the latter gives xttRowAbs 1, xttRangeSep,
// xttRowRel 4. Rows are kept in the order written, even if the first is the larger.
bool TXLSTokenizer::WholeRows()
{
    size_t p = FPos;
    bool abs1 = false, abs2 = false;
    if (Ch(p) == '$') {
        abs1 = true;
        ++p;
    }
    size_t d = p;
    while (IsDigit(Ch(p)))
        ++p;
    // Up to here nothing has been changed, so the text can still be read as a number. Once the
    // colon is seen the method is committed, and later faults are reported and return true. Seven
    // digits are enough for the last row, 1048576.
    if (p == d || p - d > 7 || Ch(p) != ':')
        return false;
    const long r1 = std::strtol(FText.substr(d, p - d).c_str(), nullptr, 10);
    ++p;
    if (Ch(p) == '$') {
        abs2 = true;
        ++p;
    }
    size_t d2 = p;
    while (IsDigit(Ch(p)))
        ++p;
    if (p == d2 || p - d2 > 7) {
        Error(4010);
        FPos = p;
        return true;
    }
    const long r2 = std::strtol(FText.substr(d2, p - d2).c_str(), nullptr, 10);
    if (r1 < 1 || r1 > 1048576 || r2 < 1 || r2 > 1048576) {
        Error(4010);
        FPos = p;
        return true;
    }
    Add(abs1 ? xttRowAbs : xttRowRel, int32_t(r1 - 1));
    Add(xttRangeSep);
    Add(abs2 ? xttRowAbs : xttRowRel, int32_t(r2 - 1));
    FPos = p;
    return true;
}

// Reads an unsigned number; a sign before it is a token of its own. "1.", ".5" and "1.5E+3" are
// all accepted. A lone "." or an exponent without digits is reported and skipped with no token
// added, yet returns true because text was used up.
bool TXLSTokenizer::Number()
{
    size_t p = FPos;
    while (IsDigit(Ch(p)))
        ++p;
    if (p == FPos) {
        if (Ch(p) != '.' || !IsDigit(Ch(p + 1))) {
            if (Ch(p) == '.') {
                Error(4003);
                FPos = p + 1;
                return true;
            }
            return false;
        }
    }
    if (Ch(p) == '.') {
        ++p;
        while (IsDigit(Ch(p)))
            ++p;
    }
    if (Ch(p) == 'E' || Ch(p) == 'e') {
        size_t q = p + 1;
        if (Ch(q) == '+' || Ch(q) == '-')
            ++q;
        size_t ds = q;
        while (IsDigit(Ch(q)))
            ++q;
        if (q == ds) {
            Error(4002);
            FPos = q;
            return true;
        }
        p = q;
    }
    TXLSToken t{xttNumber, 0, std::strtod(FText.substr(FPos, p - FPos).c_str(), nullptr), {}};
    FList->push_back(std::move(t));
    FPos = p;
    return true;
}

// Starts on the opening quote and turns each doubled quote into one, so "a""b" in quotes yields
// a"b. If the closing quote is missing, the text collected so far still becomes a string token
// after the error.
bool TXLSTokenizer::String()
{
    std::string s;
    size_t p = FPos + 1;
    for (;;) {
        if (p >= FEnd) {
            Error(4004);
            FPos = FEnd;
            AddText(xttString, std::move(s));
            return true;
        }
        char c = FText[p];
        if (c == '"') {
            if (Ch(p + 1) == '"') {
                s += '"';
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        s += c;
        ++p;
    }
    AddText(xttString, std::move(s));
    FPos = p;
    return true;
}

// Accepts less than Constant, which would also take a nested "{" or whole rows such as "1:3".
// Spaces around the element are dropped without a token.
bool TXLSTokenizer::ArrayElement()
{
    while (Ch(FPos) == ' ')
        ++FPos;
    // A sign may stand before every numeric element.
    if (Ch(FPos) == '-' || Ch(FPos) == '+') {
        const bool neg = Ch(FPos) == '-';
        size_t save = FPos;
        ++FPos;
        // The sign must touch a digit or "."; otherwise FPos goes back and Array reports the
        // fault.
        if (!(IsDigit(Ch(FPos)) || Ch(FPos) == '.')) {
            FPos = save;
            return false;
        }
        Add(neg ? xttOpNeg : xttOpPos);
        if (!Number())
            return false;
    } else {
        const char c = Ch(FPos);
        if (!(c == '#' || c == 'T' || c == 'F' || c == '"' || IsDigit(c) || c == '.'))
            return false;
        if (c == 'T' || c == 'F') {
            // The character after the word is not tested here: for "TRUEX" the boolean is added,
            // and Array then rejects the "X" as no separator.
            if (FText.compare(FPos, 4, "TRUE") == 0) {
                Add(xttTrue);
                FPos += 4;
            } else if (FText.compare(FPos, 5, "FALSE") == 0) {
                Add(xttFalse);
                FPos += 5;
            } else {
                return false;
            }
        } else if (c == '#') {
            ErrorConst();
        } else if (c == '"') {
            String();
        } else if (!Number()) {
            return false;
        }
    }
    while (Ch(FPos) == ' ')
        ++FPos;
    return true;
}

// "{1,2;3}" gives xttArrayOpen, 1, xttListSep, 2, xttArrayRowSep, 3, xttArrayClose; row lengths
// are not compared. Both error paths still add xttArrayClose, so the open token has its partner.
// An empty "{}" is an error, since an element is required first.
bool TXLSTokenizer::Array()
{
    Add(xttArrayOpen);
    ++FPos;
    for (;;) {
        if (!ArrayElement()) {
            Error(4005);
            // Skip to the end of the constant so scanning can go on.
            while (!AtEnd() && Ch(FPos) != '}')
                ++FPos;
            if (!AtEnd())
                ++FPos;
            Add(xttArrayClose);
            return true;
        }
        const char c = Ch(FPos);
        if (c == ',') {
            Add(xttListSep);
            ++FPos;
        } else if (c == ';') {
            Add(xttArrayRowSep);
            ++FPos;
        } else if (c == '}') {
            Add(xttArrayClose);
            ++FPos;
            return true;
        } else {
            Error(4005);
            while (!AtEnd() && Ch(FPos) != '}')
                ++FPos;
            if (!AtEnd())
                ++FPos;
            Add(xttArrayClose);
            return true;
        }
    }
}

// Adds only the operator; Element reads the operand after it. The first match wins, so the
// two-character operators must stand before "<" and ">", or "<=" would be split in two. A ":" gets
// here when A1Ref could not join two cells, as in "A1:INDEX(B1,1)".
bool TXLSTokenizer::BinaryOp()
{
    static const struct {
        const char* text;
        TXLSTokenKind kind;
    } ops[] = {{"^", xttOpPower}, {"*", xttOpMul}, {"/", xttOpDiv}, {"+", xttOpAdd}, {"-", xttOpSub},
               {"&", xttOpConcat}, {"=", xttOpEQ}, {"<>", xttOpNE}, {"<=", xttOpLE}, {">=", xttOpGE},
               {"<", xttOpLT}, {">", xttOpGT}, {":", xttOpRange}};
    for (const auto& o : ops) {
        size_t n = std::char_traits<char>::length(o.text);
        if (FText.compare(FPos, n, o.text) == 0) {
            Add(o.kind);
            FPos += n;
            return true;
        }
    }
    return false;
}

// Reads what stands before a reference, up to and including "!". "[1]Jan:Mar!" gives
// xttWorkbookName 1, xttSheetName Jan, xttRangeSep, xttSheetName Mar, xttSheetSep. When it returns
// false, FPos and FList are as before, so the same text can be tried as a cell or name.
bool TXLSTokenizer::SheetPrefix()
{
    const size_t start = FPos;
    const size_t mark = FList->size();
    auto sheets = [&](const std::string& part) -> bool {
        // One sheet or "first:last".
        if (part.empty() || part.front() == ':' || part.back() == ':') {
            Error(4011);
            return false;
        }
        size_t colon = part.find(':');
        if (colon == std::string::npos) {
            AddText(xttSheetName, part);
        } else {
            AddText(xttSheetName, part.substr(0, colon));
            Add(xttRangeSep);
            AddText(xttSheetName, part.substr(colon + 1));
        }
        return true;
    };
    if (Ch(FPos) == '\'') {
        // Quoted: a doubled apostrophe stands for one.
        std::string q;
        size_t p = FPos + 1;
        for (;;) {
            if (p >= FEnd) {
                FPos = start;
                return false; // no closing apostrophe: not a prefix here
            }
            if (FText[p] == '\'') {
                if (Ch(p + 1) == '\'') {
                    q += '\'';
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            q += FText[p++];
        }
        if (Ch(p) != '!') {
            Error(4013, "!");
            FPos = start;
            return false;
        }
        // The workbook stands inside the quotes: "[Book1]My Sheet" has its "]" at 6, so five
        // characters from 1 give Book1, and erasing seven leaves the sheet name. An empty workbook
        // or nothing after "]" is an error.
        if (!q.empty() && q[0] == '[') {
            size_t close = q.find(']');
            if (close == std::string::npos || close == 1 || close + 1 >= q.size()) {
                Error(4012);
                FList->resize(mark);
                FPos = start;
                return false;
            }
            AddText(xttWorkbookName, q.substr(1, close - 1));
            q.erase(0, close + 1);
        }
        if (!sheets(q)) {
            FList->resize(mark);
            FPos = start;
            return false;
        }
        Add(xttSheetSep);
        FPos = p + 1;
        return true;
    }
    size_t p = FPos;
    std::string book;
    if (Ch(p) == '[') {
        size_t q = p + 1;
        while (q < FEnd) {
            char c = FText[q];
            if (IsOpChar(c) || c == '\'' || c == '?' || c == '[' || c == ']')
                break;
            ++q;
        }
        // Without a "]" or with nothing inside it is no workbook. Returning false lets TableList
        // try the bracket later.
        if (Ch(q) != ']' || q == p + 1)
            return false;
        book = FText.substr(p + 1, q - p - 1);
        p = q + 1;
    }
    size_t s = p;
    // Looks ahead for "!" and gives up at a character a bare sheet name cannot hold. Without that,
    // "A1+Sheet2!B1" would take "A1+Sheet2" as a sheet.
    while (p < FEnd) {
        char c = FText[p];
        if (c == '!')
            break;
        if ((IsOpChar(c) && c != ':') || c == '\'' || c == '(' || c == ')' || c == '?' || c == '[' || c == '\\' ||
            c == ']' || c == '"' || c == '{' || c == '}' || c == '#' || c == ';' || c == '%')
            return false;
        ++p;
    }
    if (p >= FEnd || p == s)
        return false;
    std::string part = FText.substr(s, p - s);
    if (part.front() == ':' || part.back() == ':')
        return false;
    if (!book.empty())
        AddText(xttWorkbookName, book);
    // The result can be ignored: the empty part and the colon at either end, the cases in which it
    // fails, are ruled out above.
    sheets(part);
    Add(xttSheetSep);
    FPos = p + 1;
    return true;
}

// Adds a column and a row token, both 0-based, and only after all tests have passed, so a false
// return changes nothing.
bool TXLSTokenizer::A1Cell()
{
    size_t p = FPos;
    bool cabs = false, rabs = false;
    if (Ch(p) == '$') {
        cabs = true;
        ++p;
    }
    size_t ls = p;
    int32_t col = 0;
    // Letters count as base 26 with A as 1: "XFD" is 24 * 676 + 6 * 26 + 4 = 16384, the last
    // column once 1 is taken off. Reading up to a fourth letter lets the length test below turn
    // down longer words.
    while (IsLetter(Ch(p)) && p - ls < 4) {
        char c = Ch(p);
        col = col * 26 + ((c & ~0x20) - 'A' + 1);
        ++p;
    }
    const size_t nl = p - ls;
    if (nl == 0 || nl > 3 || IsLetter(Ch(p)) || col - 1 > 16383)
        return false;
    if (Ch(p) == '$') {
        rabs = true;
        ++p;
    }
    size_t ds = p;
    while (IsDigit(Ch(p)) && p - ds < 10)
        ++p;
    if (p == ds || p - ds > 9)
        return false;
    const char n = Ch(p);
    // These followers mean the text is a longer name or a call: "LOG10(" would otherwise be read
    // as column LOG, row 10.
    if (n == '.' || IsDigit(n) || IsLetter(n) || n == '_' || static_cast<unsigned char>(n) >= 0x80 || n == '(')
        return false;
    const long row = std::strtol(FText.substr(ds, p - ds).c_str(), nullptr, 10);
    if (row < 1 || row > 1048576)
        return false;
    Add(cabs ? xttColAbs : xttColRel, col - 1);
    Add(rabs ? xttRowAbs : xttRowRel, int32_t(row - 1));
    FPos = p;
    return true;
}

bool TXLSTokenizer::A1Ref()
{
    // Whole columns: letters ":" letters.
    {
        size_t p = FPos;
        bool a1 = false;
        if (Ch(p) == '$') {
            a1 = true;
            ++p;
        }
        size_t ls = p;
        int32_t col = 0;
        while (IsLetter(Ch(p)) && p - ls < 4) {
            col = col * 26 + ((Ch(p) & ~0x20) - 'A' + 1);
            ++p;
        }
        if (p > ls && p - ls <= 3 && col - 1 <= 16383 && Ch(p) == ':') {
            size_t q = p + 1;
            bool a2 = false;
            if (Ch(q) == '$') {
                a2 = true;
                ++q;
            }
            size_t l2 = q;
            int32_t col2 = 0;
            while (IsLetter(Ch(q)) && q - l2 < 4) {
                col2 = col2 * 26 + ((Ch(q) & ~0x20) - 'A' + 1);
                ++q;
            }
            const char n = Ch(q);
            // The second part must end after its letters. In "A:B1" a digit follows the B, so this
            // is not a pair of whole columns.
            if (q > l2 && q - l2 <= 3 && col2 - 1 <= 16383 &&
                !(IsDigit(n) || IsLetter(n) || n == '_' || n == '.' || n == '$' || n == '(' ||
                  static_cast<unsigned char>(n) >= 0x80)) {
                Add(a1 ? xttColAbs : xttColRel, col - 1);
                Add(xttRangeSep);
                Add(a2 ? xttColAbs : xttColRel, col2 - 1);
                FPos = q;
                return true;
            }
        }
    }
    if (!A1Cell()) {
        // Whole rows after a prefix: digits ":" digits.
        if (Ch(FPos) == '$' || IsDigit(Ch(FPos)))
            return WholeRows();
        return false;
    }
    if (Ch(FPos) == ':') {
        size_t save = FPos;
        ++FPos;
        const size_t mark = FList->size();
        Add(xttRangeSep);
        if (!A1Cell()) {
            // Takes back the separator and the colon, so that the first cell stands alone and
            // BinaryOp can read ":" as the range operator.
            FList->resize(mark);
            FPos = save;
        }
    }
    return true;
}

// Reads a row part, a column part or both, in either letter case: "R[-1]C3" gives xttR1C1RowRel -1
// and xttR1C1ColAbs 3. Numbers are kept as written, not made 0-based as in A1Cell. A bare letter
// gives the absolute kind with 0, a value that tells it apart from a written row or column number
// of 1 or more.
bool TXLSTokenizer::R1C1Cell()
{
    size_t p = FPos;
    bool any = false;
    // A missing letter is no failure, which is why "any" records whether one of the two was found.
    // False means a malformed bracket.
    auto part = [&](char letter, TXLSTokenKind rel, TXLSTokenKind abs) -> bool {
        if ((Ch(p) & ~0x20) != letter)
            return true;
        ++p;
        any = true;
        if (Ch(p) == '[') {
            ++p;
            size_t s = p;
            if (Ch(p) == '-' || Ch(p) == '+')
                ++p;
            size_t d = p;
            while (IsDigit(Ch(p)))
                ++p;
            if (p == d || Ch(p) != ']') {
                Error(4014);
                return false;
            }
            Add(rel, int32_t(std::strtol(FText.substr(s, p - s).c_str(), nullptr, 10)));
            ++p;
        } else {
            size_t d = p;
            while (IsDigit(Ch(p)) && p - d < 8)
                ++p;
            Add(abs, p == d ? 0 : int32_t(std::strtol(FText.substr(d, p - d).c_str(), nullptr, 10)));
        }
        return true;
    };
    const size_t mark = FList->size();
    if (!part('R', xttR1C1RowRel, xttR1C1RowAbs) || !part('C', xttR1C1ColRel, xttR1C1ColAbs) || !any) {
        FList->resize(mark);
        return false;
    }
    // Needed because a bare R or C already counts as a part: in "RATE(" the R matches, and the "A"
    // after it shows that this is a name. The tokens added so far are then removed.
    const char n = Ch(p);
    if (IsLetter(n) || IsDigit(n) || n == '_' || n == '.' || n == '(' || static_cast<unsigned char>(n) >= 0x80) {
        FList->resize(mark);
        return false;
    }
    FPos = p;
    return true;
}

bool TXLSTokenizer::R1C1Ref()
{
    if (!R1C1Cell())
        return false;
    if (Ch(FPos) == ':') {
        size_t save = FPos;
        const size_t mark = FList->size();
        ++FPos;
        Add(xttRangeSep);
        // As in A1Ref, a colon without a second cell is left for BinaryOp.
        if (!R1C1Cell()) {
            FList->resize(mark);
            FPos = save;
        }
    }
    return true;
}

bool TXLSTokenizer::NameToken()
{
    size_t p = FPos;
    const char c = Ch(p);
    if (!(IsLetter(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80))
        return false;
    ++p;
    while (p < FEnd) {
        char d = FText[p];
        if (IsNameLetter(d) || d == '_' || d == '.' || d == '?' || d == '\\')
            ++p;
        else
            break;
    }
    AddText(xttName, FText.substr(FPos, p - FPos));
    FPos = p;
    // A bracket right after the name makes it a table. "Table1[Col]" gives xttTableName,
    // xttTableColumn, xttTableClose; the opening "[" has no token of its own.
    if (Ch(FPos) == '[') {
        FList->back().Kind = xttTableName;
        TableList();
    }
    return true;
}

bool TXLSTokenizer::RefOrName()
{
    const size_t start = FPos;
    const size_t mark = FList->size();
    const bool prefix = SheetPrefix();
    if (prefix && Ch(FPos) == '#') {
        ErrorConst();
        return true;
    }
    // References go before names, because "AB12" would also pass as a name. The same prefix serves
    // all of them: "Sheet1!A1", "Sheet1!Total" and "Sheet1!#REF!".
    if (R1C1 ? R1C1Ref() : A1Ref())
        return true;
    if (NameToken())
        return true;
    // The prefix has been used up and its tokens stay in the list, so the result is true even
    // though no reference follows.
    if (prefix) {
        Error(4010);
        return true;
    }
    FList->resize(mark);
    FPos = start;
    return false;
}

// Reads one bracketed item of a table list: "[#Headers]" gives xttTableSpecial with "Headers",
// other text gives xttTableColumn. An empty "[]" is refused.
bool TXLSTokenizer::TableItem()
{
    // At "[".
    size_t p = FPos + 1;
    if (Ch(p) == '#') {
        size_t close = FText.find(']', p);
        if (close == std::string::npos || close >= FEnd)
            return false;
        AddText(xttTableSpecial, FText.substr(p + 1, close - p - 1));
        FPos = close + 1;
        return true;
    }
    size_t s = p;
    while (p < FEnd) {
        char c = FText[p];
        // Steps over the escaped character, so an escaped bracket does not end the name. The
        // apostrophe stays in the token text, and removing it is left to the reader of the list.
        if (c == '\'' && p + 1 < FEnd) {
            p += 2;
            continue;
        }
        if (c == ']' || c == '[' || c == '#')
            break;
        if (static_cast<unsigned char>(c) < 33 && c != ' ')
            break;
        ++p;
    }
    if (Ch(p) != ']' || p == s)
        return false;
    AddText(xttTableColumn, FText.substr(s, p - s));
    FPos = p + 1;
    return true;
}

// "[[#Data],[Jan]:[Mar]]" gives the special item Data, xttListSep, column Jan, xttRangeSep, column
// Mar and xttTableClose. Each turn of the loop reads one item and then the separator or closing
// bracket behind it. "[]" gives just xttTableClose.
bool TXLSTokenizer::TableList()
{
    size_t p = FPos;
    while (Ch(p) == ' ')
        ++p;
    if (Ch(p) != '[')
        return false;
    FPos = p + 1; // the list's own "["
    for (;;) {
        while (Ch(FPos) == ' ')
            ++FPos;
        if (Ch(FPos) == '[') {
            if (!TableItem())
                return false;
        } else if (Ch(FPos) == ']') {
            Add(xttTableClose);
            ++FPos;
            return true;
        } else {
            // A bare column name directly inside the list: Table1[Col].
            size_t s = FPos;
            while (FPos < FEnd && Ch(FPos) != ']' && Ch(FPos) != '[')
                FPos += (Ch(FPos) == '\'' && FPos + 1 < FEnd) ? 2 : 1; // an apostrophe escapes the next character
            if (Ch(FPos) != ']' || FPos == s)
                return false;
            std::string t = FText.substr(s, FPos - s);
            if (!t.empty() && t[0] == '#')
                AddText(xttTableSpecial, t.substr(1));
            else
                AddText(xttTableColumn, t);
            Add(xttTableClose);
            ++FPos;
            return true;
        }
        // Looks past the spaces without moving FPos, because they matter only between two items:
        // "[a] [b]" gets xttTableSpace, while spaces before a separator or "]" are dropped.
        size_t q = FPos;
        while (Ch(q) == ' ')
            ++q;
        char c = Ch(q);
        if (c == ',') {
            Add(xttListSep);
            FPos = q + 1;
        } else if (c == ':') {
            Add(xttRangeSep);
            FPos = q + 1;
        } else if (c == ';') {
            Add(xttArrayRowSep);
            FPos = q + 1;
        } else if (c == ']') {
            Add(xttTableClose);
            FPos = q + 1;
            return true;
        } else if (q > FPos && c == '[') {
            Add(xttTableSpace);
            FPos = q;
        } else {
            return false;
        }
    }
}
