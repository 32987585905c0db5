/*
 * Defines the validation's Assign, which raises std::runtime_error and copies nothing.
 */
#include "sheet/model/XLSValidate5.h"

#include <stdexcept>

void TXLSDataValidation::Assign(const TXc12DataValidation&) { throw std::runtime_error("Assign not implemented"); }
