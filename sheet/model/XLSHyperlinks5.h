// Hyperlinks of a worksheet: whenever an address is set it is classified
// (web or mail, file, network path, place in the workbook) and escaped for
// use as a URL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Tries to compile a text as a formula for no particular sheet; true when it
// yields tokens. The workbook's formula handler provides it; without one no
// text compiles.
using TXLSFormulaProbe = std::function<bool(const std::string& text)>;

class TXLSHyperlinks;

class TXLSHyperlink {
public:
    explicit TXLSHyperlink(TXLSHyperlinks* owner = nullptr) : FOwner(owner) {}
    virtual ~TXLSHyperlink() = default;

    int32_t GetCol1() const { return Col1; }
    int32_t GetRow1() const { return Row1; }
    int32_t GetCol2() const { return Col2; }
    int32_t GetRow2() const { return Row2; }
    void SetCol1(int32_t v) { Col1 = v; }
    void SetRow1(int32_t v) { Row1 = v; }
    void SetCol2(int32_t v) { Col2 = v; }
    void SetRow2(int32_t v) { Row2 = v; }

    void SetAddress(const std::string& address);
    const std::string& GetAddress() const { return FAddress; }
    const std::string& GetLocation() const { return FLocation; }
    uint8_t GetKind() const { return FKind; }
    uint8_t GetKindCopy() const { return FKindCopy; }
    TXLSHyperlinks* GetOwner() const { return FOwner; }

protected:
    virtual void AddressChanged();
    void ParseAddress(const std::string& address);

private:
    TXLSHyperlinks* FOwner;
    std::string FAddress, FLocation;
    uint8_t FKind = 0, FKindCopy = 0;
    int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
};

class TXLSHyperlinks {
public:
    explicit TXLSHyperlinks(TXLSFormulaProbe probe = {}) : Probe(std::move(probe)) {}
    TXLSHyperlink* Add();
    int32_t Count() const { return int32_t(FItems.size()); }
    TXLSHyperlink* GetItems(int32_t index) const { return FItems.at(size_t(index)).get(); }

    TXLSFormulaProbe Probe;

private:
    std::vector<std::unique_ptr<TXLSHyperlink>> FItems;
};

std::string EscapeURL(const std::string& text);
// True when the first non-letter of the lower-cased text starts "://".
bool HasScheme(const std::string& text);
