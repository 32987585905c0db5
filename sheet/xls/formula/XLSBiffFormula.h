// BIFF8 formula tokens (Rgce) to text, and the move of a shared formula's
// relative (N-form) references to one cell. Both walk the tokens with one
// size function that never steps past the tokens or the extra data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Name and sheet texts for the decoder: kind 0 a defined name (index = name
// index), kind 2 an EXTERNSHEET entry (index = EXTERNSHEET index, nameIndex
// -1 for a sheet prefix with its "!", else a ptgNameX's name), kind 4 an
// extended token's sheet and cell.
using TXLSBiffNameCallback =
    std::function<std::string(int32_t kind, int32_t index, int32_t col, int32_t row, int32_t nameIndex)>;

// Byte size of the token at `p` (BIFF8 or BIFF5 layout); 0 when the id is
// unknown or the token runs past `remaining`.
size_t BiffPtgSize(const uint8_t* p, size_t remaining, bool biff8);

// BIFF8 error code to its text ("#NULL!" ...); "#ERR<code>" for an unknown code.
std::string BiffErrorText(uint8_t code);

// Decodes BIFF8 tokens (optionally behind the 0xFF or 0xFE marker) to text
// without "=". Unknown tokens leave "Unknown ptg[XX]" in the text; only
// "Function arguments missing" raises.
void DecodeFormulaText(const uint8_t* ptgs, size_t len, int32_t sheet, std::string& text, char listSep = ',',
                       const TXLSBiffNameCallback& names = {}, int32_t baseCol = 0, int32_t baseRow = 0);

// Rewrites the N-form references of a shared formula in place for the cell at
// (row, col); raises "Unknown ptg[XX] in Shared Formula".
void ConvertSharedFormula(bool biff8, uint8_t* ptgs, size_t len, int32_t row, int32_t col);
