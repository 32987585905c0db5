// What the generated DrawingML, sheet-drawing and extended-properties
// bindings stand on beyond the xlsx element framework: the document base,
// elements that keep arbitrary content (a:extLst), adjustable coordinates and
// angles, the wider value kinds (64-bit, tri-state, NaN-unset), the reader
// of a drawing part and the table of enumeration names.
#pragma once

#include "sheet/xlsx/UXpgBinding.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TXc12GraphicManager;
class TXc12GraphicImage;

// ST_AdjCoordinate / ST_AdjAngle: a number or the name of a guide.
struct TXpgAdjValue {
    std::string Text;   // guide name (Kind 1)
    int32_t Kind = -1;  // -1 unset, 0 number, 1 guide name
    int32_t Value = 0;  // the number (Kind 0)
};
// A decimal integer (optional sign, within 32 bits) becomes a number; any
// other non-empty text a guide name; an empty text changes nothing.
void SetAdjCoordinate(std::string_view text, TXpgAdjValue& v);
void SetAdjAngle(std::string_view text, TXpgAdjValue& v);

double XpgNaN();
bool XpgTryInt64(std::string_view s, int64_t& v);
// true/1/t -> 1, false/0/f -> 0 (any case); anything else is not a boolean.
bool XpgTryTriBool(std::string_view s, uint8_t& v);
bool XpgTryDouble(std::string_view s, double& v);

// The document base of the drawing bindings: its error sink and, for a sheet
// drawing, the workbook's picture manager (not owned).
class TXPGDocBase {
public:
    virtual ~TXPGDocBase() = default;
    TXc12GraphicManager* GraphicManager = nullptr;
};

// One child of an a:ext kept as it stands: its name, text and the attributes
// of it and of every tag nested in it.
class TXPGAnyElement : public TXPGBase {
public:
    TXPGBase* HandleElement(TXPGReader& reader) override; // nested tags: attributes only
    void HandleAttributes(TXPGReader& reader) override;
    std::string Name;
    std::string Content;
    std::vector<std::pair<std::string, std::string>> Attributes;
};

class TXPGAnyElements {
public:
    TXPGAnyElement* Add(std::string name, std::string content);
    int GetCount() const { return int(FItems.size()); }
    TXPGAnyElement* GetItems(int i) const { return FItems.at(size_t(i)).get(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TXPGAnyElement>> FItems;
};

// a:ext: its uri and its children kept uninterpreted.
class TCT_OfficeArtExtension : public TXPGBase {
public:
    TXPGBase* HandleElement(TXPGReader& reader) override;
    void HandleAttributes(TXPGReader& reader) override;
    int CheckAssigned() override;
    void Clear();
    std::string Uri;
    TXPGAnyElements Elements;
};

// a:extLst: one extension object for all its a:ext children (the last uri
// stays, the kept content accumulates).
class TCT_OfficeArtExtensionList : public TXPGBase {
public:
    TXPGBase* HandleElement(TXPGReader& reader) override;
    int CheckAssigned() override;
    void Clear();
    TCT_OfficeArtExtension Ext;
};

// The reader of a drawing part: takes mc:Fallback of every alternate
// content, reports an unknown enumeration value once per part and knows the
// picture manager and the worksheet part's Id for picture references.
class TXPGDrawingReader : public TXPGReader {
public:
    using TXPGReader::TXPGReader;
    bool Understands(uint16_t) const override { return false; }
    TXc12GraphicManager* Graphics = nullptr;
    std::string SheetId; // Id of the worksheet part the drawing hangs under
    // When set, counts the elements the tree took by "prefix:local" with the
    // usual prefix of their namespace (checks compare it with the part).
    std::map<std::string, int>* Counts = nullptr;
    // Where the chart loading of graphic frames reports a chart it leaves out
    // (none: not reported).
    std::vector<std::string>* Warnings = nullptr;
    // When set, each chart part read counts its elements under its part name.
    std::map<std::string, std::map<std::string, int>>* ChartCounts = nullptr;
    uint64_t Read(TXpgStream& stream) override
    {
        FOpenTags = 0;
        return TXPGReader::Read(stream);
    }
    // Elements the last read opened and never closed: above 0, the part ended
    // inside them (it was cut short).
    int OpenTags() const { return FOpenTags; }

protected:
    void Accepted() override;
    void BeginTag() override
    {
        ++FOpenTags;
        TXPGReader::BeginTag();
    }
    void EndTag() override
    {
        --FOpenTags;
        TXPGReader::EndTag();
    }

private:
    int FOpenTags = 0;
};

// --- enumeration names ---
struct TXpgEnumType {
    const char* Name;   // schema type, "ST_SchemeColorVal"
    const char* Prefix; // "stscv"
    const char* const* Values;
    int Count;
};
// The 72 enumeration types of the drawing bindings in table order.
const std::vector<TXpgEnumType>& XpgDrawingEnumTypes();
// Builds the name index; called once at start-up (RegisterSheetDrawing).
void RegisterEnumNames();
// Ordinal of a prefixed name ("stscvAccent1"), case ignored; raises
// "Can not find enum "%s"" when the table has no such name.
int32_t LookupEnumName(std::string_view name);
// Ordinal of a prefixed base-type name of the extended properties
// ("stvbtI4" 3, "stabtDecimal" 11), case ignored; -1 when the table has no
// such name (0 would name the variant type).
int32_t LookupDocPropsEnumName(std::string_view name);
// The prefixed name of a value as the table holds it.
std::string XpgEnumEntryName(const TXpgEnumType& type, int ordinal);
