// The conditional formats of a BIFF sheet, read from its CONDFMT records and the
// one to three CF records after each: per condition a comparison, one or two
// formulas as BIFF8 tokens and a differential format (font, border and pattern
// blocks kept in their BIFF8 byte form behind typed properties), plus the cell
// ranges. They stay on the BIFF sheet.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/xls/BIFF_CellAreas5.h"
#include "sheet/xls/BIFF_MoveCopy5.h"

class TFormulaHandler;
class TSheet;

enum TConditionOperator : uint8_t {
    coNoComparision,
    coBetween,
    coNotBetween,
    coEqual,
    coNotEqual,
    coGreater,
    coLess,
    coGreateEqual,
    coLessEqual
};

// The 118-byte font block of a CF record.
class TCondFmtFont {
public:
    static constexpr size_t kSize = 118;
    TCondFmtFont();
    void Assign(const TCondFmtFont& s)
    {
        FData = s.FData;
        FAssigned = s.FAssigned;
    }
    void Load(const uint8_t* block);
    const std::array<uint8_t, kSize>& Data() const { return FData; }
    bool Assigned() const { return FAssigned; }

    int32_t GetHeight20() const;
    void SetHeight20(int32_t v);
    TXc12FontStyles GetFontStyle() const;
    void SetFontStyle(TXc12FontStyles v);
    uint16_t GetEscapment() const { return Get16(74); }
    void SetEscapment(uint16_t v);
    TXc12Underline GetUnderline() const;
    void SetUnderline(TXc12Underline v);
    int32_t GetColor() const;
    void SetColor(int32_t v);

private:
    uint32_t Get32(size_t o) const;
    void Set32(size_t o, uint32_t v);
    uint16_t Get16(size_t o) const { return uint16_t(FData[o] | (FData[o + 1] << 8)); }
    void Set16(size_t o, uint16_t v)
    {
        FData[o] = uint8_t(v);
        FData[o + 1] = uint8_t(v >> 8);
    }
    std::array<uint8_t, kSize> FData{};
    bool FAssigned = false;
};

// The 8-byte border block.
class TCondFmtBorder {
public:
    static constexpr size_t kSize = 8;
    TCondFmtBorder();
    void Assign(const TCondFmtBorder& s)
    {
        FData = s.FData;
        LeftSet = s.LeftSet;
        TopSet = s.TopSet;
        RightSet = s.RightSet;
        BottomSet = s.BottomSet;
    }
    void Load(const uint8_t* block, uint32_t dxfFlags);
    const std::array<uint8_t, kSize>& Data() const { return FData; }

    // Sides: 0 left, 1 right, 2 top, 3 bottom.
    uint8_t GetStyle(int side) const;
    void SetStyle(int side, uint8_t v);
    uint8_t GetColor(int side) const;
    void SetColor(int side, uint8_t v);
    uint8_t GetLeftStyle() const { return GetStyle(0); }
    uint8_t GetRightStyle() const { return GetStyle(1); }
    uint8_t GetTopStyle() const { return GetStyle(2); }
    uint8_t GetBottomStyle() const { return GetStyle(3); }
    void SetTopStyle(uint8_t v) { SetStyle(2, v); }
    uint8_t GetTopColor() const { return GetColor(2); }
    void SetTopColor(uint8_t v) { SetColor(2, v); }
    bool LeftSet = false, TopSet = false, RightSet = false, BottomSet = false;

private:
    bool& Flag(int side);
    std::array<uint8_t, kSize> FData{};
};

// The 4-byte pattern block.
class TCondFmtPattern {
public:
    static constexpr size_t kSize = 4;
    void Assign(const TCondFmtPattern& s)
    {
        FData = s.FData;
        PatternSet = s.PatternSet;
        BackColorSet = s.BackColorSet;
        ForeColorSet = s.ForeColorSet;
    }
    void Load(const uint8_t* block, uint32_t dxfFlags);
    const std::array<uint8_t, kSize>& Data() const { return FData; }

    uint8_t GetFillPattern() const;
    void SetFillPattern(uint8_t v);
    uint8_t GetBackColor() const;
    void SetBackColor(uint8_t v);
    uint8_t GetForeColor() const;
    void SetForeColor(uint8_t v);
    bool PatternSet = false, BackColorSet = false, ForeColorSet = false;

private:
    uint16_t Word(int i) const { return uint16_t(FData[2 * i] | (FData[2 * i + 1] << 8)); }
    void SetWord(int i, uint16_t v)
    {
        FData[2 * i] = uint8_t(v);
        FData[2 * i + 1] = uint8_t(v >> 8);
    }
    std::array<uint8_t, kSize> FData{};
};

// One condition of a conditional format.
class TCondFmtData {
public:
    // areas: the ranges of the owning format, whose first cell relative references
    // count from (may be nullptr).
    explicit TCondFmtData(TFormulaHandler* handler, const TBaseCellAreas97* areas = nullptr);
    void Assign(const TCondFmtData& s);
    // Loads a CF record's data. Number-format, alignment and protection blocks are
    // skipped by their published sizes; any block or formula the record does not
    // hold raises a "runs past the end" message.
    void LoadFromRecord(const uint8_t* data, size_t length);

