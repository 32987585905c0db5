/*
 * Loads a sheet's drawing into an element tree, describes its anchored objects and adds new
 * pictures to it. Loading first connects the reader to the picture manager and the warning list,
 * because pictures and charts are resolved while the tags are read. Objects are addressed by one
 * running index over the two-cell, one-cell and absolute anchors, in that order. Added pictures
 * are built straight into the same tree, with each element marked as if it had been read.
 * RegisterSheetDrawing makes the documents available through factories.
 */
#include "sheet/drawing/UXc12SheetDrawing.h"

#include <utility>

#include "sheet/xlsx/UXc12GraphicManager.h"

#include <algorithm>
#include <vector>

// --- operations of the generated sheet-drawing classes ---------------------

namespace xpgDrawing {


TCT_Picture* TEG_ObjectChoices::CreatePic()
{
    // Only the picture slot is renewed and the other choices stay. Describe looks at the picture
    // first, so an assigned one decides what the anchor is reported as.
    Pic.Clear();
    return Pic.Create();
}

TCT_Shape* TEG_ObjectChoices::CreateSp()
{
    Sp.Clear();
    return Sp.Create();
}

// Fetches at most one object, the picture before the shape. It goes through Get and tests for
// null, so an absent child is passed over.
void TCT_TwoCellAnchor::XpgPrefetchParts() const
{
    if (const TCT_Picture* p = ObjectChoices.Pic.Get())
        PrefetchBytes(p, sizeof(TCT_Picture));
    else if (const TCT_Shape* s = ObjectChoices.Sp.Get())
        PrefetchBytes(s, sizeof(TCT_Shape));
}

TCT_PictureNonVisual* TCT_Picture::CreateNvPicPr()
{
    // Clear before Create gives a fresh child instead of the existing one. The Create methods
    // below follow the same pattern, so values set on a former child do not survive.
    NvPicPr.Clear();
    return NvPicPr.Create();
}

TCT_BlipFillProperties* TCT_Picture::CreateBlipFill()
{
    BlipFill.Clear();
    return BlipFill.Create();
}

TCT_ShapeProperties* TCT_Picture::CreateSpPr()
{
    SpPr.Clear();
    return SpPr.Create();
}

TCT_NonVisualDrawingProps* TCT_PictureNonVisual::CreateCNvPr()
{
    CNvPr.Clear();
    return CNvPr.Create();
}

TCT_NonVisualPictureProperties* TCT_PictureNonVisual::CreateCNvPicPr()
{
    CNvPicPr.Clear();
    return CNvPicPr.Create();
}

// Tests from the outside in. A chart reference whose part could not be loaded has no Document, so
// the frame then counts as having no chart.
bool TCT_GraphicalObjectFrame::HasChart() const
{
    return Graphic->IsAssigned() && Graphic->GraphicData->IsAssigned() && Graphic->GraphicData->Chart->IsAssigned() &&
           Graphic->GraphicData->Chart->Document != nullptr;
}

} // namespace xpgDrawing

// --- the sheet's drawing document ------------------------------------------

using namespace xpgDrawing;

// The manager is not owned and may be null. It is kept beside the document because Clear has to
// hand it to each new one.
TXc12SheetDrawingDoc::TXc12SheetDrawingDoc(TXc12GraphicManager* graphics)
    : FGraphics(graphics), FDoc(std::make_unique<TXPGDocXLSXDrawing>())
{
    FDoc->GraphicManager = graphics;
}

void TXc12SheetDrawingDoc::LoadFromStream(TXpgStream& stream, const std::string& sheetId)
{
    // These must be set before the load below: blips look up their image, and frames load their
    // chart, while the stream is being read.
    FDoc->Reader.Graphics = FGraphics;
    FDoc->Reader.SheetId = sheetId;
    FDoc->Reader.Warnings = &FWarnings; // charts the frames leave out
    // A value outside its type keeps the attribute's start value; each kind
    // of bad value is told once per document.
    FDoc->Errors.SetBadValueHandler([this](std::string_view element, std::string_view attribute, std::string_view value) {
        // The value is clipped before the key is built, so two long values that agree in their
        // first 64 characters are told as one.
        std::string v(value.substr(0, 64));
        if (value.size() > 64)
            v += "...";
        // The line breaks keep the three fields apart, so that "ab" with "c" cannot give the same
        // key as "a" with "bc".
        std::string key = std::string(element) + "\n" + std::string(attribute) + "\n" + v;
        if (!FWarned.insert(key).second)
            return;
        FWarnings.push_back("The drawing value <" + std::string(element) + "> " + std::string(attribute) + "=\"" + v +
                            "\" is not valid; the start value is kept");
    });
    FDoc->LoadFromStream(stream);
    // Asked after the load, when the whole part has been read. Charts have readers of their own
    // and report their losses separately.
    if (FDoc->Reader.BadUtf8() || FDoc->Reader.TextsCut())
        FWarnings.push_back("its text " + XpgUnshownTextLossText(FDoc->Reader.BadUtf8(), FDoc->Reader.TextsCut()));
}

