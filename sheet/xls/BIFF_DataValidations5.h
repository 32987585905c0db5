// The data validations of a BIFF sheet, read from its DVAL record and the DV
// records after it: rule, prompt and error texts, one or two formulas as BIFF8
// tokens and the cell ranges they apply to. They stay on the BIFF sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet/xls/BIFF_CellAreas5.h"
#include "sheet/xls/BIFF_MoveCopy5.h"

class TFormulaHandler;
class TSheet;

enum TValidationType : uint8_t { vtAny, vtInteger, vtNumber, vtList, vtDate, vtTime, vtTextLength, vtCustom };
enum TValidationOperator : uint8_t {
    vopBetween,
    vopNotBetween,
    vopEqual,
    vopNotEqual,
    vopGreater,
    vopLess,
    vopGreateEqual,
    vopLessEqual
};
enum TValidationStyle : uint8_t { vsStop, vsWarning, vsInfo };
enum TValidationOption : uint8_t { voAllowEmptyCells, voSupressDropDown, voShowPromptBox, voShowErrorBox };
using TValidationOptions = uint8_t; // bit (1 << TValidationOption)

class TDataValidation : public TCollectionItemMoveCopy {
public:
    explicit TDataValidation(TFormulaHandler* handler) : FHandler(handler) {}

    // Reads one DV record's data. Raises "Unhandled string in DV" for a string flag
    // other than 0 and 1, and a "runs past the end" message for any count or length
    // the record does not hold. A range count above 4095 reads no range (warned).
    void LoadFromRecord(const uint8_t* data, size_t length, const TBiffWarn& warn);
    void Assign(const TDataValidation& source);

    TValidationOptions GetOptions() const { return FOptions; }
    void SetOptions(TValidationOptions v)
    {
        FOptions = v;
        FAssigned = true;
    }
    TValidationType GetValidationType() const { return FType; }
    void SetValidationType(TValidationType v)
    {
        FType = v;
        FAssigned = true;
    }
    TValidationStyle GetValidationStyle() const { return FStyle; }
    void SetValidationStyle(TValidationStyle v)
    {
        FStyle = v;
        FAssigned = true;
    }
    TValidationOperator GetValidationOperator() const { return FOperator; }
    void SetValidationOperator(TValidationOperator v)
    {
        FOperator = v;
        FAssigned = true;
    }
    // The formulas as text (decoded by the BIFF formula handler); "" without tokens.
    std::string GetExpression1() const { return Decode(FFormula1); }
    std::string GetExpression2() const { return Decode(FFormula2); }
    const std::vector<uint8_t>& Formula1() const { return FFormula1; }
    const std::vector<uint8_t>& Formula2() const { return FFormula2; }
    // Encodes the text with the BIFF formula handler (references of reference
    // class) and stores the tokens; an empty text removes the formula. Raises the
    // encoder's errors, leaving the formula as it was. In a list validation a
    // quoted list keeps its items apart with NUL characters, as it is read.
    void SetExpression1(const std::string& text) { SetExpression(1, text); }
    void SetExpression2(const std::string& text) { SetExpression(2, text); }
    // Stores BIFF8 tokens as they are.
    void SetFormulaTokens(int index, const uint8_t* tokens, size_t length);
    TFormulaHandler* FormulaHandler() const { return FHandler; }
    void SetFormulaHandler(TFormulaHandler* handler) { FHandler = handler; }
    uint32_t RawFlags() const { return FRawFlags; }
    bool Assigned() const { return FAssigned; }

    TCellAreas97& Areas() { return FAreas; }
    const TCellAreas97& Areas() const { return FAreas; }
    std::string InputTitle, ErrorTitle, InputMsg, ErrorMsg;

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
    std::string Decode(const std::vector<uint8_t>& tokens) const;
    void SetExpression(int index, const std::string& text);

    TFormulaHandler* FHandler;
    bool FAssigned = false;
    uint32_t FRawFlags = 0;
    TValidationOptions FOptions =
        (1 << voAllowEmptyCells) | (1 << voShowPromptBox) | (1 << voShowErrorBox);
    std::vector<uint8_t> FFormula1, FFormula2;
    TValidationType FType = vtNumber;
    TValidationStyle FStyle = vsStop;
    TValidationOperator FOperator = vopEqual;
    TCellAreas97 FAreas;
};

class TDataValidations : public TCollectionMoveCopy<TDataValidation> {
public:
    TDataValidations(TSheet* owner, TFormulaHandler* handler) : FOwner(owner), FHandler(handler) { ResetDVAL(); }
    TSheet* Owner() const { return FOwner; }
    // The handler of the validations added from now on and of those already held.
    void SetFormulaHandler(TFormulaHandler* handler);
    TFormulaHandler* FormulaHandler() const { return FHandler; }

    TDataValidation* Add();
    // Reads a DVAL record (nullptr: DV records met without one) and the DV records
    // that followed it. With a DVAL, its count of DV records must be there: fewer
    // raise "Excpected record missing: DV"; DV records beyond the count are read as
    // validations of their own. On any failure the validations this call added are
    // removed again before the error passes on.
    void LoadFromRecords(const TBiffRecordRef* dval, const std::vector<TBiffRecordRef>& dvs, const TBiffWarn& warn);
    void Clear() override;

    // The DVAL copy: option word, drop-down box position, its object id (-1 until a
    // DVAL is read) and the DV count.
    const uint8_t* DVAL() const { return FDVAL; }
    int32_t DropDownObjectId() const;

private:
    void ResetDVAL();

    TSheet* FOwner;
    TFormulaHandler* FHandler;
    uint8_t FDVAL[18] = {};
};