    bool GetCompareCell() const { return FFixed[0] == 1; }
    void SetCompareCell(bool v) { FFixed[0] = v ? 1 : 2; }
    TConditionOperator GetCompOperator() const { return TConditionOperator(FFixed[1]); }
    void SetCompOperator(TConditionOperator v) { FFixed[1] = uint8_t(v); }
    uint32_t DxfFlags() const;
    std::string GetFormula1() const { return Decode(FFormula1); }
    std::string GetFormula2() const { return Decode(FFormula2); }
    const std::vector<uint8_t>& Formula1Tokens() const { return FFormula1; }
    const std::vector<uint8_t>& Formula2Tokens() const { return FFormula2; }
    // Encodes a non-empty text with the BIFF formula handler (references of value
    // class) and stores the tokens; an empty text removes the formula. Raises the
    // encoder's errors, leaving the formula as it was.
    void SetFormula1(const std::string& text) { SetFormula(1, text); }
    void SetFormula2(const std::string& text) { SetFormula(2, text); }
    // Stores BIFF8 tokens as they are (empty removes the formula).
    void SetFormulaTokens(int index, const uint8_t* tokens, size_t length);
    TFormulaHandler* FormulaHandler() const { return FHandler; }
    void SetFormulaHandler(TFormulaHandler* handler) { FHandler = handler; }
    const std::array<uint8_t, 12>& Fixed() const { return FFixed; }

    TCondFmtFont& FmtFont() { return FFont; }
    TCondFmtBorder& FmtBorder() { return FBorder; }
    TCondFmtPattern& FmtPattern() { return FPattern; }
    const TCondFmtFont& FmtFont() const { return FFont; }
    const TCondFmtBorder& FmtBorder() const { return FBorder; }
    const TCondFmtPattern& FmtPattern() const { return FPattern; }

private:
    std::string Decode(const std::vector<uint8_t>& tokens) const;
    void SetFormula(int index, const std::string& text);
    void StoreLengths();

    std::array<uint8_t, 12> FFixed{};
    std::vector<uint8_t> FFormula1, FFormula2;
    TFormulaHandler* FHandler;
    const TBaseCellAreas97* FAreas;
    TCondFmtFont FFont;
    TCondFmtBorder FBorder;
    TCondFmtPattern FPattern;
};

class TConditionalFormat : public TCollectionItemMoveCopy {
public:
    explicit TConditionalFormat(TFormulaHandler* handler)
        : FConditions{TCondFmtData{handler, &FAreas}, TCondFmtData{handler, &FAreas}, TCondFmtData{handler, &FAreas}}
    {
    }
    void Assign(const TConditionalFormat& s);
    // index 1 to 3
    TCondFmtData& Condition(int index) { return FConditions.at(size_t(index - 1)); }
    const TCondFmtData& Condition(int index) const { return FConditions.at(size_t(index - 1)); }
    TCondFmtData& Condition1() { return FConditions[0]; }
    TCondFmtData& Condition2() { return FConditions[1]; }
    TCondFmtData& Condition3() { return FConditions[2]; }
    // CF records read into this format (0 for one made by Add).
    int32_t ConditionCount = 0;
    TCellAreas97& Areas() { return FAreas; }
    const TCellAreas97& Areas() const { return FAreas; }

    bool Intersects(int32_t c1, int32_t r1, int32_t c2, int32_t r2) const override
    {
        return FAreas.Intersects(c1, r1, c2, r2);
    }
    void CopyCells(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t dc, int32_t dr) override
    {
        FAreas.CopyCells(c1, r1, c2, r2, dc, dr);
    }
    void DeleteCells(int32_t c1, int32_t r1, int32_t c2, int32_t r2) override { FAreas.DeleteCells(c1, r1, c2, r2); }
    void ClipCells(int32_t c1, int32_t r1, int32_t c2, int32_t r2) override { FAreas.ClipCells(c1, r1, c2, r2); }
    void Move(int32_t dc, int32_t dr) override { FAreas.Move(dc, dr); }
    void MoveCells(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t dc, int32_t dr) override
    {
        FAreas.MoveCells(c1, r1, c2, r2, dc, dr);
    }

private:
    std::array<TCondFmtData, 3> FConditions;
    TCellAreas97 FAreas;
};

class TConditionalFormats : public TCollectionMoveCopy<TConditionalFormat> {
public:
    TConditionalFormats(TSheet* owner, TFormulaHandler* handler) : FOwner(owner), FHandler(handler) {}
    TSheet* Owner() const { return FOwner; }
    // The handler of the formats added from now on and of those already held.
    void SetFormulaHandler(TFormulaHandler* handler);
    TFormulaHandler* FormulaHandler() const { return FHandler; }
    TConditionalFormat* Add();
    // Reads one CONDFMT record and the CF records met after it; returns how many of
    // them it used (the CONDFMT's count). Raises "Bad number of CF records." for a
    // count of 0 or above 3, "Excpected record missing: CF" when fewer follow, and a
    // "runs past the end" message for a range list or block the record does not
    // hold; the format this call added is then removed again.
    size_t LoadFromRecords(const TBiffRecordRef& condfmt, const std::vector<TBiffRecordRef>& cfs);

private:
    TSheet* FOwner;
    TFormulaHandler* FHandler;
};
