#include "sheet/xlsx/UXLSReadXLSX.h"

#include "platform/UEncoding.h"

#include "core/ULog.h"
#include "core/UStringUtil.h"
#include "sheet/model/XLSFormulaService5.h"
#include "sheet/model/XLSMask5.h"
#include "sheet/model/Xc12Utils5.h"
#include "sheet/xlsx/UXpgBinding.h"
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/xlsx/gen/UXPGDocXLSX.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// Warnings beyond this many are counted, not stored one by one.
constexpr size_t kMaxWarnings = 1000;

uint32_t ArgbToColorRef(uint32_t argb) { return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF); }

// A cell value. The usual short decimals ("45911", "-7919.19") are read
// without the general routine: at most 15 digits make an exact integer m,
// and m / 10^k with k <= 22 is one correctly rounded division of two exact
// doubles, the value the general routine gives; anything else goes there.
bool ParseNumber(std::string_view s, double& v)
{
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    uint64_t m = 0;
    int digits = 0, fraction = -1;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            m = m * 10 + uint64_t(*p - '0');
            if (++digits > 15)
                return TryXmlStrToFloat(s, v);
            if (fraction >= 0)
                ++fraction;
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return TryXmlStrToFloat(s, v);
        }
    }
    // "5.", ".5" and "-" are left to the general routine.
    if (digits == 0 || fraction == 0 || (fraction > 0 && digits == fraction))
        return TryXmlStrToFloat(s, v);
    double d = double(m);
    if (fraction > 0)
        d /= kPow10[fraction];
    v = negative ? -d : d;
    return true;
}

// A cell's number: ParseNumber, except that a value beyond the range of
// doubles (1e400, -1e400, a 400-digit integer) is none: ParseNumber reads it
// as 0. Values too small to hold still read as 0, as a spreadsheet shows them.
enum class TCellNumberRead { Number, NotNumber, OutOfRange };
TCellNumberRead ReadCellNumber(std::string_view s, double& v)
{
    if (!ParseNumber(s, v) || std::isnan(v))
        return TCellNumberRead::NotNumber;
    if (!std::isfinite(v))
        return TCellNumberRead::OutOfRange;
    if (v != 0)
        return TCellNumberRead::Number;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' || s.front() == '+'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    double probe = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), probe);
    if (r.ec != std::errc::result_out_of_range)
        return TCellNumberRead::Number;
    // Out of range: an overflow unless the exponent is negative (an underflow).
    const size_t e = s.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-' ? TCellNumberRead::Number
                                                                              : TCellNumberRead::OutOfRange;
}

// At most 64 bytes of a text from the file, for a message.
std::string Shown(std::string_view s) { return std::string(s.substr(0, 64)) + (s.size() > 64 ? "..." : ""); }

