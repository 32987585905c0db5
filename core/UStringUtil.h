// Text splitting, cutting and quoting helpers with the exact results callers rely on
// (which occurrence is cut, what an absent marker gives).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Clears the list, trims the text, then splits at each occurrence of the delimiter's
// first character; always adds the rest (an empty text gives one empty entry). Pieces
// are not trimmed.
void SplitToList(const std::string& text, const std::string& delimiter, std::vector<std::string>& list);
// Removes one level of quoting: a properly quoted text loses its quotes (doubled quotes
// inside become single), a stray quote at either end is dropped, two quotes alone give empty.
std::string DequoteValue(const std::string& text, char quote);
// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(const std::string& bytes);
// The text after the first occurrence of the marker; empty when it does not occur.
std::string TextAfter(const std::string& text, const std::string& marker);
// The text before the first occurrence of the marker; empty when it does not occur.
std::string TextBefore(const std::string& text, const std::string& marker);
std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker);
// Left-pads to the width with the character; longer texts are unchanged.
std::string PadLeft(const std::string& text, int width, char ch);
// Every CR and LF becomes one blank.
std::string LineBreaksToSpaces(const std::string& text);
// The text without its last n characters (empty when n is the length or more).
std::string DropLastChars(const std::string& text, int n);
std::string DropTrailingChar(const std::string& text, char ch);
// Blank-separated hexadecimal numbers, one byte each; raises on a piece that is not one.
std::string HexListToBytes(const std::string& text);

// Helpers the rest of the program shares.
// Trim cuts every control character and blank (bytes up to 0x20) from both ends.
std::string Trim(const std::string& text);
std::string_view TrimView(std::string_view text);
// Cuts only the C-locale white space (blank, \t, \n, \v, \f, \r) from both ends; control
// characters such as \x01 stay, so a value that carries one is not silently cleaned.
std::string TrimSpace(std::string_view text);
std::string_view TrimSpaceView(std::string_view text);
// Cuts the given characters from both ends.
std::string_view TrimCharsView(std::string_view text, std::string_view chars);
std::string UpperCase(std::string_view text); // ASCII letters only
std::string LowerCase(std::string_view text); // ASCII letters only
// Replaces every occurrence of `from`, left to right without overlap; the replacement
// text is never searched again. An empty `from` changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
bool SameText(std::string_view a, std::string_view b); // equal ignoring ASCII case, byte for byte
// FNV-1a hash of the bytes; with foldCase, A-Z hash as a-z (a key for SameText).
constexpr uint32_t Fnv1a(std::string_view s, bool foldCase = false)
{
    uint32_t h = 2166136261u;
    for (char c : s) {
        if (foldCase && c >= 'A' && c <= 'Z')
            c = char(c + 32);
        h = (h ^ uint8_t(c)) * 16777619u;
    }
    return h;
}
bool StartsText(std::string_view prefix, std::string_view text); // prefix ignoring ASCII case
