// The XML reader fed in small pieces: the first byte picks the piece size
// (1 to 64 bytes) and, by its high bit, the generic scan; the rest is the
// document. Every callback asks for what a
// binding would: names, namespaces, decoded attribute values, content, line.
#include "sheet/xlsx/UXpgReadXML.h"
#include "sheet/xlsx/UXpgStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

namespace {

class TPieceStream : public TXpgStream {
public:
    TPieceStream(const char* data, size_t size, size_t piece) : FData(data), FSize(size), FPiece(piece) {}
    size_t Read(void* buffer, size_t count) override
    {
        size_t n = std::min({count, FPiece, FSize - FPos});
        std::memcpy(buffer, FData + FPos, n);
        FPos += n;
        return n;
    }
    void Seek(uint64_t position) override { FPos = size_t(std::min<uint64_t>(position, FSize)); }
    uint64_t Position() const override { return FPos; }
    uint64_t Size() const override { return FSize; }

private:
    const char* FData;
    size_t FSize, FPiece, FPos = 0;
};

class TTouchAll : public TXpgReadXML {
public:
    size_t Sum = 0;

protected:
    void BeginTag() override
    {
        Sum += LocalView().size() + PrefixView().size() + ElementNs() + ElementNameHash();
        TXpgXMLAttributeList& a = Attributes();
        for (int i = 0; i < a.GetCount(); ++i)
            Sum += a.ValueView(i).size() + a.LocalView(i).size() + a.NsOf(i);
        Sum += ContentView().size() + size_t(Line()) + TagOffset();
    }
    void EndTag() override { Sum += LocalView().size() + ElementNs(); }
    void Comment() override { Sum += CommentView().size(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const bool generic = (data[0] & 0x80) != 0;
    TPieceStream stream(reinterpret_cast<const char*>(data) + 1, size - 1, piece);
    TTouchAll reader;
    try {
        if (generic)
            reader.ReadGeneric(stream);
        else
            reader.Read(stream);
    } catch (const std::exception&) {
    }
    return 0;
}