bool ParseIndex(std::string_view s, int64_t& v)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "_xHHHH_" at s[i]; the unit or -1.
int XEscapeAt(std::string_view s, size_t i)
{
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
        return -1;
    int v = 0;
    for (size_t k = 2; k < 6; ++k) {
        int d = HexDigit(s[i + k]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

// ---------------------------------------------------------------------------

std::string TXLSReadXLSX::DecodeXString(std::string_view s, size_t* replaced)
{
    size_t i = s.find("_x");
    if (i == std::string_view::npos)
        return std::string(s);
    std::string out(s.substr(0, i));
    while (i < s.size()) {
        int u = s[i] == '_' ? XEscapeAt(s, i) : -1;
        if (u < 0) {
            out += s[i++];
            continue;
        }
        i += 7;
        uint32_t cp = uint32_t(u);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            int lo = XEscapeAt(s, i);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(lo) - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD; // a lone surrogate half cannot be written as UTF-8
                if (replaced)
                    ++*replaced;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
            if (replaced)
                ++*replaced;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

TXLSReadXLSX::TIsoDate TXLSReadXLSX::IsoDateToSerial(std::string_view text, bool date1904, double& serial)
{
    std::string buf;
    if (text.find('-') == std::string_view::npos && text.find(':') != std::string_view::npos && !text.empty() &&
        text.front() != 'T') {
        buf = "T";
        buf += text;
        text = buf;
    }
    double d = 0; // days since 1899-12-30
    if (!TryXmlStrToDateTime(text, d))
        return TIsoDate::NotDate;
    bool hasDate = !text.empty() && text.front() != 'T';
    if (hasDate) {
        // The first day, 1900-01-01 or 1904-01-01, is serial 1 or 0: a day
        // before it, 1899-12-31 included, has no serial of its own (serial 0
        // of the 1900 system shows as 1900-01-00, a time of day alone).
        const double firstDay = date1904 ? 1462 : 2;
        if (d < firstDay)
            return TIsoDate::BeforeFirstDay;
        // The last day is 9999-12-31: a time that shows, to the second, as
        // 10000-01-01 has no date the sheet can show (its serial would show
        // as a bare number).
        constexpr double kLastDay = 2958465; // 9999-12-31 since 1899-12-30
        if (d >= kLastDay && std::llround((d - kLastDay) * 86400.0) >= 86400)
            return TIsoDate::AfterLastDay;
        if (date1904) {
            d -= 1462;
        } else if (d < 61) {
            // Serials before 1900-03-01 count the non-existent 1900-02-29.
            d -= 1;
        }
    }
    serial = d;
    return TIsoDate::Serial;
}

// ---------------------------------------------------------------------------

TXLSReadXLSX::TXLSReadXLSX(TXc12Manager& manager)
    : FManager(manager), FStyles(*manager.GetStyleSheet()), FSST(*manager.GetSST()), FWorkbook(*manager.GetWorkbook()),
      FFormulas(CreateFormulaService(manager))
{
}
TXLSReadXLSX::~TXLSReadXLSX() = default;

std::string TXLSReadXLSX::Where() const { return FPart.empty() ? std::string() : " (part \"" + FPart + "\")"; }

std::string TXLSReadXLSX::ReplacedText(std::string_view text)
{
    if (FReplaced == 0)
        return {};
    const size_t n = FReplaced;
    FReplaced = 0;
    std::string shown(text.substr(0, 64));
    if (text.size() > 64)
        shown += "...";
    return "holds " +
           (n == 1 ? std::string("a lone UTF-16 surrogate half") : std::to_string(n) + " lone UTF-16 surrogate halves") +
           " (_xD800_ to _xDFFF_ without its pair), which no text can hold: read as U+FFFD in \"" + shown + "\"";
}

std::string TXLSReadXLSX::TextLossText(const TTextLoss& loss) { return XpgTextLossText(loss.Bad, loss.Cut); }

void TXLSReadXLSX::ReportTextLoss(const TXpgReadXML& reader, const std::string& where, bool shown)
{
    // What is left once the cells and strings took theirs lies in no cell's
    // value: a sheet's name, a comment, a header; told without a loss.
    const TTextLoss loss = TakeTextLoss(reader);
    if (loss)
        Warn(where + " " + (shown ? TextLossText(loss) : XpgUnshownTextLossText(loss.Bad, loss.Cut)));
}

void TXLSReadXLSX::WarnReplaced(const std::string& what, std::string_view text)
{
    if (FReplaced != 0)
        Warn(what + " " + ReplacedText(text));
}

void TXLSReadXLSX::Warn(const std::string& message)
{
    ++FWarnings;
    if (FWarnings <= kMaxWarnings) {
        // A cell's warning names its sheet too: the run reports them per workbook.
        const std::string text = FInSheetData && FSheet && message.rfind("Cell ", 0) == 0
                                     ? "Sheet \"" + FSheet->Name + "\", cell " + message.substr(5)
                                     : message;
        // A warning that names its own part last (a chart's, read from the
        // drawing being read) keeps it: its offsets are in that part.
        const size_t named = text.rfind(" (part \"");
        const bool own = named != std::string::npos && text.back() == ')' && text.find('"', named + 8) == text.size() - 2;
        const std::string placed = own ? text : text + Where();
        Warnings.push_back(placed);
        TLogger* log = TLog::GetLogger("Global");
        if (log && log->Accepts(LOG_WARN))
            log->Warn(placed);
    }
}

namespace {

// Bad values kept per element before they are reported with their cell.
constexpr size_t kMaxBadValuesPerElement = 8;

} // namespace

// Every document of a load sends unknown content to the error manager (code
// 2001, dropped unless the manager is told to keep XML read errors) and
// attribute values outside their type to the load's warnings.
void TXLSReadXLSX::SetHandlers(TXPGDocXLSX& doc)
{
    if (TXLSErrorManager* errors = FManager.Errors())
        doc.Errors.SetErrorHandler([errors](TXpgPErrors& e) { errors->Warning(e.LastMessage(), XLSERR_XML_READ); });
    doc.Errors.SetBadValueHandler([this](std::string_view element, std::string_view attribute, std::string_view value) {
        OnBadValue(element, attribute, value);
    });
}

void TXLSReadXLSX::OnBadValue(std::string_view element, std::string_view attribute, std::string_view value)
{
    std::string text = "<" + std::string(element) + "> " + std::string(attribute) + "=\"" +
                       std::string(value.substr(0, 64)) + (value.size() > 64 ? "..." : "") + "\"";
    // The attributes of a cell, its formula and its row wait for the cell (or
    // row), so that the warning can name it.
    if (!FInSheetData || !(element == "c" || element == "f" || element == "row")) {
        Warn((FSheet && FInSheetData ? "Sheet \"" + FSheet->Name + "\": the" : std::string("The")) +
             " attribute value " + text + " is not valid; the attribute's default is used");
        return;
    }
    if (FBadValues.size() < kMaxBadValuesPerElement)
        FBadValues.push_back(std::move(text));
    ++FBadValueCount;
}

void TXLSReadXLSX::FlushBadValues(const std::string& where)
{
    for (const auto& v : FBadValues)
        Warn(where + ": the attribute value " + v + " is not valid; the attribute's default is used");
    if (FBadValueCount > FBadValues.size())
        Warn(where + ": " + std::to_string(FBadValueCount - FBadValues.size()) + " more attribute values are not valid");
    FBadValues.clear();
    FBadValueCount = 0;
}

void TXLSReadXLSX::LoadFromFile(const std::string& fileName)
{
    TXpgFileStream fs(fileName);
    try {
        LoadFromStream(fs);
    } catch (const std::exception& e) {
        throw std::runtime_error("Can not read the workbook \"" + fileName + "\"\n" + e.what());
    }
}

void TXLSReadXLSX::LoadFromStream(TXpgStream& stream)
{
    FWarnings = 0;
    Warnings.clear();
    DirectRowsRead = 0;
    FFileStrings = 0;
    FLostStrings.clear();
    FLostFormats.clear();
    FSstPart.clear();
    FFileCellFormats = 0;
    FHasStyles = false;
    FDateStyles.clear();
    std::fill(std::begin(FIsoFormats), std::end(FIsoFormats), nullptr);
    FManager.Clear();
    FManager.SetVersion(xvExcel2007);
    FManager.BeginLoad();
    // The palette holds the last file's indexed colours; every load starts
    // from the start-up state: entries 0 to 8 empty, the defaults after them.
    std::fill(Xc12IndexColorPalette.begin(), Xc12IndexColorPalette.begin() + 9, 0u);
    InitDefaultPalette();
    try {
        FPart.clear();
        {
            // An encrypted xlsx workbook (or an .xls file) is a compound
            // document, not a ZIP package: say so instead of "no workbook".
            static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
            unsigned char head[8] = {};
            const uint64_t start = stream.Position();
            if (start <= stream.Size() && stream.Size() - start >= sizeof head) {
                stream.ReadExact(head, sizeof head, "the file signature");
                stream.Seek(start);
                if (std::memcmp(head, kCompound, sizeof head) == 0)
                    throw std::runtime_error("The file is a compound document, not a ZIP package: an encrypted "
                                             "workbook must be decrypted first, an .xls file is read as such");
            }
        }
        FOpc.Open(stream);
        for (const auto& w : FOpc.Warnings)
            Warn(w);
        ReadPackageParts();
        ReadStyles();
        ReadSharedStrings();
        ReadWorkbook();
        ReadSheets();
        ReportUnshownLostStrings();
        FPart.clear();
        TXc12FileData& fileData = *FManager.GetFileData();
        {
            // The file data sees the package only while it sorts the unread
            // parts: the container belongs to this reader.
            struct TRelease {
                TXc12FileData& Data;
                ~TRelease() { Data.SetPackage(nullptr); }
            } release{fileData};
            fileData.SetPackage(std::make_unique<TOPCPackageReader>(FOpc));
            fileData.CollectUnreadParts([this](const std::string& w) { Warn(w); });
        }
        if (FWarnings > kMaxWarnings)
            Warnings.push_back(std::to_string(FWarnings - kMaxWarnings) + " more warnings were not listed");
        ReleasePackage();
        FOpc.Close();
        FOpc.Clear();
        FManager.EndLoad();
    } catch (const std::exception& e) {
        std::string where = FPart.empty() ? std::string() : " in part \"" + FPart + "\"";
        FOpc.Close();
        FOpc.Clear();
        FManager.Clear();
        FSheet = nullptr;
        FInSheetData = false;
        FBadValues.clear();
        FBadValueCount = 0;
        throw std::runtime_error("Error reading the xlsx package" + where + "\n" + e.what());
    }
}

// ---------------------------------------------------------------------------
// Styles

TXc12Color TXLSReadXLSX::ConvertColor(const TCT_Color& c) const
{
    TXc12Color r;
    if (c.Auto) {
        MakeAutoColor(0, r);
    } else if (c.Theme >= 0) {
        r = ThemeColor(TXc12ClrSchemeColor(c.Theme <= int(cscFolHLink) ? c.Theme : int(cscDk1)), c.Tint);
    } else if (c.Indexed < 0) {
        MakeARGBColor(uint32_t(c.Rgb), r);
        r.RGB = ArgbToColorRef(uint32_t(c.Rgb));
    } else {
        MakeIndexedColor(c.Indexed, r);
    }
    r.Tint = c.Tint;
    r.RGB = Xc12ColorToRGB(r);
    return r;
}

namespace {

// The font element and the run properties share their children.
template <typename TSrc> void FillFont(const TSrc& f, TXc12Font& dst, const std::function<TXc12Color(const TCT_Color&)>& conv)
{
    dst.Clear();
    if (f.Charset.IsAssigned())
        dst.SetCharset(f.Charset.Val);
    TXc12Color color;
    if (f.Color.IsAssigned())
        color = conv(f.Color);
    else
        MakeAutoColor(0, color);
    dst.SetColor(color);
    if (f.Name.IsAssigned())
        dst.SetName(f.Name.Val);
    if (f.Family.IsAssigned())
        dst.SetFamily(f.Family.Val);
    if (f.Scheme.IsAssigned() && f.Scheme.Val != 255)
        dst.SetScheme(f.Scheme.Val);
    // Underline values: single, double, singleAccounting, doubleAccounting, none.
    if (f.U.IsAssigned() && f.U.Val < 4)
        dst.SetUnderline(TXc12Underline(f.U.Val + 1));
    if (f.VertAlign.IsAssigned() && f.VertAlign.Val <= 2)
        dst.SetSubSuperscript(TXc12SubSuperscript(f.VertAlign.Val));
    if (f.Sz.IsAssigned())
        dst.SetSize(f.Sz.Val);
    TXc12FontStyles st = 0;
    auto flag = [&st](const TCT_BooleanProperty& p, TXc12FontStyle s) {
        if (p.IsAssigned() && p.Val)
            st |= FontStyleBit(s);
    };
    flag(f.B, xfsBold);
    flag(f.I, xfsItalic);
    flag(f.Strike, xfsStrikeOut);
    flag(f.Outline, xfsOutline);
    flag(f.Shadow, xfsShadow);
    flag(f.Condense, xfsCondense);
    flag(f.Extend, xfsExtend);
    dst.SetStyle(st);
}

} // namespace

void TXLSReadXLSX::ApplyFont(const TCT_Font& src, TXc12Font& dst)
{
    FillFont(src, dst, [this](const TCT_Color& c) { return ConvertColor(c); });
}

TXc12Font* TXLSReadXLSX::FontFromRunProperties(const TCT_RPrElt& rpr)
{
    TXc12Fonts* fonts = FStyles.GetFonts();
    auto tmp = std::make_unique<TXc12Font>(fonts);
    FillFont(rpr, *tmp, [this](const TCT_Color& c) { return ConvertColor(c); });
    if (TXc12Font* found = fonts->Find(tmp.get())) {
        found->IncUseCount();
        return found;
    }
    // A run font the style sheet does not list is added, not refused.
    TXc12Font* added = fonts->AddFont(std::move(tmp));
    added->IncUseCount();
    return added;
}

void TXLSReadXLSX::ApplyFill(const TCT_Fill& src, TXc12Fill& dst)
{
    if (src.PatternFill.IsAssigned()) {
        uint8_t pt = src.PatternFill.PatternType;
        dst.SetPatternType(pt == 255 || pt > efpGray0625 ? efpNone : TXc12FillPattern(pt));
        if (src.PatternFill.FgColor.IsAssigned())
            dst.SetFgColor(ConvertColor(src.PatternFill.FgColor));
        if (src.PatternFill.BgColor.IsAssigned())
            dst.SetBgColor(ConvertColor(src.PatternFill.BgColor));
    } else if (src.GradientFill.IsAssigned()) {
        const TCT_GradientFill& g = src.GradientFill;
        dst.SetIsGradient(true);
        TXc12GradientFill* gf = dst.GetGradient();
        if (!gf)
            return;
        for (const auto& stop : g.Stop)
            gf->GetStops()->AddStop(ConvertColor(stop->Color), stop->Position);
        gf->SetGradientType(g.Type);
        gf->SetDegree(g.Degree);
        gf->SetLeft(g.Left);
        gf->SetRight(g.Right);
        gf->SetTop(g.Top);
        gf->SetBottom(g.Bottom);
    }
}

void TXLSReadXLSX::ApplyBorderPr(const TCT_BorderPr& src, TXc12BorderPr& dst)
{
    dst.Style = src.Style <= cbsSlantedDashDot ? TXc12CellBorderStyle(src.Style) : cbsNone;
    if (src.Color.IsAssigned())
        dst.Color = ConvertColor(src.Color);
}

void TXLSReadXLSX::ApplyBorder(const TCT_Border& src, TXc12Border& dst)
{
    dst.SetOptions(uint8_t((src.DiagonalDown ? 1 : 0) | (src.DiagonalUp ? 2 : 0) | (src.Outline ? 4 : 0)));
    ApplyBorderPr(src.Left.IsAssigned() ? src.Left : src.Start, dst.Left());
    ApplyBorderPr(src.Right.IsAssigned() ? src.Right : src.End, dst.Right());
    ApplyBorderPr(src.Top, dst.Top());
    ApplyBorderPr(src.Bottom, dst.Bottom());
    ApplyBorderPr(src.Diagonal, dst.Diagonal());
    ApplyBorderPr(src.Vertical, dst.Vertical());
    ApplyBorderPr(src.Horizontal, dst.Horizontal());
}

void TXLSReadXLSX::ApplyAlignment(const TCT_CellAlignment& src, TXc12CellAlignment& dst)
{
    dst.SetHorizAlignment(src.Horizontal == 255 ? 0 : src.Horizontal);
    dst.SetVertAlignment(src.Vertical == 255 ? 2 : src.Vertical);
    dst.SetRotation(src.TextRotation);
    dst.SetOptions(uint8_t((src.WrapText ? 1 : 0) | (src.ShrinkToFit ? 2 : 0) | (src.JustifyLastLine ? 4 : 0)));
    dst.SetIndent(src.Indent);
    dst.SetRelativeIndent(src.RelativeIndent);
    dst.SetReadingOrder(uint8_t(src.ReadingOrder));
}

void TXLSReadXLSX::ReadStyles()
{
    std::string part;
    auto s = FOpc.OpenStyles(&part);
    if (!s)
        return;
    FPart = part;
    TXPGDocXLSX doc;
    SetHandlers(doc);
    StartTextLoss();
    doc.LoadFromStream(*s);
    TCT_Stylesheet& ss = doc.GetStyleSheet();
    // A number format's code is shown in the cells that use it; a font's
    // name is not.
    bool codeChanged = false;
    for (const auto& nf : ss.NumFmts.NumFmt)
        codeChanged = codeChanged || nf->FormatCode.find("\xEF\xBF\xBD") != std::string::npos;
    ReportTextLoss(doc.Reader, "The styles part \"" + part + "\"", codeChanged);
    TXc12DataStyleSheet& st = FStyles;

    // An id is read whole, never narrowed: one beyond the format table can
    // not wrap round onto a built-in id and redefine it.
    TXc12NumberFormats* numFmts = st.GetNumFmts();
    for (const auto& nf : ss.NumFmts.NumFmt) {
        int64_t id = -1;
        const std::string shown = nf->NumFmtId.substr(0, 32);
        if (!ParseIndex(nf->NumFmtId, id) || id < 0 || id > TXc12NumberFormats::MaxId) {
            Warn("Number format id \"" + shown + "\" is not a valid format id (0 to " +
                 std::to_string(TXc12NumberFormats::MaxId) + "); the format \"" + nf->FormatCode.substr(0, 64) +
                 "\" is left out");
            continue;
        }
        if (!numFmts->DefineFormat(nf->FormatCode, id))
            Warn("Number format id " + shown + " can not be stored; it is left out");
    }

    // The model's k-th entry is the file's k-th: fixed defaults are refilled
    // in place, further entries appended. Fewer entries than the defaults
    // leave the remaining defaults as they are.
    TXc12Fonts* fonts = st.GetFonts();
    for (int k = 0; k < ss.Fonts.Font.GetCount(); ++k) {
        TXc12Font* f = k < fonts->FixedCount() && k < fonts->Count() ? fonts->GetItems(k) : fonts->Add();
        ApplyFont(*ss.Fonts.Font.GetItems(k), *f);
    }
    TXc12Fills* fills = st.GetFills();
    for (int k = 0; k < ss.Fills.Fill.GetCount(); ++k) {
        TXc12Fill* f = k < fills->FixedCount() && k < fills->Count() ? fills->GetItems(k) : fills->Add();
        if (k < fills->FixedCount())
            f->Clear();
        ApplyFill(*ss.Fills.Fill.GetItems(k), *f);
    }
    TXc12Borders* borders = st.GetBorders();
    for (int k = 0; k < ss.Borders.Border.GetCount(); ++k) {
        TXc12Border* b = k < borders->FixedCount() && k < borders->Count() ? borders->GetItems(k) : borders->Add();
        if (k < borders->FixedCount())
            b->Clear();
        ApplyBorder(*ss.Borders.Border.GetItems(k), *b);
    }

    auto readXfs = [&](TXPGBaseObjectList<TCT_Xf>& list, TXc12XFs* xfs, const char* what) {
        for (int k = 0; k < list.GetCount(); ++k) {
            const TCT_Xf& x = *list.GetItems(k);
            TXc12XF* xf = k < xfs->FixedCount() && k < xfs->Count() ? xfs->GetItems(k) : xfs->Add();
            xf->SetApply(uint8_t((x.ApplyNumberFormat ? 1 : 0) | (x.ApplyFont ? 2 : 0) | (x.ApplyFill ? 4 : 0) |
                                 (x.ApplyBorder ? 8 : 0) | (x.ApplyAlignment ? 16 : 0) | (x.ApplyProtection ? 32 : 0)));
            auto bad = [&](const char* kind, int id) {
                Warn(std::string(what) + " " + std::to_string(k) + " names " + kind + " " + std::to_string(id) +
                     ", which is not defined; the default is used");
            };
            if (x.FillId >= 0 && x.FillId < fills->Count())
                xf->SetFill(fills->GetItems(x.FillId));
            else
                bad("fill", x.FillId), xf->SetFill(fills->GetItems(0));
            if (x.BorderId >= 0 && x.BorderId < borders->Count())
                xf->SetBorder(borders->GetItems(x.BorderId));
            else
                bad("border", x.BorderId), xf->SetBorder(borders->GetItems(0));
            if (x.FontId >= 0 && x.FontId < fonts->Count())
                xf->SetFont(fonts->GetItems(x.FontId));
            else
                bad("font", x.FontId), xf->SetFont(fonts->GetItems(0));
            TXc12NumberFormat* nf = x.NumFmtId >= 0 ? numFmts->Find(x.NumFmtId) : nullptr;
            if (!nf) {
                bad("number format", x.NumFmtId);
                nf = numFmts->GetItems(0);
                // The numbers of the cells that name this format show as
                // General, not as the sheet shows them: those cells are named
                // when the sheets are read.
                if (xfs == st.GetXFs()) {
                    FLostFormats.resize(size_t(k) + 1, kNoLostFormat);
                    FLostFormats[size_t(k)] = x.NumFmtId;
                }
            }
            xf->SetNumFmt(nf);
            TXc12XFs* styleXfs = st.GetStyleXFs();
            if (xfs != styleXfs && x.XfId >= 0 && x.XfId < styleXfs->Count())
                xf->SetStyleXF(styleXfs->GetItems(x.XfId));
            if (x.Alignment.IsAssigned())
                ApplyAlignment(x.Alignment, *xf->GetAlignment());
            if (x.Protection.IsAssigned())
                xf->SetProtection(uint8_t((x.Protection.Locked ? 1 : 0) | (x.Protection.Hidden ? 2 : 0)));
            xf->SetQuotePrefix(x.QuotePrefix);
            xf->SetPivotButton(x.PivotButton);
        }
    };
    readXfs(ss.CellStyleXfs.Xf, st.GetStyleXFs(), "Cell style format");
    readXfs(ss.CellXfs.Xf, st.GetXFs(), "Cell format");
    FHasStyles = true;
    FFileCellFormats = std::min(ss.CellXfs.Xf.GetCount(), st.GetXFs()->Count());

    for (const auto& cs : ss.CellStyles.CellStyle) {
        TXc12CellStyle* m = st.GetCellStyles()->FindOrAdd(cs->Name);
        m->SetBuiltinId(cs->BuiltinId);
        m->SetCustomBuiltin(cs->CustomBuiltin);
        m->SetHidden(cs->Hidden);
        m->SetLevel(cs->ILevel);
        if (cs->XfId >= 0 && cs->XfId < st.GetStyleXFs()->Count()) {
            TXc12XF* xf = st.GetStyleXFs()->GetItems(cs->XfId);
            m->SetXF(xf);
            st.GetXFEditor()->UseXF(xf);
        } else {
            Warn("Cell style \"" + cs->Name + "\" names style format " + std::to_string(cs->XfId) + ", which is not defined");
        }
    }

    for (const auto& dx : ss.Dxfs.Dxf) {
        TXc12DXF* d = st.GetDXFs()->Add();
        if (dx->Font.IsAssigned())
            ApplyFont(dx->Font, *d->AddFont());
        if (dx->NumFmt.IsAssigned())
            d->AddNumFmt()->SetMask(dx->NumFmt.FormatCode);
        if (dx->Fill.IsAssigned())
            ApplyFill(dx->Fill, *d->AddFill());
        if (dx->Alignment.IsAssigned())
            ApplyAlignment(dx->Alignment, *d->AddAlignment());
        if (dx->Border.IsAssigned())
            ApplyBorder(dx->Border, *d->AddBorder());
        if (dx->Protection.IsAssigned())
            d->Protection = uint8_t((dx->Protection.Locked ? 1 : 0) | (dx->Protection.Hidden ? 2 : 0));
    }

    TXc12TableStyles* ts = st.GetTableStyles();
    ts->DefaultTableStyle = ss.TableStyles.DefaultTableStyle;
    ts->DefaultPivotStyle = ss.TableStyles.DefaultPivotStyle;
    for (const auto& t : ss.TableStyles.TableStyle) {
        TXc12TableStyle* m = ts->Add();
        m->SetName(t->Name);
        m->SetPivot(t->Pivot);
        m->SetTable(t->Table);
        for (const auto& e : t->TableStyleElement) {
            TXc12TableStyleElement* me = m->GetElements()->Add();
            me->SetElementType(e->Type);
            me->SetSize(e->Size);
            if (e->DxfId >= 0 && e->DxfId < st.GetDXFs()->Count())
                me->SetDxf(st.GetDXFs()->GetItems(e->DxfId));
        }
    }

    // The palette has 66 entries; a longer list is cut there.
    const auto& idx = ss.Colors.IndexedColors.RgbColor;
    for (int i = 0; i < idx.GetCount(); ++i) {
        uint32_t argb = uint32_t(idx.GetItems(i)->Rgb);
        st.GetIndexedColors()->Add()->SetRGB(argb);
        if (size_t(i) < Xc12IndexColorPalette.size())
            Xc12IndexColorPalette[size_t(i)] = ArgbToColorRef(argb);
    }
    if (size_t(idx.GetCount()) > Xc12IndexColorPalette.size())
        Warn("The style sheet lists " + std::to_string(idx.GetCount()) + " indexed colours; the palette keeps the first " +
             std::to_string(Xc12IndexColorPalette.size()));
    if (idx.GetCount() > 0)
        st.UpdateIndexedColors();
    for (const auto& c : ss.Colors.MruColors.Color)
        st.GetMRUColors()->AddColor(ConvertColor(*c));
}

// ---------------------------------------------------------------------------
// Shared strings and rich text

void TXLSReadXLSX::ReadRichText(TCT_Rst& rst, std::string& text, TXc12DynFontRunArray& runs)
{
    // The binding's text is not read again: taken, not copied (a long text
    // is held once less).
    if (rst.T.find("_x") == std::string::npos)
        text.swap(rst.T);
    else
        text = DecodeCellText(rst.T);
    runs.clear();
    TXc12Font* deflt = FStyles.GetFonts()->GetDefaultFont();
    for (int i = 0; i < rst.R.GetCount(); ++i) {
        TCT_RElt& r = *rst.R.GetItems(i);
        // A first run without properties (and no plain text before it) is the
        // unformatted start of the text.
        bool makesRun = !(i == 0 && text.empty() && !r.RPr.IsAssigned());
        if (makesRun) {
            TXc12FontRun run;
            run.FirstChar = int32_t(Xc12Utf8Length(text));
            run.Font = r.RPr.IsAssigned() ? FontFromRunProperties(r.RPr) : deflt;
            runs.push_back(run);
        }
        text += DecodeCellText(r.T);
    }
}

void TXLSReadXLSX::OnSharedString(TCT_Rst& rst, const TTextLoss& loss)
{
    // A lone surrogate half, bytes that are no UTF-8 or a text cut change the
    // text of the cells that show the string: they are named when the sheets
    // are read.
    const int32_t index = FSST.Count();
    if (loss)
        NoteLostString(index, TextLossText(loss));
    if (rst.R.GetCount() == 0) {
        if (rst.T.find("_x") == std::string::npos) {
            FSST.AddString(rst.T);
        } else {
            FReplaced = 0;
            FRich = DecodeCellText(rst.T);
            if (FReplaced)
                NoteLostString(index, ReplacedText(FRich));
            FSST.AddString(FRich);
        }
        return;
    }
    FReplaced = 0;
    ReadRichText(rst, FRich, FRuns);
    if (FReplaced)
        NoteLostString(index, ReplacedText(FRich));
    FSST.AddFormattedString(FRich, FRuns);
}

void TXLSReadXLSX::NoteLostString(int32_t index, const std::string& why)
{
    // Indexes come in rising order; a string that loses more than one
    // element is told by the first, and a replaced surrogate beside it too.
    if (!FLostStrings.empty() && FLostStrings.back().Index == index) {
        if (why.rfind("holds ", 0) == 0)
            FLostStrings.back().Why += "; it also " + why;
        return;
    }
    FLostStrings.push_back({index, why});
}

void TXLSReadXLSX::NoteLostStringCell(int64_t index, int32_t col, int32_t row)
{
    const auto it = std::lower_bound(FLostStrings.begin(), FLostStrings.end(), index,
                                     [](const TLostString& s, int64_t i) { return s.Index < i; });
    if (it == FLostStrings.end() || it->Index != index)
        return;
    it->Shown = true;
    FLostCells.Note(it->Index, col, row, 3);
}

void TXLSReadXLSX::NoteLostFormatCell(const TCT_Cell& cell, int32_t style, int32_t col, int32_t row)
{
    // A number (or a date, or a formula's number) is shown through its
    // format; a text, a boolean or an error is not.
    if (style < 0 || size_t(style) >= FLostFormats.size() || FLostFormats[size_t(style)] == kNoLostFormat ||
        !(cell.T == 1 || cell.T == 2) || cell.V.empty())
        return;
    FLostFormatCells.Note(style, col, row, 5);
}

void TXLSReadXLSX::ReportLostFormatCells(const std::string& sheet)
{
    if (FLostFormatCells.Count == 0)
        return;
    const int64_t xf = FLostFormatCells.FirstKey;
    Warn("Sheet \"" + sheet + "\", cell " + FLostFormatCells.First.front() + ": its cell format " + std::to_string(xf) +
         " names number format " + std::to_string(FLostFormats[size_t(xf)]) +
         ", which is not defined; the General format is used" +
         FLostFormatCells.MoreText("a number through such a format"));
    FLostFormatCells = {};
}

void TXLSReadXLSX::ReportLostStringCells(const std::string& sheet)
{
    if (FLostCells.Count == 0)
        return;
    const auto it = std::lower_bound(FLostStrings.begin(), FLostStrings.end(), FLostCells.FirstKey,
                                     [](const TLostString& s, int64_t i) { return s.Index < i; });
    const std::string text = "Sheet \"" + sheet + "\", cell " + FLostCells.First.front() + ": shared string " +
                             std::to_string(FLostCells.FirstKey) + ", which the cell shows, " + it->Why +
                             FLostCells.MoreText("such strings");
    // Its lines and offsets are the shared strings' part's.
    Warn(text + " (part \"" + FSstPart + "\")");
    FLostCells = {};
}

void TXLSReadXLSX::ReportUnshownLostStrings()
{
    int64_t count = 0;
    const TLostString* first = nullptr;
    for (const TLostString& s : FLostStrings)
        if (!s.Shown && count++ == 0)
            first = &s;
    if (count == 0)
        return;
    const std::string saved = FPart;
    FPart = FSstPart;
    Warn("The shared strings: " + std::to_string(count) + (count == 1 ? " string" : " strings") +
         " that no cell shows " + (count == 1 ? "is" : "are") + " not read as the file holds " +
         (count == 1 ? "it" : "them") + " (the first: shared string " + std::to_string(first->Index) + ", which " +
         first->Why + ")");
    FPart = saved;
}

void TXLSReadXLSX::ReadSharedStrings()
{
    std::string part;
    auto s = FOpc.OpenSharedStrings(&part);
    if (!s)
        return;
    FPart = part;
    TXPGDocXLSX doc;
    SetHandlers(doc);
    doc.GetSst().OnSi = [this, &doc](TCT_Rst& rst) { OnSharedString(rst, TakeTextLoss(doc.Reader)); };
    FDropped = {};
    doc.Reader.SetUnknownElementHandler([this, &doc](const TXPGBase& parent, bool inRead) {
        OnUnknownSstElement(doc.Reader, parent, inRead, doc.Root, doc.GetSst(), doc.GetSst().Si);
    });
    FSstPart = part;
    StartTextLoss();
    doc.LoadFromStream(*s);
    ReportTextLoss(doc.Reader, "The shared strings part \"" + part + "\" (outside its strings)");
    ReportDropped("The shared strings: ", "");
    FFileStrings = FSST.Count();
}

// ---------------------------------------------------------------------------
// Elements the bindings do not take

std::string TXLSReadXLSX::DroppedName(const TXPGReader& reader)
{
    std::string name = "<" + Shown(reader.QualifiedView()) + ">";
    const uint16_t ns = reader.ElementNs();
    if (ns != nsSpreadsheetML && ns != nsNone)
        name += " in the namespace \"" + Shown(reader.ElementNamespaceUri()) + "\"";
    return name;
}

void TXLSReadXLSX::NoteDropped(const TXPGReader& reader, const std::string& at)
{
    if (FDropped.Count++ == 0)
        FDropped.First = DroppedName(reader) + (at.empty() ? "" : " " + at) + ", line " +
                         std::to_string(reader.Line() + 1) + ", offset " + std::to_string(reader.TagOffset());
}

void TXLSReadXLSX::ReportDropped(const std::string& where, const char* what)
{
    if (FDropped.Count == 0)
        return;
    const bool one = FDropped.Count == 1;
    Warn(where + std::to_string(FDropped.Count) + (one ? " element " : " elements ") + what + (*what ? " " : "") +
         "that the reader does not know as SpreadsheetML " + (one ? "is" : "are") +
         " left out with what " + (one ? "it holds" : "they hold") + " (the first: " + FDropped.First + ")");
    FDropped = {};
}

// A part whose document element the root does not know reads as empty; an
// unknown element in the sheet data drops what it holds, and so does an
// element inside a value or a text (the text around it is kept whole). Elements of a
// namespace an mc:Ignorable lists are passed over without a word, as markup
// compatibility asks (a reader that does not know them is meant to ignore
// them), and so are the entries (ext) of an extension list. Called only for
// elements the bindings did not take: no cost per cell.
void TXLSReadXLSX::OnUnknownSheetElement(TXPGReader& reader, const TXPGBase& parent, bool inRead,
                                         const TXPGBase& root, const TXPGBase& worksheet)
{
    // A document element is never passed over, even one of a namespace the
    // part calls ignorable: without a worksheet element the sheet has no cells.
    if (!inRead && &parent == &root) {
        Warn("Sheet \"" + FSheet->Name + "\": the part's document element " + DroppedName(reader) +
             " is no SpreadsheetML worksheet; no cell of the sheet is read");
        return;
    }
    if (reader.ElementIgnorable())
        return;
    // Where an element inside the current row stands: its cell, or the row.
    const auto inRow = [&]() -> std::string {
        const TCT_Cell& c = FRowObj->C;
        // The row's place is taken at its first cell's end: an element inside
        // that cell comes before it.
        if (FCurRow < 0 && reader.Within(FRowObj))
            BeginRowCells();
        if (reader.Within(&c))
            return "in cell " + (c.R.empty() ? FormatCellRef(FNextCol, FCurRow) : Shown(c.R));
        if (reader.Within(FRowObj))
            return "in row " + std::to_string(FCurRow + 1);
        return std::string();
    };
    if (inRead) {
        if (reader.LocalView() == "ext" || !FSheetDataObj || !reader.Within(FSheetDataObj))
            return;
        NoteDropped(reader, inRow());
        return;
    }
    const std::string_view local = reader.LocalView();
    if (&parent == &worksheet) {
        if (local == "sheetData")
            NoteDropped(reader, "with every cell of the sheet");
        return; // the rest of the worksheet's periphery goes to the error sink as before
    }
    if (!FSheetDataObj || !reader.Within(FSheetDataObj))
        return;
    auto attr = [&](std::string_view name) {
        TXpgXMLAttributeList& a = reader.Attributes();
        const int i = a.Find(name);
        return i < 0 ? std::string_view() : a.ValueView(i);
    };
    std::string at;
    if (&parent == FSheetDataObj) {
        if (local == "row") {
            // The row takes its place: rows without r after it follow it.
            const std::string_view r = attr("r");
            int64_t n = 0;
            if (r.empty()) {
                n = ++FNextRow;
            } else if (!ParseIndex(r, n) || n < 1 || n > 1048576) {
                n = 0; // outside the sheet: moves no row, as a row of ours would not
            } else {
                FNextRow = int32_t(n);
            }
            at = "at row " + (n ? std::to_string(n) : "\"" + Shown(r) + "\"");
        }
    } else if (&parent == FRowObj) {
        if (FCurRow < 0)
            BeginRowCells();
        if (local == "c") {
            // The cell takes its place: cells without r after it follow it.
            const std::string_view r = attr("r");
            int32_t col = FNextCol, row = FCurRow;
            if (r.empty() || (ParseCellRefIgnoreAbs(r, col, row) && IsValidCell(col, row))) {
                FNextCol = col + 1;
                at = "at cell " + FormatCellRef(col, row);
            } else {
                at = "at cell reference \"" + Shown(r) + "\"";
            }
        } else {
            at = "in row " + std::to_string(FCurRow + 1);
        }
    } else {
        at = inRow();
    }
    NoteDropped(reader, at);
}

void TXLSReadXLSX::OnUnknownSstElement(const TXPGReader& reader, const TXPGBase& parent, bool inRead,
                                       const TXPGBase& root, const TXPGBase& sst, const TXPGBase& si)
{
    // Without its string table element the part holds no string, ignorable or not.
    if (!inRead && &parent == &root) {
        Warn("The shared strings part's document element " + DroppedName(reader) +
             " is no SpreadsheetML string table; no shared string is read");
        return;
    }
    if (reader.ElementIgnorable())
        return;
    // What a string item loses changes the cells that show it: they are
    // named when the sheets are read (the string's place says nothing to a
    // user).
    const auto where = [&] {
        return DroppedName(reader) + ", line " + std::to_string(reader.Line() + 1) + ", offset " +
               std::to_string(reader.TagOffset());
    };
    const auto lost = [&] {
        NoteLostString(FSST.Count(), "lost an element that the reader does not know as SpreadsheetML, left out with "
                                     "what it holds (" + where() + ")");
    };
    if (inRead) {
        if (reader.LocalView() != "ext" && reader.Within(&si))
            lost();
        return;
    }
    if (&parent == &sst) {
        if (reader.LocalView() != "si")
            return NoteDropped(reader, std::string());
        // A string item left out keeps its index as an empty text: the cells
        // that name the ones after it still find theirs.
        NoteLostString(FSST.Count(), "is an item that the reader does not know as SpreadsheetML (" + where() +
                                         "), left out with what it holds: it reads as an empty text");
        FSST.AddString(std::string());
        return;
    }
    if (reader.Within(&si))
        lost();
}

// ---------------------------------------------------------------------------
// Workbook and sheets

void TXLSReadXLSX::OnDefinedName(TCT_DefinedName& n)
{
    TXc12DefinedName* d = FWorkbook.DefinedNames.Add(n.Name, n.LocalSheetId);
    d->SetFormula(n.Content);
    d->Comment = n.Comment;
    d->CustomMenu = n.CustomMenu;
    d->Description = n.Description;
    d->Help = n.Help;
    d->StatusBar = n.StatusBar;
    d->Hidden = n.Hidden;
    d->Function = n.Function;
    d->VbProcedure = n.VbProcedure;
    d->Xlm = n.Xlm;
    d->FunctionGroupId = n.FunctionGroupId;
    d->ShortcutKey = n.ShortcutKey;
    d->PublishToServer = n.PublishToServer;
    d->WorkbookParameter = n.WorkbookParameter;
}

void TXLSReadXLSX::ReadWorkbook()
{
    auto s = FOpc.OpenWorkbook();
    if (!s)
        throw std::runtime_error("Can not find workbook in OPC");
    FPart = FOpc.WorkbookPart()->GetFullPath();
    TXPGDocXLSX doc;
    SetHandlers(doc);
    doc.GetWorkbook().DefinedNames.OnDefinedName = [this](TCT_DefinedName& n) { OnDefinedName(n); };
    // A workbook part that is no workbook lists no sheet: the error that
    // then finds no sheet gives this reason.
    bool unknownRoot = false;
    doc.Reader.SetUnknownElementHandler([this, &doc, &unknownRoot](const TXPGBase& parent, bool inRead) {
        if (inRead || &parent != &doc.Root)
            return; // the document element is never passed over, ignorable or not
        unknownRoot = true;
        Warn("The workbook part's document element " + DroppedName(doc.Reader) +
             " is no SpreadsheetML workbook; no sheet is read");
    });
    StartTextLoss();
    doc.LoadFromStream(*s);
    ReportTextLoss(doc.Reader, "The workbook part \"" + FPart + "\"");
    TCT_Workbook& wb = doc.GetWorkbook();
    if (!wb.IsAssigned() && !unknownRoot)
        Warn("The workbook part holds no XML element; no sheet is read");
    TXc12DataWorkbook& m = FWorkbook;

    if (wb.FileVersion.IsAssigned()) {
        m.FileVersion.SetAppName(wb.FileVersion.AppName);
        m.FileVersion.SetLastEdited(wb.FileVersion.LastEdited);
        m.FileVersion.SetLowestEdited(wb.FileVersion.LowestEdited);
        m.FileVersion.SetRupBuild(wb.FileVersion.RupBuild);
        m.FileVersion.SetCodeName(wb.FileVersion.CodeName);
    }
    if (wb.FileSharing.IsAssigned()) {
        m.FileSharing.ReadOnlyRecommended = wb.FileSharing.ReadOnlyRecommended;
        m.FileSharing.UserName = wb.FileSharing.UserName;
        m.FileSharing.ReservationPassword = wb.FileSharing.ReservationPassword;
    }
    const TCT_WorkbookPr& pr = wb.WorkbookPr;
    m.WorkbookPr.Date1904 = pr.Date1904;
    if (pr.IsAssigned()) {
        m.WorkbookPr.ShowObjects = pr.ShowObjects <= 2 ? pr.ShowObjects : 0;
        m.WorkbookPr.ShowBorderUnselectedTables = pr.ShowBorderUnselectedTables;
        m.WorkbookPr.FilterPrivacy = pr.FilterPrivacy;
        m.WorkbookPr.PromptedSolutions = pr.PromptedSolutions;
        m.WorkbookPr.ShowInkAnnotation = pr.ShowInkAnnotation;
        m.WorkbookPr.BackupFile = pr.BackupFile;
        m.WorkbookPr.SaveExternalLinkValues = pr.SaveExternalLinkValues;
        m.WorkbookPr.UpdateLinks = pr.UpdateLinks <= 2 ? pr.UpdateLinks : 0;
        m.WorkbookPr.CodeName = pr.CodeName;
        m.WorkbookPr.HidePivotFieldList = pr.HidePivotFieldList;
        m.WorkbookPr.ShowPivotChartFilter = pr.ShowPivotChartFilter;
        m.WorkbookPr.AllowRefreshQuery = pr.AllowRefreshQuery;
        m.WorkbookPr.PublishItems = pr.PublishItems;
        m.WorkbookPr.CheckCompatibility = pr.CheckCompatibility;
        m.WorkbookPr.AutoCompressPictures = pr.AutoCompressPictures;
        m.WorkbookPr.RefreshAllConnections = pr.RefreshAllConnections;
        if (pr.DefaultThemeVersion != 0)
            m.WorkbookPr.DefaultThemeVersion = pr.DefaultThemeVersion;
    }
    if (wb.WorkbookProtection.IsAssigned()) {
        m.WorkbookProtection.WorkbookPassword = wb.WorkbookProtection.WorkbookPassword;
        m.WorkbookProtection.RevisionsPassword = wb.WorkbookProtection.RevisionsPassword;
        m.WorkbookProtection.LockStructure = wb.WorkbookProtection.LockStructure;
        m.WorkbookProtection.LockWindows = wb.WorkbookProtection.LockWindows;
        m.WorkbookProtection.LockRevision = wb.WorkbookProtection.LockRevision;
    }
    // With at least one view in the file the default view is replaced.
    if (wb.BookViews.WorkbookView.GetCount() > 0) {
        m.BookViews.Reset(false);
        for (const auto& v : wb.BookViews.WorkbookView) {
            TXc12BookView* bv = m.BookViews.Add();
            bv->Visibility = v->Visibility <= 2 ? v->Visibility : 0;
            bv->Minimized = v->Minimized;
            bv->ShowHorizontalScroll = v->ShowHorizontalScroll;
            bv->ShowVerticalScroll = v->ShowVerticalScroll;
            bv->ShowSheetTabs = v->ShowSheetTabs;
            bv->XWindow = v->XWindow;
            bv->YWindow = v->YWindow;
            bv->WindowWidth = v->WindowWidth;
            bv->WindowHeight = v->WindowHeight;
            bv->TabRatio = v->TabRatio;
            bv->FirstSheet = v->FirstSheet;
            bv->ActiveTab = v->ActiveTab;
            bv->AutoFilterDateGrouping = v->AutoFilterDateGrouping;
        }
    }
    if (wb.CalcPr.IsAssigned()) {
        const TCT_CalcPr& c = wb.CalcPr;
        m.CalcPr.CalcId = c.CalcId;
        m.CalcPr.CalcMode = c.CalcMode <= 2 ? c.CalcMode : 1;
        m.CalcPr.FullCalcOnLoad = c.FullCalcOnLoad;
        m.CalcPr.RefMode = c.RefMode <= 1 ? c.RefMode : 0;
        m.CalcPr.Iterate = c.Iterate;
        m.CalcPr.IterateCount = c.IterateCount;
        m.CalcPr.IterateDelta = c.IterateDelta;
        m.CalcPr.FullPrecision = c.FullPrecision;
        m.CalcPr.CalcCompleted = c.CalcCompleted;
        m.CalcPr.CalcOnSave = c.CalcOnSave;
        m.CalcPr.ConcurrentCalc = c.ConcurrentCalc;
        m.CalcPr.ConcurrentManualCount = c.ConcurrentManualCount;
        m.CalcPr.ForceFullCalc = c.ForceFullCalc;
    }
    for (const auto& fr : wb.FileRecoveryPr) {
        TXc12FileRecoveryPr* r = m.FileRecoveryPrs.Add();
        r->AutoRecover = fr->AutoRecover;
        r->CrashSave = fr->CrashSave;
        r->DataExtractLoad = fr->DataExtractLoad;
        r->RepairLoad = fr->RepairLoad;
    }
    ReadWorkbookPeriphery(wb);
    for (const auto& sh : wb.Sheets.Sheet) {
        TXc12Sheet* x = m.Sheets.Add();
        x->Name = sh->Name;
        x->SheetId = sh->SheetId;
        x->State = sh->State <= 2 ? sh->State : XC12_SHEET_VISIBLE;
        x->RId = sh->RId;
    }
    ReadWorkbookParts(wb);
}

void TXLSReadXLSX::ReadSheets()
{
    // First the worksheets in the order of the sheet list (their index is
    // their position), then their parts; the worksheets carry the names,
    // states and relationship ids from then on.
    TXc12DataWorksheets& sheets = *FManager.GetWorksheets();
    TXc12Sheets& list = FWorkbook.Sheets;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TXc12Sheet& e = *list[i];
        TXc12DataWorksheet* ws = sheets.Add(e.SheetId - 1);
        ws->Name = e.Name;
        ws->State = uint8_t(e.State);
        ws->RId = e.RId;
    }
    list.Clear();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TXc12DataWorksheet& sheet = *sheets[i];
        FSheet = &sheet;
        FManager.GetFileData()->AddSheetId(sheet.RId);
        std::string type = FOpc.SheetRelType(sheet.RId);
        FPart.clear();
        // A sheet whose part is not there costs that sheet, not the workbook:
        // the other sheets are read, and this one's reason is told.
        const std::string problem = FOpc.SheetPartProblem(sheet.RId);
        if (!problem.empty() && OPCRelTypeIs(type, "worksheet")) {
            Warn("Sheet \"" + sheet.Name + "\" " + problem + "; the sheet is empty");
        } else if (!problem.empty() && (OPCRelTypeIs(type, "chartsheet") || OPCRelTypeIs(type, "dialogsheet"))) {
            // No cells there to lose; a chart sheet stays one.
            if (OPCRelTypeIs(type, "chartsheet"))
                sheet.IsChartSheet = 1;
            Warn((OPCRelTypeIs(type, "chartsheet") ? "Chart sheet \"" : "Dialog sheet \"") + sheet.Name + "\" " +
                 problem + "; it is left out");
        } else if (OPCRelTypeIs(type, "worksheet")) {
            ReadWorksheet(sheet);
            ReadComments(sheet);
        } else if (OPCRelTypeIs(type, "chartsheet")) {
            ReadChartsheet(sheet);
            ReadChartsheetDrawing(sheet); // its chart is read with the drawings
        } else if (OPCRelTypeIs(type, "dialogsheet")) {
            ReadDialogsheet(sheet);
        } else if (type.empty()) {
            Warn("Sheet \"" + sheet.Name + "\" names the relationship \"" + sheet.RId +
                 "\", which the workbook does not have; the sheet is empty");
        } else {
            std::string kind = type.substr(type.rfind('/') + 1);
            Warn("Sheet \"" + sheet.Name + "\" is a " + kind + " part, which holds no cells to read; the sheet is empty");
        }
    }
    FSheet = nullptr;
}

void TXLSReadXLSX::ReadWorksheet(TXc12DataWorksheet& sheet)
{
    FShared.Clear(); // si numbering starts again in every worksheet
    FAreas.clear();
    FDoneAreas.clear();
    FActiveAreas.clear();
    FActiveRow = -1;
    FNextRow = 0;
    FCurRow = -1;
    FRowBad = false;
    FBadValues.clear();
    FBadValueCount = 0;
    FNoResult = {};
    FStaleResult = {};
    FStyleWarned = false;
    FDropped = {};
    FLostCells = {};
    FLostFormatCells = {};
    auto s = FOpc.OpenWorksheet(sheet.RId);
    FPart = FOpc.CurrentSheet()->GetFullPath();
    struct TCloser {
        TOPC_XLSX& Opc;
        bool& InSheetData;
        ~TCloser()
        {
            InSheetData = false;
            Opc.CloseWorksheet();
        }
    } closer{FOpc, FInSheetData};
    TXPGDocXLSX doc;
    SetHandlers(doc);
    TCT_Worksheet& ws = doc.GetWorksheet();
    if (FManager.DirectRead) {
        // Cells go to the read event only: nothing is stored, columns and
        // row formats are not read.
        TXLSEventCell& ev = *FManager.GetEventCell();
        ev.SheetIndex = sheet.GetIndex();
        ev.SheetName = sheet.Name;
        ws.SheetData.OnRow = [this](TCT_Row&) {
            if (FBadValueCount)
                FlushBadValues("Sheet \"" + FSheet->Name + "\", a row");
            FNextRow = FCurRow >= 0 ? FCurRow + 1 : FNextRow;
            FCurRow = -1;
            FRowBad = false;
        };
        ws.SheetData.Row.OnCell = [this, &doc](TCT_Cell& c) {
            FCellLoss = TakeTextLoss(doc.Reader);
            OnCellEvent(c);
            FCellLoss = {};
        };
    } else {
        ws.Cols.OnCol = [this](TCT_Col& c) { OnCol(c); };
        ws.SheetData.OnRow = [this](TCT_Row& r) { OnRow(r); };
        ws.SheetData.Row.OnCell = [this, &doc](TCT_Cell& c) {
            FCellLoss = TakeTextLoss(doc.Reader);
            OnCell(c);
            FCellLoss = {};
        };
    }
    FRowObj = &ws.SheetData.Row;
    FSheetDataObj = &ws.SheetData;
    struct TForget {
        TCT_Row*& P;
        TCT_SheetData*& D;
        ~TForget()
        {
            P = nullptr;
            D = nullptr;
        }
    } forget{FRowObj, FSheetDataObj};
    if (DirectRows)
        doc.Reader.SetDirectScan(&ws.SheetData,
                                 [this, &doc](const char* p, const char* end, bool& more) {
                                     return ScanRows(doc.Reader, p, end, more);
                                 });
    ws.MergeCells.OnMergeCell = [this](TCT_MergeCell& m) { OnMergeCell(m); };
    ws.Hyperlinks.OnHyperlink = [this](TCT_Hyperlink& h) { OnHyperlink(h); };
    bool unknownRoot = false;
    doc.Reader.SetUnknownElementHandler([this, &doc, &ws, &unknownRoot](const TXPGBase& parent, bool inRead) {
        unknownRoot = unknownRoot || &parent == &doc.Root;
        OnUnknownSheetElement(doc.Reader, parent, inRead, doc.Root, ws);
    });
    FInSheetData = true;
    StartTextLoss();
    doc.LoadFromStream(*s);
    FInSheetData = false;
    ReportTextLoss(doc.Reader, "Sheet \"" + sheet.Name + "\": the part \"" + FPart + "\" (outside its cells)");
    // A part of no element at all (empty, white space, a declaration alone)
    // parses without a fault; its sheet is lost all the same and says so.
    if (!ws.IsAssigned() && !unknownRoot)
        Warn("Sheet \"" + sheet.Name + "\": the part holds no XML element; no cell of the sheet is read");
    ReportDropped("Sheet \"" + sheet.Name + "\": ", "of the cell data");
    ReportUncalculated(sheet.Name);
    ReportLostStringCells(sheet.Name);
    ReportLostFormatCells(sheet.Name);
    if (FBadValueCount)
        FlushBadValues("Sheet \"" + sheet.Name + "\"");
    int32_t c1, r1, c2, r2;
    if (!ws.Dimension.Ref.empty()) {
        if (ParseAreaRef(ws.Dimension.Ref, c1, r1, r2, c2) && IsValidArea(c1, r1, c2, r2))
            sheet.SetDimension(MakeAreaRec(c1, r1, c2, r2));
        else if (ParseCellRefIgnoreAbs(ws.Dimension.Ref, c1, r1) && IsValidCell(c1, r1))
            sheet.SetDimension(MakeAreaRec(c1, r1, c1, r1));
        else
            Warn("Sheet \"" + sheet.Name + "\": the dimension \"" + ws.Dimension.Ref.substr(0, 64) +
                 "\" is not a valid reference; it is left out");
    }
    const TCT_SheetFormatPr& f = ws.SheetFormatPr;
    sheet.SheetFormatPr.BaseColWidth = f.BaseColWidth;
    sheet.SheetFormatPr.DefaultColWidth = f.DefaultColWidth;
    // The model holds row heights in twips, as the BIFF records store them.
    sheet.SheetFormatPr.DefaultRowHeight = f.DefaultRowHeight * 20;
    sheet.SheetFormatPr.CustomHeight = f.CustomHeight;
    sheet.SheetFormatPr.ZeroHeight = f.ZeroHeight;
    sheet.SheetFormatPr.ThickTop = f.ThickTop;
    sheet.SheetFormatPr.ThickBottom = f.ThickBottom;
    sheet.SheetFormatPr.OutlineLevelRow = f.OutlineLevelRow;
    sheet.SheetFormatPr.OutlineLevelCol = f.OutlineLevelCol;
    ReadSheetPeriphery(ws, sheet);
    ReadSheetParts(sheet, ws);
}

// ---------------------------------------------------------------------------
// Rows, columns, cells

void TXLSReadXLSX::OnCol(TCT_Col& c)
{
    if (FBadValueCount)
        FlushBadValues("Sheet \"" + FSheet->Name + "\", a column");
    if (c.Min < 1 || c.Max < c.Min || c.Max > 16384) {
        Warn("Column range " + std::to_string(c.Min) + ":" + std::to_string(c.Max) + " is out of range; it is left out");
        return;
    }
    TXc12XFs* xfs = FStyles.GetXFs();
    const int32_t style = c.Style >= 0 && c.Style < xfs->Count() ? c.Style : 0;
    TXc12Column* col = FSheet->Columns.Add(xfs->Count() > 0 ? xfs->GetItems(style) : nullptr);
    col->Col1 = c.Min - 1;
    col->Col2 = c.Max - 1;
    col->Width = c.Width;
    col->OutlineLevel = c.OutlineLevel;
    col->Options = uint8_t((c.Hidden ? 1 : 0) | (c.BestFit ? 2 : 0) | (c.CustomWidth ? 4 : 0) | (c.Phonetic ? 8 : 0) |
                           (c.Collapsed ? 16 : 0));
    if (style)
        FStyles.GetXFEditor()->UseXFIndex(style);
}

void TXLSReadXLSX::OnMergeCell(TCT_MergeCell& m)
{
    int32_t c1, r1, c2, r2;
    if (!ParseAreaRef(m.Ref, c1, r1, r2, c2) || !IsValidArea(c1, r1, c2, r2)) {
        Warn("Merged range \"" + m.Ref.substr(0, 64) + "\" is not a valid reference; it is left out");
        return;
    }
    FSheet->MergedCells.AddAreaRec(MakeAreaRec(c1, r1, c2, r2));
}

// The row of the row element being read, taken once per row (at its first
// cell or at its end): its r, or the row after the previous one when it has
// none. An r beyond the grid (0, negative, past row 1048576, no number) is
// reported with the sheet and leaves the row out without moving the rows after it.
void TXLSReadXLSX::BeginRowCells()
{
    const std::string& r = FRowObj ? FRowObj->R : FScratch;
    FRowBad = false;
    if (r.empty()) {
        FCurRow = FNextRow;
    } else {
        int64_t n = 0;
        if (ParseIndex(r, n) && n >= 1 && n <= 1048576) {
            FCurRow = int32_t(n - 1);
        } else {
            Warn("Sheet \"" + FSheet->Name + "\": row number \"" + r.substr(0, 32) +
                 "\" lies outside the sheet (rows 1 to 1048576); the row and its cells are left out");
            FRowBad = true;
            FCurRow = FNextRow; // kept for cells without r; never stored
        }
    }
    FNextCol = 0;
}

void TXLSReadXLSX::OnRow(TCT_Row& row)
{
    if (FCurRow < 0)
        BeginRowCells(); // a row without cells
    if (FBadValueCount)
        FlushBadValues("Sheet \"" + FSheet->Name + "\", row " + std::to_string(FCurRow + 1));
    if (FRowBad) {
        FCurRow = -1;
        FRowBad = false;
        return;
    }
    bool custom = row.S != 0 || row.Ht != 0 || row.Hidden || row.CustomHeight || row.OutlineLevel != 0 || row.Collapsed ||
                  row.ThickTop || row.ThickBot || row.Ph;
    if (custom) {
        TXLSCellMMU& cells = *FSheet->GetCells();
        TXc12XFs* xfs = FStyles.GetXFs();
        int32_t style = row.S >= 0 && row.S < xfs->Count() && row.S <= 0xFFFF ? row.S : 0;
        uint8_t* h = cells.GetOrCreateRowHeader(FCurRow);
        uint16_t old = uint16_t(h[XLS_ROWHDR_STYLE] | (h[XLS_ROWHDR_STYLE + 1] << 8));
        if (old && old < xfs->Count())
            FStyles.GetXFEditor()->ReleaseXF(xfs->GetItems(old));
        if (style)
            FStyles.GetXFEditor()->UseXFIndex(style);
        h = cells.GetOrCreateRowHeader(FCurRow);
        h[XLS_ROWHDR_FLAGS] = uint8_t((row.Hidden ? 1 : 0) | (row.CustomHeight ? 2 : 0) | (row.Collapsed ? 4 : 0) |
                                      (row.ThickTop ? 8 : 0) | (row.ThickBot ? 16 : 0) | (row.Ph ? 32 : 0));
        h[XLS_ROWHDR_STYLE] = uint8_t(style & 0xFF);
        h[XLS_ROWHDR_STYLE + 1] = uint8_t(style >> 8);
        h[XLS_ROWHDR_OUTLINE] = uint8_t(std::clamp(row.OutlineLevel, 0, 7));
        if (row.Ht > 0) {
            double tw = std::nearbyint(row.Ht * 20); // halves to even
            int16_t height = int16_t(std::clamp(tw, 0.0, 32767.0));
            h[XLS_ROWHDR_HEIGHT] = uint8_t(height & 0xFF);
            h[XLS_ROWHDR_HEIGHT + 1] = uint8_t(uint16_t(height) >> 8);
        }
    }
    FNextRow = FCurRow + 1;
    FCurRow = -1;
}

const TXLSReadXLSX::TArea* TXLSReadXLSX::FindArea(int32_t col, int32_t row)
{
    if (FAreas.empty() && FDoneAreas.empty())
        return nullptr;
    if (row != FActiveRow) {
        // Once per row, not per cell: the areas covering this row. Areas that
        // end above it are set aside, so a sheet of many array formulas costs
        // per row only the areas still open; rows going back (out of order)
        // take the set-aside areas again.
        if (row < FActiveRow) {
            FAreas.insert(FAreas.end(), FDoneAreas.begin(), FDoneAreas.end());
            FDoneAreas.clear();
        }
        FActiveRow = row;
        FActiveAreas.clear();
        for (size_t i = 0; i < FAreas.size();) {
            if (FAreas[i].Row2 < row) {
                FDoneAreas.push_back(FAreas[i]);
                FAreas[i] = FAreas.back();
                FAreas.pop_back();
                continue;
            }
            ++i;
        }
        for (size_t i = 0; i < FAreas.size(); ++i)
            if (FAreas[i].Row1 <= row)
                FActiveAreas.push_back(int32_t(i));
    }
    for (int32_t i : FActiveAreas) {
        const TArea& a = FAreas[size_t(i)];
        if (a.Col1 <= col && col <= a.Col2 && !(a.MasterCol == col && a.MasterRow == row))
            return &a;
    }
    return nullptr;
}

bool TXLSReadXLSX::SetCachedResult(TCT_Cell& cell, TXLSFormulaHelper& f)
{
    const std::string& v = cell.V;
    switch (cell.T) {
    case 0: { // b
        bool b = false;
        if (!v.empty() && CellBoolean(v, f.Col, f.Row, b)) {
            f.SetBooleanResult(b);
            f.ResultType = xctBooleanFormula;
        } else {
            f.SetStringResult(v); // no result (reported per sheet), or a text that is no boolean
            f.ResultType = xctStringFormula;
        }
        return true;
    }
    case 3: { // e
        TXc12CellError e = ErrorTextToCellError(v);
        if (e != errUnknown) {
            f.SetErrorResult(uint8_t(e));
            f.ResultType = xctErrorFormula;
        } else {
            // Error texts of later versions (#SPILL!, #CALC!, ...) keep their text.
            f.SetStringResult(v);
            f.ResultType = xctStringFormula;
        }
        return true;
    }
    case 2: { // d
        double serial;
        if (CellDate(v, f.Col, f.Row, serial)) {
            f.SetNumberResult(serial);
            f.ResultType = xctFloatFormula;
            f.Style = DateCellStyle(f.Style, v, serial);
        } else {
            f.SetStringResult(v);
            f.ResultType = xctStringFormula;
        }
        return true;
    }
    case 5: // str
        f.SetStringResult(DecodeCellText(v));
        WarnReplaced("Cell " + FormatCellRef(f.Col, f.Row), f.GetStringResult());
        f.ResultType = xctStringFormula;
        return true;
    case 4: { // s: a shared-string index as cached result (not written by common producers)
        int64_t idx = -1;
        if (ParseIndex(v, idx) && idx >= 0 && idx < FFileStrings) {
            f.SetStringResult(FSST.GetItemText(int32_t(idx)));
            NoteSharedStringCell(idx, f.Col, f.Row);
        } else {
            Warn("Cell " + FormatCellRef(f.Col, f.Row) + ": the formula's result names shared string " + v.substr(0, 32) +
                 ", which is not in the table of " + std::to_string(FFileStrings) + " strings; it is kept as text");
            f.SetStringResult(v);
        }
        f.ResultType = xctStringFormula;
        return true;
    }
    case 6: { // inlineStr
        f.SetStringResult(InlineText(cell, f.Col, f.Row));
        f.ResultType = xctStringFormula;
        return true;
    }
    default: { // n
        if (v.empty()) {
            // No cached value: the formula was never calculated.
            f.SetStringResult(std::string());
            f.ResultType = xctStringFormula;
            return true;
        }
        double d;
        if (CellNumber(v, f.Col, f.Row, d)) {
            f.SetNumberResult(d);
            f.ResultType = xctFloatFormula;
        } else {
            f.SetStringResult(v);
            f.ResultType = xctStringFormula;
        }
        return true;
    }
    }
}

int32_t TXLSReadXLSX::CellStyle(int32_t style, int32_t col, int32_t row)
{
    // Style 0 is the default whether or not the package defines it: nothing
    // is lost by showing such a cell as General.
    if (style == 0 || (style > 0 && style < FFileCellFormats))
        return style;
    if (!FStyleWarned) {
        FStyleWarned = true;
        Warn("Cell " + FormatCellRef(col, row) + ": style " + std::to_string(style) + " names no cell format (" +
             (FHasStyles ? "the styles part defines " + std::to_string(FFileCellFormats)
                         : std::string("the package has no styles part")) +
             "); the General format is used for it and for any other cell of the sheet naming a missing style");
    }
    return 0;
}

int32_t TXLSReadXLSX::DateCellStyle(int32_t style, std::string_view iso, double serial)
{
    TXc12XFs* xfs = FStyles.GetXFs();
    if (style < 0 || style >= xfs->Count())
        return style; // a formula cell's style, checked by the store as it is
    TDateStyle& d = FDateStyles[style];
    if (!d.Known) {
        d.Known = true;
        const TXc12NumberFormat* nf = xfs->GetItems(style)->GetNumFmt();
        const int32_t id = nf ? nf->GetId() : 0;
        d.Locale = LocaleFormatKind(id) != 0;
        if (!d.Locale && nf && !nf->GetMask().empty())
            d.Mask = std::make_unique<TExcelMask>(nf->GetMask());
    }
    // A date or time-of-day format shows the cell as it holds it; a duration
    // format ([h]:mm) or a number format shows no date: the cell gets one that does.
    if (d.Locale || (d.Mask && (d.Mask->DateKindOf(serial) == 1 || d.Mask->DateKindOf(serial) == 3)))
        return style;
    const bool hasDay = !iso.empty() && iso.front() != 'T' && iso.find('-') != std::string_view::npos;
    const int kind = !hasDay ? 2 : serial == std::floor(serial) ? 0 : 1;
    int32_t& copy = d.Iso[kind];
    if (copy < 0) {
        static const char* const kIso[3] = {"yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss"};
        TXc12NumberFormat*& nf = FIsoFormats[kind];
        if (!nf) {
            nf = FStyles.GetNumFmts()->Add();
            nf->SetMask(kIso[kind]);
        }
        TXc12XF* xf = xfs->Add();
        xf->Assign(*xfs->GetItems(style));
        xf->SetNumFmt(nf);
        copy = xfs->Count() - 1;
    }
    return copy;
}

void TXLSReadXLSX::WritePlainValue(TCT_Cell& cell, int32_t col, int32_t row, int32_t style)
{
    TXLSCellMMU& cells = *FSheet->GetCells();
    const std::string& v = cell.V;
    switch (cell.T) {
    case 6: { // inlineStr: the plain text and every run's text
        cells.WriteStringCell(col, row, InlineText(cell, col, row), style);
        return;
    }
    case 5: // str
        if (v.find("_x") == std::string::npos) {
            cells.WriteStringCell(col, row, v, style);
        } else {
            FReplaced = 0;
            const std::string text = DecodeCellText(v);
            WarnReplaced("Cell " + FormatCellRef(col, row), text);
            cells.WriteStringCell(col, row, text, style);
        }
        return;
    default:
        break;
    }
    if (v.empty()) {
        cells.WriteBlankCell(col, row, style);
        return;
    }
    switch (cell.T) {
    case 0: { // b
        bool b = false;
        if (CellBoolean(v, col, row, b))
            cells.WriteBooleanCell(col, row, b, style);
        else
            cells.WriteStringCell(col, row, v, style);
        return;
    }
    case 3: { // e
        TXc12CellError e = ErrorTextToCellError(v);
        if (e != errUnknown)
            cells.WriteErrorCell(col, row, uint8_t(e), style);
        else
            cells.WriteStringCell(col, row, v, style); // #SPILL!, #CALC!, ... keep their text
        return;
    }
    case 4: { // s
        int64_t idx = -1;
        if (ParseIndex(v, idx) && idx >= 0 && idx < FFileStrings) {
            cells.WriteSSTIndexCell(col, row, int32_t(idx), style);
            NoteSharedStringCell(idx, col, row);
        } else {
            Warn("Cell " + FormatCellRef(col, row) + ": shared string " + v.substr(0, 32) + " is not in the table of " +
                 std::to_string(FFileStrings) + " strings; the cell is left empty");
            cells.WriteBlankCell(col, row, style);
        }
        return;
    }
    case 2: { // d
        double serial;
        if (CellDate(v, col, row, serial))
            cells.WriteFloatCell(col, row, serial, DateCellStyle(style, v, serial));
        else
            cells.WriteStringCell(col, row, v, style);
        return;
    }
    default: { // n
        double d;
        if (CellNumber(v, col, row, d))
            cells.WriteFloatCell(col, row, d, style);
        else
            cells.WriteStringCell(col, row, v, style);
        return;
    }
    }
}

bool TXLSReadXLSX::CellNumber(const std::string& v, int32_t col, int32_t row, double& d)
{
    const TCellNumberRead read = ReadCellNumber(v, d);
    if (read == TCellNumberRead::Number)
        return true;
    const std::string shown = v.substr(0, 64) + (v.size() > 64 ? "..." : "");
    if (read == TCellNumberRead::OutOfRange)
        Warn("Cell " + FormatCellRef(col, row) + ": the number \"" + shown +
             "\" lies beyond the range of numbers (about 1.8E308); it is kept as text");
    else
        Warn("Cell " + FormatCellRef(col, row) + ": the value \"" + shown + "\" is no number; it is kept as text");
    return false;
}

bool TXLSReadXLSX::CellDate(const std::string& v, int32_t col, int32_t row, double& serial)
{
    const bool date1904 = FWorkbook.WorkbookPr.Date1904;
    const TIsoDate read = IsoDateToSerial(v, date1904, serial);
    if (read == TIsoDate::Serial)
        return true;
    const std::string shown = v.substr(0, 64) + (v.size() > 64 ? "..." : "");
    if (read == TIsoDate::BeforeFirstDay)
        Warn("Cell " + FormatCellRef(col, row) + ": the date \"" + shown +
             "\" lies before the first day of the workbook's date system (" + (date1904 ? "1904" : "1900") +
             "-01-01); it is kept as text");
    else if (read == TIsoDate::AfterLastDay)
        Warn("Cell " + FormatCellRef(col, row) + ": the date \"" + shown +
             "\" lies after the last moment a date shows (9999-12-31 23:59:59); it is kept as text");
    else
        Warn("Cell " + FormatCellRef(col, row) + ": the date \"" + shown + "\" does not parse; it is kept as text");
    return false;
}

const std::string& TXLSReadXLSX::InlineText(TCT_Cell& cell, int32_t col, int32_t row)
{
    const bool hasIs = cell.Is.IsAssigned();
    FReplaced = 0;
    if (hasIs) {
        ReadRichText(cell.Is, FRich, FRuns);
        WarnReplaced("Cell " + FormatCellRef(col, row), FRich);
        if (!FRich.empty() || cell.V.empty())
            return FRich;
    } else if (cell.V.empty()) {
        FRich.clear();
        FRuns.clear();
        return FRich;
    }
    // Not how an inline string is written: a string element without text
    // (<is/>, <is><t/></is>) or none at all, and a value, which is then all
    // the cell holds.
    FRich = cell.V.find("_x") == std::string::npos ? cell.V : DecodeCellText(cell.V);
    WarnReplaced("Cell " + FormatCellRef(col, row), FRich);
    FRuns.clear();
    Warn("Cell " + FormatCellRef(col, row) +
         (hasIs ? ": the inline string's text element (is) holds no text, only the value \""
                : ": the inline string has no text element (is), only the value \"") +
         FRich.substr(0, 64) + (FRich.size() > 64 ? "..." : "") + "\"; it is kept as text");
    return FRich;
}

bool TXLSReadXLSX::CellBoolean(const std::string& v, int32_t col, int32_t row, bool& b)
{
    if (XpgToBool(v)) {
        b = true;
        return true;
    }
    if (v == "0" || SameText(v, "false") || SameText(v, "f")) {
        b = false;
        return true;
    }
    Warn("Cell " + FormatCellRef(col, row) + ": the boolean \"" + v.substr(0, 64) + (v.size() > 64 ? "..." : "") +
         "\" is neither true nor false; it is kept as text");
    return false;
}

void TXLSReadXLSX::TUncalculated::Note(int32_t col, int32_t row)
{
    if (++Count <= 3)
        First.push_back(FormatCellRef(col, row));
}

void TXLSReadXLSX::NoteFormulaResult(const TCT_Cell& cell, int32_t col, int32_t row)
{
    // An empty text result (t="str" with an empty <v>) is a result; without
    // its <v> there is none, and any other type needs a value.
    if (cell.T == 5 ? !cell.HasV : cell.V.empty() && cell.T != 6)
        FNoResult.Note(col, row);
    if (FWorkbook.CalcPr.FullCalcOnLoad)
        FStaleResult.Note(col, row);
}

// Nothing here calculates a formula: the stored result is what is imported,
// so a sheet whose results are missing or stale must be calculated first.
void TXLSReadXLSX::ReportUncalculated(const std::string& sheet)
{
    auto cells = [](const TUncalculated& u) {
        std::string list;
        for (const std::string& c : u.First)
            list += (list.empty() ? "" : ", ") + c;
        return std::to_string(u.Count) + (u.Count == 1 ? " formula cell (" : " formula cells (first ") + list + ")";
    };
    static const char* const kCalculate = "the workbook must be calculated (opened and saved in a spreadsheet "
                                          "application) before it is imported";
    if (FNoResult.Count > 0)
        Warn("Sheet \"" + sheet + "\": " + cells(FNoResult) +
             " without a stored result, imported as empty; " + kCalculate);
    if (FStaleResult.Count > 0)
        Warn("Sheet \"" + sheet + "\": the workbook asks to be recalculated when it is opened (fullCalcOnLoad), so the "
             "stored results of " + cells(FStaleResult) + " may differ from what the sheet shows; " + kCalculate);
    FNoResult = {};
    FStaleResult = {};
}

bool TXLSReadXLSX::CellPosition(TCT_Cell& cell, int32_t& col, int32_t& row)
{
    if (FCurRow < 0)
        BeginRowCells(); // first cell of a row: the row's attributes have been read already
    if (cell.R.empty()) {
        if (FRowBad) {
            // Its row lies outside the sheet, which was reported once.
            if (FBadValueCount)
                FlushBadValues("Sheet \"" + FSheet->Name + "\", a cell of a row outside the sheet");
            return false;
        }
        col = FNextCol;
        row = FCurRow;
        if (!IsValidCell(col, row)) {
            Warn("Sheet \"" + FSheet->Name + "\": a cell after column XFD in row " + std::to_string(row + 1) +
                 " lies outside the sheet; it is left out");
            if (FBadValueCount)
                FlushBadValues("Sheet \"" + FSheet->Name + "\", a cell after column XFD");
            return false;
        }
    } else if (!ParseCellRefIgnoreAbs(cell.R, col, row) || !IsValidCell(col, row)) {
        // Left out without moving the cells after it.
        const std::string ref = cell.R.substr(0, 32) + (cell.R.size() > 32 ? "..." : "");
        Warn("Sheet \"" + FSheet->Name + "\": cell reference \"" + ref +
             "\" is not a cell of the sheet (A1 to XFD1048576); the cell is left out");
        if (FBadValueCount)
            FlushBadValues("Sheet \"" + FSheet->Name + "\", cell \"" + ref + "\"");
        return false;
    }
    FNextCol = col + 1;
    if (FBadValueCount)
        FlushBadValues("Sheet \"" + FSheet->Name + "\", cell " + FormatCellRef(col, row));
    if (FCellLoss) {
        Warn("Cell " + FormatCellRef(col, row) + " " + TextLossText(FCellLoss));
        FCellLoss = {};
    }
    return true;
}

bool TXLSReadXLSX::SetEventValue(TCT_Cell& cell, TXLSEventCell& ev, int32_t col, int32_t row)
{
    const std::string& v = cell.V;
    switch (cell.T) {
    case 6: // inlineStr
        ev.SetAsString(InlineText(cell, col, row));
        return true;
    case 5: // str
        if (v.find("_x") == std::string::npos) {
            ev.SetAsString(v);
        } else {
            FReplaced = 0;
            const std::string text = DecodeCellText(v);
            WarnReplaced("Cell " + FormatCellRef(col, row), text);
            ev.SetAsString(text);
        }
        return true;
    default:
        break;
    }
    if (v.empty()) {
        if (!ev.IsFormula)
            return false; // a blank cell delivers nothing
        ev.SetAsString(std::string()); // a formula never calculated
        return true;
    }
    switch (cell.T) {
    case 0: { // b: a text that is no boolean is kept, as the cell store keeps it
        bool b = false;
        if (CellBoolean(v, col, row, b))
            ev.SetAsBoolean(b);
        else
            ev.SetAsString(v);
        return true;
    }
    case 3: { // e
        TXc12CellError e = ErrorTextToCellError(v);
        if (e != errUnknown)
            ev.SetAsError(uint8_t(e));
        else
            ev.SetAsString(v);
        return true;
    }
    case 4: { // s
        int64_t idx = -1;
        if (ParseIndex(v, idx) && idx >= 0 && idx < FFileStrings) {
            ev.SetAsString(FSST.GetItemText(int32_t(idx)));
            NoteSharedStringCell(idx, col, row);
            return true;
        }
        Warn("Cell " + FormatCellRef(col, row) + ": shared string " + v.substr(0, 32) + " is not in the table of " +
             std::to_string(FFileStrings) + " strings; the cell is left empty");
        return false;
    }
    case 2: { // d
        double serial;
        if (CellDate(v, col, row, serial))
            ev.SetAsFloat(serial);
        else
            ev.SetAsString(v);
        return true;
    }
    default: { // n: beyond the range of numbers or no number at all, kept as text as stored
        double d;
        if (CellNumber(v, col, row, d))
            ev.SetAsFloat(d);
        else
            ev.SetAsString(v);
        return true;
    }
    }
}

// Direct read: each cell goes to the container's read event with the value
// the cell store would have received; nothing is stored.
void TXLSReadXLSX::OnCellEvent(TCT_Cell& cell)
{
    int32_t col, row;
    if (!CellPosition(cell, col, row))
        return;
    TXLSEventCell& ev = *FManager.GetEventCell();
    ev.Reset();
    ev.SetCol(col);
    ev.SetRow(row);
    const TCT_CellFormula& fe = cell.F;
    if (fe.IsAssigned()) {
        NoteFormulaResult(cell, col, row); // a missing or stale result is said as on a normal load
        if (fe.T == 1 || fe.T == 2) {
            int32_t c1, r1, c2, r2;
            if (ParseAreaRef(fe.Ref, c1, r1, r2, c2) && IsValidArea(c1, r1, c2, r2) &&
                (c1 != c2 || r1 != r2 || c1 != col || r1 != row)) {
                FAreas.push_back({c1, r1, c2, r2, col, row, fe.T == 1});
                if (r1 <= FActiveRow && FActiveRow <= r2)
                    FActiveAreas.push_back(int32_t(FAreas.size() - 1));
            }
        }
        if (fe.T == 3 && fe.Content.empty()) {
            // A dependent: the master's tokens moved here, as text.
            if (SharedFormula(fe, col, row, false)) {
                std::string text;
                try {
                    FFormulas->DecodeFormula(nullptr, FSheet ? FSheet->GetIndex() : -1, text, FSharedPtgs.data(),
                                             FSharedPtgs.size());
                    ev.SetFormula(text);
                } catch (const std::exception& e) {
                    Warn("Cell " + FormatCellRef(col, row) + ": the shared formula does not decode: " + e.what());
                }
            }
        } else {
            if (fe.T == 3)
                SharedFormula(fe, col, row, true);
            ev.SetFormula(fe.Content);
        }
    } else if (FindArea(col, row)) {
        ev.IsFormula = true; // a member of an array or data table: its cached result
        NoteFormulaResult(cell, col, row);
    }
    if (SetEventValue(cell, ev, col, row))
        FManager.FireCellEvent();
}

bool TXLSReadXLSX::SharedFormula(const TCT_CellFormula& fe, int32_t col, int32_t row, bool master)
{
    if (!FFormulas)
        return false;
    const int32_t sheet = FSheet ? FSheet->GetIndex() : -1;
    if (master) {
        std::string text = fe.Content;
        if (!FManager.DirectRead)
            text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
                       text.end());
        int32_t c1, r1, c2, r2;
        if (!ParseAreaRef(fe.Ref, c1, r1, r2, c2) || !IsValidArea(c1, r1, c2, r2))
            c1 = c2 = col, r1 = r2 = row;
        try {
            if (FFormulas->EncodeFormula(text, FSharedPtgs, sheet) <= 0)
                throw std::runtime_error("no tokens");
        } catch (const std::exception& e) {
            // The master keeps its text and its dependents their cached values.
            Warn("Cell " + FormatCellRef(col, row) + ": the shared formula \"" + fe.Content.substr(0, 64) +
                 "\" does not compile (" + e.what() + "); its cells keep their cached values");
            FShared.Add(int32_t(fe.Si), row, col, nullptr, 0, 0, -1, 0, -1);
            return false;
        }
        if (!FShared.Add(int32_t(fe.Si), row, col, FSharedPtgs.data(), FSharedPtgs.size(), r1, r2, c1, c2))
            return false;
        return true;
    }
    const TXLSSharedFormula* m = FShared.GetItems(int32_t(fe.Si));
    if (!m || m->Ptgs.empty()) {
        if (!m)
            Warn("Cell " + FormatCellRef(col, row) + ": shared formula " + std::to_string(fe.Si) +
                 " has no master before it; the cell keeps its cached value");
        return false;
    }
    if (!m->Contains(col, row))
        return false;
    m->CopyPtgs(FSharedPtgs);
    const int32_t off = FFormulas->OffsetSharedFormula(FSharedPtgs.data(), FSharedPtgs.size(), row - m->Row,
                                                       col - m->Col);
    if (off > 0)
        Warn(OffSheetSharedFormulaText(col, row, m->Col, m->Row, off));
    return true;
}

void TXLSReadXLSX::OnCell(TCT_Cell& cell)
{
    int32_t col, row;
    if (!CellPosition(cell, col, row))
        return;
    const int32_t style = CellStyle(cell.S, col, row);
    if (!FLostFormats.empty())
        NoteLostFormatCell(cell, style, col, row);
    TXLSCellMMU& cells = *FSheet->GetCells();
    TCT_CellFormula& fe = cell.F;

    if (fe.IsAssigned()) {
        NoteFormulaResult(cell, col, row);
        // Shared formulas carry tokens: the master's compiled once, each
        // dependent's moved from them. A dependent without a usable master
        // keeps its cached value; a master that does not compile its text.
        const bool shared = fe.T == 3 && SharedFormula(fe, col, row, !fe.Content.empty());
        if (fe.T == 3 && fe.Content.empty() && !shared) {
            WritePlainValue(cell, col, row, style);
            return;
        }
        TXLSFormulaHelper& f = *cells.GetFormula();
        f.Clear();
        f.Col = col;
        f.Row = row;
        f.Style = style;
        f.Formula = fe.Content;
        f.FormulaType = xcftNormal;
        if (shared) {
            f.AttachPtgs(FSharedPtgs.data());
            f.TokenSize = int32_t(FSharedPtgs.size());
        }
        uint8_t options = fe.Aca ? 1 : 0;
        if (fe.T == 1 || fe.T == 2) {
            int32_t c1, r1, c2, r2;
            if (ParseAreaRef(fe.Ref, c1, r1, r2, c2) && IsValidArea(c1, r1, c2, r2)) {
                f.SetTargetArea(c1, r1, c2, r2);
                // An area of the master cell alone covers no other cell.
                if (c1 != c2 || r1 != r2 || c1 != col || r1 != row) {
                    FAreas.push_back({c1, r1, c2, r2, col, row, fe.T == 1});
                    if (r1 <= FActiveRow && FActiveRow <= r2)
                        FActiveAreas.push_back(int32_t(FAreas.size() - 1));
                }
                f.FormulaType = fe.T == 1 ? xcftArray : xcftDataTable;
            } else {
                Warn("Cell " + FormatCellRef(col, row) + ": the formula area \"" + fe.Ref +
                     "\" is not valid; the formula is kept as a plain formula");
            }
            if (fe.T == 2 && f.FormulaType == xcftDataTable) {
                f.DataTableOptions = uint8_t((fe.Del1 ? 1 : 0) | (fe.Del2 ? 2 : 0) | (fe.Dt2D ? 4 : 0) | (fe.Dtr ? 8 : 0));
                if (!fe.R1.empty() && f.SetDataTableR1(fe.R1) && !fe.R2.empty())
                    f.SetDataTableR2(fe.R2);
            }
        }
        if (fe.Ca)
            options |= 4;
        if (fe.Bx)
            options |= 2;
        f.OptionFlags = options;
        SetCachedResult(cell, f);
        cells.WriteFormulaCell();
        return;
    }
    if (const TArea* a = FindArea(col, row)) {
        NoteFormulaResult(cell, col, row);
        TXLSFormulaHelper& f = *cells.GetFormula();
        f.Clear();
        f.Col = col;
        f.Row = row;
        f.Style = style;
        f.HostCol = a->MasterCol;
        f.HostRow = a->MasterRow;
        f.FormulaType = a->IsArray ? xcftArrayChild : xcftDataTableChild;
        SetCachedResult(cell, f);
        cells.WriteFormulaCell();
        return;
    }
    WritePlainValue(cell, col, row, style);
}
