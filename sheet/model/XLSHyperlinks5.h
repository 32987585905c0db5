// Hyperlinks of a worksheet: whenever an address is set it is classified
// (web or mail, file, network path, place in the workbook) and escaped for
// use as a URL. The workbook component's class factory makes these for the
// model, so every read that meets hyperlinks treats their addresses so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/Xc12DataWorksheet5.h"

// Tries to compile a text as a formula for no particular sheet; true when it
// yields tokens. The workbook's formula handler provides it; without one no
// text compiles.
using TXLSFormulaProbe = std::function<bool(const std::string& text)>;

class TXLSHyperlinks;

class TXLSHyperlink : public TXc12Hyperlink {
public:
    // owner: the list the hyperlink was made for; probe: the workbook's
    // compiler test for places in the workbook (both not owned, may be null).
    explicit TXLSHyperlink(TXc12Hyperlinks* owner = nullptr, const TXLSFormulaProbe* probe = nullptr)
        : FOwner(owner), FProbe(probe) {}

    int32_t GetCol1() const { return Ref.Col1; }
    int32_t GetRow1() const { return Ref.Row1; }
    int32_t GetCol2() const { return Ref.Col2; }
    int32_t GetRow2() const { return Ref.Row2; }
    void SetCol1(int32_t v) { Ref.Col1 = v; }
    void SetRow1(int32_t v) { Ref.Row1 = v; }
    void SetCol2(int32_t v) { Ref.Col2 = v; }
    void SetRow2(int32_t v) { Ref.Row2 = v; }

    const std::string& GetAddress() const { return Address; }
    const std::string& GetLocation() const { return Location; }
    // 1 web or mail address, 2 file, 3 network path, 4 location in the workbook.
    uint8_t GetKind() const { return HyperlinkType; }
    uint8_t GetKindCopy() const { return HyperlinkEnc; }
    TXc12Hyperlinks* GetOwner() const { return FOwner; }

    // The base's (nothing), then ParseAddress with the address.
    void AddressChanged() override;

protected:
    void ParseAddress(const std::string& address);

private:
    TXc12Hyperlinks* FOwner;
    const TXLSFormulaProbe* FProbe;
};

class TXLSHyperlinks : public TXc12Hyperlinks {
public:
    explicit TXLSHyperlinks(TXLSFormulaProbe probe = {}) : Probe(std::move(probe)) {}
    // A new hyperlink that tests locations with this list's probe.
    TXLSHyperlink* Add();
    TXLSHyperlink* GetItems(int32_t index) const { return static_cast<TXLSHyperlink*>(TXc12Hyperlinks::GetItems(index)); }
    TXLSHyperlink* operator[](int32_t index) const { return GetItems(index); }

    TXLSFormulaProbe Probe;
};

std::string EscapeURL(const std::string& text);
// True when the first non-letter of the lower-cased text starts "://".
bool HasScheme(const std::string& text);
