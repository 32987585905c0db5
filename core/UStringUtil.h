// Text splitting, cutting and quoting helpers with the exact results callers rely on
// (which occurrence is cut, what an absent marker gives).
#pragma once

#include <string>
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
std::string Trim(const std::string& text);
std::string UpperCase(const std::string& text); // ASCII letters only
std::string LowerCase(const std::string& text); // ASCII letters only
bool SameText(const std::string& a, const std::string& b); // equal ignoring ASCII case
bool StartsText(const std::string& prefix, const std::string& text); // prefix ignoring case
