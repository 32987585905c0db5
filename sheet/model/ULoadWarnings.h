// What the workbook readers report while they load a file, as a run sees it:
// each warning with the sheet and cell it names and whether it cost the
// import something. The readers' warnings are plain texts; this unit is the
// one place that says which of them lose data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TLoadWarning {
    std::string Text;  // the reader's text, unchanged
    std::string Sheet; // the sheet it names; empty when it names none
    std::string Cell;  // the cell it names in A1 form; empty when it names none
    // True when the reader left a cell empty, dropped a cell or a row, or
    // changed a value: the imported rows differ from what the sheet shows.
    bool Lossy = false;
};

// True for a warning of the kinds above. Warnings that lose nothing (a
// formula's stored result kept, a record kept as it stands, a part of the
// file that holds no cell values left out) are false.
bool IsLossyLoadWarning(std::string_view text);

TLoadWarning ClassifyLoadWarning(const std::string& text);

// The cells of a sheet that one warning is about, told once at the sheet's
// end instead of once a cell: how many, the key of the first (the string or
// format it shows) and the first few by name.
struct TWarnedCells {
    int64_t Count = 0;
    int64_t FirstKey = -1;
    std::vector<std::string> First;
    // Counts a cell, naming it while fewer than `keep` are named.
    void Note(int64_t key, int32_t col, int32_t row, size_t keep);
    // "; N cells of the sheet show WHAT (first A1, B2, ...)" when more than
    // one cell was counted; empty otherwise.
    std::string MoreText(std::string_view what) const;
};
std::vector<TLoadWarning> ClassifyLoadWarnings(const std::vector<std::string>& texts);
