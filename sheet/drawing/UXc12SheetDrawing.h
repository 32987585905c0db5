// The drawing document of one worksheet and the extended-properties document
// as the workbook model sees them (through its interfaces), and the start-up
// registration that makes the model's sheets and file data use them.
#pragma once

#include "sheet/drawing/gen/UXPGDocDocPropsApp.h"
#include "sheet/drawing/gen/UXPGDocXLSXDrawing.h"
#include "sheet/model/Xc12Interfaces5.h"

#include <set>
#include <string>
#include <vector>

class TXc12SheetDrawingDoc : public TXc12DrawingDocIntf {
public:
    explicit TXc12SheetDrawingDoc(TXc12GraphicManager* graphics);
    void LoadFromStream(TXpgStream& stream, const std::string& sheetId) override;
    void Clear() override;
    int32_t GetObjectCount() const override;
    TXc12DrawingObjectInfo GetObjectInfo(int32_t index) const override;
    int32_t AddPicture(const std::string& name, std::string bytes, const TXc12PictureAnchor& anchor) override;
    std::vector<std::string> TakeWarnings() override;

    xpgDrawing::TXPGDocXLSXDrawing& Document() { return *FDoc; }
    const xpgDrawing::TXPGDocXLSXDrawing& Document() const { return *FDoc; }

private:
    TXc12GraphicManager* FGraphics;
    std::unique_ptr<xpgDrawing::TXPGDocXLSXDrawing> FDoc;
    std::vector<std::string> FWarnings;
    std::set<std::string> FWarned;
};

class TXc12DocPropsAppDoc : public TXc12DocPropsAppIntf {
public:
    void Clear() override { FDoc.Root.Clear(); }
    void AddAttribute(const std::string& name, const std::string& value) override
    {
        FDoc.Root.RootAttributes.AddAttribute(name, value);
    }
    std::vector<std::string> GetRootAttributes() const override;
    xpgDocPropsApp::TXPGDocDocPropsApp& Document() { return FDoc; }

private:
    xpgDocPropsApp::TXPGDocDocPropsApp FDoc;
};

// Adds to `drawing` a two-cell anchor at `at` holding `image` stretched over a
// rectangle, as drawing object `id` named "Picture <id>" and described by
// `descr`; every element is marked read, as if it came from a file. Both the
// drawing's own AddPicture and the xls drawing layer's pictures come here.
xpgDrawing::TCT_TwoCellAnchor* AddPictureAnchor(xpgDrawing::TCT_Drawing& drawing, const TXc12PictureAnchor& at,
                                                TXc12GraphicImage* image, uint32_t id, const std::string& descr);

// Fills the enumeration-name table and registers the drawing and
// extended-properties documents with the workbook model. Called once at
// start-up, before any workbook is made.
void RegisterSheetDrawing();