void TXc12SheetDrawingDoc::Clear()
{
    // A fresh document: the reader's state of a failed read goes with it.
    FDoc = std::make_unique<TXPGDocXLSXDrawing>();
    // The new document starts without the manager, so it is set again here. The reader's fields
    // and the bad-value handler come back with the next LoadFromStream. Warnings not yet taken
    // stay in FWarnings.
    FDoc->GraphicManager = FGraphics;
}

// Hands the warnings over and leaves the list empty, so each one is delivered once.
std::vector<std::string> TXc12SheetDrawingDoc::TakeWarnings()
{
    std::vector<std::string> w;
    w.swap(FWarnings);
    return w;
}

namespace {

void NoteId(TXc12DrawingObjectInfo& info, const TCT_NonVisualDrawingProps& p)
{
    if (!p.IsAssigned())
        return;
    info.MaxId = std::max(info.MaxId, p.Id);
}

// The groups inside a group are visited from a list of their own, not by
// recursion.
void WalkGroup(TXc12DrawingObjectInfo& info, const TCT_GroupShape& top)
{
    // Nesting depth costs room in this vector instead of call stack. The last group found is
    // visited first, which does no harm because only the highest id is wanted.
    std::vector<const TCT_GroupShape*> pending{&top};
    while (!pending.empty()) {
        // This refers to the group itself, not to the vector's slot, so it stays valid after the
        // pop_back and the pushes below.
        const TCT_GroupShape& g = *pending.back();
        pending.pop_back();
        NoteId(info, *g.NvGrpSpPr->CNvPr);
        // Through const objects: reading makes no absent child.
        for (const auto& s : g.SpList)
            NoteId(info, *std::as_const(*s).NvSpPr->CNvPr);
        for (const auto& s : g.GraphicFrameList)
            NoteId(info, *std::as_const(*s).NvGraphicFramePr->CNvPr);
        for (const auto& s : g.CxnSpList)
            NoteId(info, *std::as_const(*s).NvCxnSpPr->CNvPr);
        for (const auto& s : g.PicList)
            NoteId(info, *std::as_const(*s).NvPicPr->CNvPr);
        for (const auto& s : g.GrpSpList)
            pending.push_back(s.get());
    }
}

// The first assigned choice wins, in the order picture, shape, graphic frame, connector, group. If
// none is assigned, info keeps its start values and only the anchor fields tell anything.
void Describe(TXc12DrawingObjectInfo& info, const TEG_ObjectChoices& o, const TXc12GraphicManager*)
{
    const TCT_NonVisualDrawingProps* p = nullptr;
    if (o.Pic->IsAssigned()) {
        info.Object = TXc12DrawingObjectInfo::doPicture;
        info.Assigned = true;
        // The two fields can differ: a blip whose picture was not found sets HasBlip but leaves
        // ImagePart as it was.
        info.HasBlip = o.Pic->BlipFill->Blip->IsAssigned();
        if (o.Pic->BlipFill->Blip->Image)
            info.ImagePart = o.Pic->BlipFill->Blip->Image->PartName;
        p = &*o.Pic->NvPicPr->CNvPr;
    } else if (o.Sp->IsAssigned()) {
        info.Object = TXc12DrawingObjectInfo::doShape;
        info.Assigned = true;
        info.TextBox = o.Sp->NvSpPr->CNvSpPr->TxBox;
        info.HasPrstGeom = o.Sp->SpPr->Geometry.PrstGeom->IsAssigned();
        info.HasScene3D = o.Sp->TxBody->BodyPr->IsAssigned() && o.Sp->TxBody->BodyPr->Scene3d->IsAssigned();
        p = &*o.Sp->NvSpPr->CNvPr;
    } else if (o.GraphicFrame->IsAssigned()) {
        info.Object = TXc12DrawingObjectInfo::doGraphicFrame;
        info.Assigned = true;
        info.HasChart = o.GraphicFrame->HasChart();
        // A borrowed pointer: info does not keep the chart alive, so it must not be used after the
        // last owner of the chart document is gone.
        if (info.HasChart)
            info.Chart = o.GraphicFrame->Graphic->GraphicData->Chart->Document.get();
        p = &*o.GraphicFrame->NvGraphicFramePr->CNvPr;
    } else if (o.CxnSp->IsAssigned()) {
        info.Object = TXc12DrawingObjectInfo::doConnector;
        info.Assigned = true;
        p = &*o.CxnSp->NvCxnSpPr->CNvPr;
    } else if (o.GrpSp->IsAssigned()) {
        info.Object = TXc12DrawingObjectInfo::doGroup;
        info.Assigned = true;
        p = &*o.GrpSp->NvGrpSpPr->CNvPr;
        // The members affect MaxId only; Id and Name are those of the group. A group with id 5 and
        // members 6 and 9 gives Id 5 and MaxId 9.
        WalkGroup(info, *o.GrpSp);
    }
    if (p && p->IsAssigned()) {
        info.HasId = true;
        info.Id = p->Id;
        info.Name = p->Name;
        info.MaxId = std::max(info.MaxId, p->Id);
    }
}

// A marker's cell and offset as the first or second corner; an absent marker
// (its start values) leaves zeros.
void Place(TXc12DrawingObjectInfo& info, const TCT_Marker& m, bool first)
{
    if (!m.IsAssigned())
        return;
    (first ? info.Col1 : info.Col2) = m.Col;
    (first ? info.Row1 : info.Row2) = m.Row;
    (first ? info.Col1Off : info.Col2Off) = m.ColOff;
    (first ? info.Row1Off : info.Row2Off) = m.RowOff;
}

void MarkRead(TXPGBase& e)
{
    // Elements made in code never pass a reader, so their mark is set by hand. The |= leaves other
    // flags standing.
    e.Assigneds |= xaRead;
}

} // namespace

