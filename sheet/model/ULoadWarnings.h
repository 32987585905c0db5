// What the workbook readers report while they load a file, as a run sees it:
// each warning with the sheet and cell it names and whether it cost the
// import something. The readers' warnings are plain texts; this unit is the
// one place that says which of them lose data.
#pragma once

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
std::vector<TLoadWarning> ClassifyLoadWarnings(const std::vector<std::string>& texts);
