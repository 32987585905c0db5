// The BIFF side of formula reading: the token-size walk over BIFF8 (and BIFF5)
// token strings, and the rewriting of a shared formula's relative references for
// one cell of its range.
#pragma once

#include <cstddef>
#include <cstdint>

// Size in bytes of the token at tokens[pos] (end = token string length), or 0 when
// the id is unknown or the token runs past end. The one size walk of BIFF tokens:
// the decoder, the shared-formula conversion and the formula walkers all use it.
// Memory tokens (ptgMem*) count only their header (7 bytes, 3 for ptgMemFunc and
// the N forms): the subexpression after them is walked as tokens of its own.
int32_t BiffTokenSize(bool biff8, const uint8_t* tokens, int32_t pos, int32_t end);

// Rewrites ptgRefN / ptgAreaN (in every class) into ptgRef / ptgArea of the cell at
// (row, column), and moves the relative parts of ptgRef3d / ptgArea3d to that cell,
// in place. Raises "Unknown ptg[%.2X] in Shared Formula" for an id the
// walk does not know and "Token ptg[%.2X] runs past the end of the shared formula"
// for a token cut short.
void ConvertSharedFormula(bool biff8, uint8_t* tokens, int32_t length, int32_t row, int32_t col);
// The same for a formula shared from the cell (baseRow, baseCol), whose own
// references tell how the offsets read: a reference the move takes off the
// sheet becomes its error form (ptgRefErr, ptgAreaErr, ptgRefErr3d or
// ptgAreaErr3d, the sheet part kept), which reads "#REF!". Returns how many.
int32_t ConvertSharedFormula(bool biff8, uint8_t* tokens, int32_t length, int32_t row, int32_t col, int32_t baseRow,
                             int32_t baseCol);

// True when two BIFF8 token strings (each optionally behind the 0xFF or 0xFE
// marker) hold the same tokens, operand-class bits, attribute tokens (spaces,
// IF, CHOOSE, SUM, volatile) and memory tokens aside; strings compare by their
// characters, 8-bit or 16-bit. Only the BIFF8 layout.
bool BiffTokensEqual(const uint8_t* a, size_t na, const uint8_t* b, size_t nb);
