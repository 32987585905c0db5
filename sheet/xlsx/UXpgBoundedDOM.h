// A simple DOM that refuses a part of more bytes or more elements than a
// bound. The bytes are checked before the part is read (a package entry never
// yields more than its declared size). A tree takes
// a hundred bytes and more for each element, so a few megabytes of tiny
// elements would otherwise become gigabytes; the parts read into such trees
// (VML drawings, chart styles, pivot definitions) are kept for writing back and
// are not what an import needs.
#pragma once

#include <cstdint>
#include <string>

#include "sheet/xlsx/UXpgSimpleDOM.h"

class TXpgBoundedDOM : public TXpgSimpleDOM {
public:
    // Bytes and elements a kept part may hold.
    static constexpr uint64_t kKeptBytes = uint64_t(64) << 20;
    static constexpr int64_t kKeptElements = 1000000;

    explicit TXpgBoundedDOM(uint64_t maxBytes = kKeptBytes, int64_t maxElements = kKeptElements)
        : FMaxBytes(maxBytes), FMax(maxElements) {}
    void Clear() override;
    // Raises "the part "name" holds N bytes, more than the M MiB kept of such a
    // part" before reading a larger one.
    uint64_t Read(TXpgStream& stream) override;
    int64_t Elements() const { return FElements; }

protected:
    // Raises "the part "name" holds more than the N elements kept of such a
    // part" past the bound.
    void BeginTag() override;

private:
    uint64_t FMaxBytes;
    int64_t FMax;
    int64_t FElements = 0;
    std::string FPart = "the part"; // for messages: "the part", with its name when the stream has one
};
