/*
 * Refuses to copy a conditional format: Assign throws before changing anything.
 */
#include "sheet/model/XLSCondFormat5.h"

#include <stdexcept>

void TXLSConditionalFormat::Assign(const TXc12ConditionalFormatting&) {
    throw std::runtime_error("Assign not implemented");
}
