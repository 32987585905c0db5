// BIFF8 formula tokens (Rgce) to text. The walk steps with the same size
// function as the shared-formula conversion (BIFFFormulaDecode5.h) and never
// steps past the tokens or the extra data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "sheet/xls/formula/BIFFFormulaDecode5.h"

// Name and sheet texts for the decoder: kind 0 a defined name (index = name
// index), kind 2 an EXTERNSHEET entry (index = EXTERNSHEET index, nameIndex
// -1 for a sheet prefix with its "!", else a ptgNameX's name), kind 4 an
// extended token's sheet and cell.
using TXLSBiffNameCallback =
    std::function<std::string(int32_t kind, int32_t index, int32_t col, int32_t row, int32_t nameIndex)>;

// BIFF8 error code to its text ("#NULL!" ...); "#ERR<code>" for an unknown code.
std::string BiffErrorText(uint8_t code);

// Decodes BIFF8 tokens (optionally behind the 0xFF or 0xFE marker) to text
// without "=". Unknown tokens leave "Unknown ptg[XX]" in the text; only
// "Function arguments missing" raises.
void DecodeFormulaText(const uint8_t* ptgs, size_t len, int32_t sheet, std::string& text, char listSep = ',',
                       const TXLSBiffNameCallback& names = {}, int32_t baseCol = 0, int32_t baseRow = 0);

// True when the extra data behind BIFF8 tokens (no marker) holds every array
// constant and memory-area list the tokens ask for, in order; what follows
// them does not matter.
bool BiffExtraDataFits(const uint8_t* tokens, size_t len, const uint8_t* extra, size_t extraLen);

// The bytes of that extra data the tokens use (0 when they hold no array
// constant or memory area); SIZE_MAX when it does not hold them all.
size_t BiffExtraDataSize(const uint8_t* tokens, size_t len, const uint8_t* extra, size_t extraLen);
