/*
 * Keeps the field lists and the writer of a file kind's export part, and makes the matcher and
 * date parser that go with it.
 */
#include "engine/UFileExportOptions.h"

#include "engine/UDateFormatParser.h"
#include "engine/UFileDateFormatMatcher.h"
#include "engine/UFileWriter.h"

TFileExportOptions::TFileExportOptions() = default;
TFileExportOptions::~TFileExportOptions() = default;

void TFileExportOptions::SetFieldInfo(const std::vector<std::string>& names, const std::vector<std::string>& dateMasks,
                                      const std::vector<std::string>& numericNames,
                                      const std::vector<std::string>& nullIfValues) {
    FieldNames = names;
    DateMasks = dateMasks;
    NumericFields = numericNames;
    NullIfValues = nullIfValues;
}

std::unique_ptr<TFileDateFormatMatcher> TFileExportOptions::CreateMatcher() {
    // The matcher points back to this part and must not outlive it.
    return std::make_unique<TFileDateFormatMatcher>(this);
}

void TFileExportOptions::FreeWriter() { Writer.reset(); }

TDateFormatParser& TFileExportOptions::DateParser() {
    // The matcher's GetParser comes here too, so mask detection and this part share one parser,
    // which lives as long as the part.
    if (!FParser) FParser = std::make_unique<TDateFormatParser>();
    return *FParser;
}
