/*
 * Checks a part's remaining bytes before the base class reads it, then counts elements as their
 * tags begin; both messages use the FPart that Read sets first.
 */
#include "sheet/xlsx/UXpgBoundedDOM.h"

#include "sheet/xlsx/UXpgStream.h"

#include <stdexcept>
#include <string>

void TXpgBoundedDOM::Clear()
{
    TXpgSimpleDOM::Clear();
    FElements = 0;
}

uint64_t TXpgBoundedDOM::Read(TXpgStream& stream)
{
    const uint64_t size = stream.Size(), at = stream.Position();
    const std::string name = stream.Name();
    FPart = "the part" + (name.empty() ? std::string() : " \"" + name + "\"");
    // Testing size > at first keeps the unsigned subtraction from wrapping; exactly FMaxBytes
    // still passes.
    if (size > at && size - at > FMaxBytes)
        throw std::runtime_error(FPart + " holds " + std::to_string(size - at) + " bytes, more than the " +
                                 std::to_string(FMaxBytes >> 20) + " MiB kept of such a part");
    return TXpgSimpleDOM::Read(stream);
}

void TXpgBoundedDOM::BeginTag()
{
    // Counted before the base class handles the tag: with FMax 1000000, the 1000001st element
    // raises.
    if (++FElements > FMax)
        throw std::runtime_error(FPart + " holds more than the " + std::to_string(FMax) +
                                 " elements kept of such a part");
    TXpgSimpleDOM::BeginTag();
}
