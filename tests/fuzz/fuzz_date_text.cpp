// The date-text parser: the input is a mask, a line break, then the text.
// Parsing, preparing for the destination, detection and the reading of a
// text without a format are all tried.
#include "engine/UDateFormatParser.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t nl = in.find('\n');
    if (nl == std::string_view::npos)
        return 0;
    const std::string mask(in.substr(0, nl));
    const std::string_view text = in.substr(nl + 1);
    static TDateFormatParser parser; // set-up (the mask tables) once per process
    try {
        (void)parser.ParseText(text, mask);
    } catch (const std::exception&) {
    }
    try {
        (void)parser.ParseValue(text, mask);
    } catch (const std::exception&) {
    }
    try {
        (void)parser.Detect(text);
    } catch (const std::exception&) {
    }
    // The text as a column without a format reads it: the date and time
    // forms, day first or not.
    for (TFieldType type : {ftDate, ftTime, ftDateTime}) {
        try {
            TDateTimeValue value;
            std::string why;
            (void)parser.ReadPlainDateText(text, type, value, why, mask.empty());
        } catch (const std::exception&) {
        }
    }
    return 0;
}