// Builds the anchor from the outside in, marking each element as it is made. The id and image are
// taken unchecked, so the caller chooses the id and makes sure there is an image.
TCT_TwoCellAnchor* AddPictureAnchor(TCT_Drawing& drawing, const TXc12PictureAnchor& at, TXc12GraphicImage* image,
                                    uint32_t id, const std::string& descr)
{
    TCT_TwoCellAnchor* anchor = drawing.TwoCellAnchorList.Add();
    MarkRead(*anchor);
    TCT_Marker* from = anchor->From.Create();
    MarkRead(*from);
    from->Col = at.Col1, from->ColOff = at.Col1Off, from->Row = at.Row1, from->RowOff = at.Row1Off;
    TCT_Marker* to = anchor->To.Create();
    MarkRead(*to);
    to->Col = at.Col2, to->ColOff = at.Col2Off, to->Row = at.Row2, to->RowOff = at.Row2Off;
    TCT_Picture* p = anchor->ObjectChoices.CreatePic();
    MarkRead(*p);
    TCT_PictureNonVisual* nv = p->CreateNvPicPr();
    MarkRead(*nv);
    TCT_NonVisualDrawingProps* props = nv->CreateCNvPr();
    MarkRead(*props);
    props->Id = id;
    props->Name = "Picture " + std::to_string(id);
    props->Descr = descr;
    TCT_NonVisualPictureProperties* picProps = nv->CreateCNvPicPr();
    MarkRead(*picProps);
    MarkRead(*picProps->CreatePicLocks());
    TCT_BlipFillProperties* fill = p->CreateBlipFill();
    MarkRead(*fill);
    TCT_Blip* blip = fill->CreateBlip();
    MarkRead(*blip);
    // The picture is tied by pointer, without a relationship Id; ResolveImage does this by lookup
    // for a blip that is read.
    blip->Image = image;
    MarkRead(*fill->CreateStretch());
    TCT_ShapeProperties* sp = p->CreateSpPr();
    MarkRead(*sp);
    TCT_PresetGeometry2D* geom = sp->Geometry.CreatePrstGeom();
    MarkRead(*geom);
    geom->Prst = 4;
    return anchor;
}

