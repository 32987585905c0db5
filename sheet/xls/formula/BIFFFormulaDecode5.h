// The BIFF side of formula reading: the token-size walk over BIFF8 (and BIFF5)
// token strings, and the rewriting of a shared formula's relative references for
// one cell of its range.
#pragma once

#include <cstdint>

// Size in bytes of the token at tokens[pos] (end = token string length), or 0 when
// the id is unknown or the token runs past end. Memory tokens (ptgMem*) count only
// their 7-byte header: the subexpression after them is walked as tokens of its own.
int32_t BiffTokenSize(bool biff8, const uint8_t* tokens, int32_t pos, int32_t end);

// Rewrites ptgRefN / ptgAreaN (in every class) into ptgRef / ptgArea of the cell at
// (row, column), in place. Raises "Unknown ptg[%.2X] in Shared Formula" for an id the
// walk does not know and "Token ptg[%.2X] runs past the end of the shared formula"
// for a token cut short.
void ConvertSharedFormula(bool biff8, uint8_t* tokens, int32_t length, int32_t row, int32_t col);