// Returns the new picture's index, or -1 without a manager or when the image is refused. The index
// also suits GetObjectInfo, because two-cell anchors come first there. Objects on one-cell and
// absolute anchors move up by one, so indexes held for them must be fetched again.
int32_t TXc12SheetDrawingDoc::AddPicture(const std::string& name, std::string bytes, const TXc12PictureAnchor& at)
{
    if (!FGraphics)
        return -1;
    TXc12GraphicImages& images = FGraphics->Images();
    TXc12GraphicImage* image = images.AddPicture(std::move(bytes), name);
    if (!image)
        return -1; // refused (the error manager has its warning)
    // AddPicture gives only a pointer, so the image's position is searched for, from the end.
    // Position 2 gives the id 3 and the name "Picture 3".
    int32_t imageId = 0;
    for (int32_t i = images.Count() - 1; i >= 0; --i)
        if (images.GetItems(i) == image) {
            imageId = i;
            break;
        }
    AddPictureAnchor(FDoc->GetWsDr(), at, image, uint32_t(imageId + 1), image->FileName.empty() ? name : image->FileName);
    return FDoc->GetWsDr().TwoCellAnchorList.GetCount() - 1;
}

// Counts anchors, so a group is one object however many members it has, and an anchor without any
// object counts too.
int32_t TXc12SheetDrawingDoc::GetObjectCount() const
{
    const TCT_Drawing& d = FDoc->Root.WsDr;
    return d.TwoCellAnchorList.GetCount() + d.OneCellAnchorList.GetCount() + d.AbsoluteAnchorList.GetCount();
}

TXc12DrawingObjectInfo TXc12SheetDrawingDoc::GetObjectInfo(int32_t index) const
{
    const TCT_Drawing& d = FDoc->Root.WsDr;
    TXc12DrawingObjectInfo info;
    // i is reduced by the length of each list passed. With three two-cell and two one-cell
    // anchors, index 4 becomes 1, the second one-cell anchor, and info.Index is 1. A negative
    // index fails every range test and reaches the throw.
    int32_t i = index;
    if (i >= 0 && i < d.TwoCellAnchorList.GetCount()) {
        info.Anchor = TXc12DrawingObjectInfo::daTwoCell;
        info.Index = i;
        const TCT_TwoCellAnchor& a = *d.TwoCellAnchorList.GetItems(i);
        Describe(info, a.ObjectChoices, FGraphics);
        Place(info, *a.From, true);
        Place(info, *a.To, false);
        return info;
    }
    i -= d.TwoCellAnchorList.GetCount();
    if (i >= 0 && i < d.OneCellAnchorList.GetCount()) {
        info.Anchor = TXc12DrawingObjectInfo::daOneCell;
        info.Index = i;
        const TCT_OneCellAnchor& a = *d.OneCellAnchorList.GetItems(i);
        Describe(info, a.ObjectChoices, FGraphics);
        Place(info, *a.From, true);
        // A one-cell anchor has no second marker, so both corners are set to the same cell and
        // offset. The object's size cannot be worked out from them.
        Place(info, *a.From, false);
        return info;
    }
    i -= d.OneCellAnchorList.GetCount();
    if (i >= 0 && i < d.AbsoluteAnchorList.GetCount()) {
        info.Anchor = TXc12DrawingObjectInfo::daAbsolute;
        info.Index = i;
        // An absolute anchor is tied to no cell, so Place is not called and the corner fields keep
        // their start values.
        Describe(info, d.AbsoluteAnchorList.GetItems(i)->ObjectChoices, FGraphics);
        return info;
    }
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

std::vector<std::string> TXc12DocPropsAppDoc::GetRootAttributes() const
{
    std::vector<std::string> r;
    const TStringXpgList& l = FDoc.Root.RootAttributes;
    for (int i = 0; i < l.GetCount(); ++i)
        r.push_back(l.GetItems(i));
    return r;
}

void RegisterSheetDrawing()
{
    // Comes first so that the name index is complete before a factory can make a document.
    // Repeated calls do nothing.
    RegisterEnumNames();
    RegisterXc12DrawingDocFactory([](TXc12GraphicManagerIntf* graphics) -> std::unique_ptr<TXc12DrawingDocIntf> {
        // The cast gives null for a null argument or another implementation of the interface. The
        // document still loads then, but without resolving pictures or charts, and AddPicture
        // returns -1.
        return std::make_unique<TXc12SheetDrawingDoc>(dynamic_cast<TXc12GraphicManager*>(graphics));
    });
    RegisterXc12DocPropsAppFactory([]() -> std::unique_ptr<TXc12DocPropsAppIntf> {
        return std::make_unique<TXc12DocPropsAppDoc>();
    });
}
