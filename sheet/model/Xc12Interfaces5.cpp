#include "sheet/model/Xc12Interfaces5.h"

#include <stdexcept>

namespace {

// Set once at start-up by the drawing library's registration; constant
// initialised, so no code runs before main.
TXc12DrawingDocFactory GDrawingDocFactory = nullptr;
TXc12DocPropsAppFactory GDocPropsAppFactory = nullptr;

// The document of a sheet when no drawing reader is registered: always empty.
class TXc12EmptyDrawingDoc : public TXc12DrawingDocIntf {
public:
    bool CanLoad() const override { return false; }
    void LoadFromStream(TXpgStream&, const std::string&) override
    {
        throw std::runtime_error("no drawing reader is registered");
    }
    void Clear() override {}
    int32_t GetObjectCount() const override { return 0; }
    std::vector<std::string> TakeWarnings() override { return {}; }
    TXc12DrawingObjectInfo GetObjectInfo(int32_t index) const override
    {
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
};

// Without the bindings the extended properties are their root's attribute texts.
class TXc12PlainDocPropsApp : public TXc12DocPropsAppIntf {
public:
    void Clear() override { FAttributes.clear(); }
    void AddAttribute(const std::string& name, const std::string& value) override
    {
        FAttributes.push_back(name + "=\"" + value + "\" ");
    }
    std::vector<std::string> GetRootAttributes() const override { return FAttributes; }

private:
    std::vector<std::string> FAttributes;
};

} // namespace

void RegisterXc12DrawingDocFactory(TXc12DrawingDocFactory factory) { GDrawingDocFactory = factory; }

std::unique_ptr<TXc12DrawingDocIntf> CreateXc12DrawingDoc(TXc12GraphicManagerIntf* graphics)
{
    if (GDrawingDocFactory)
        return GDrawingDocFactory(graphics);
    return std::make_unique<TXc12EmptyDrawingDoc>();
}

void RegisterXc12DocPropsAppFactory(TXc12DocPropsAppFactory factory) { GDocPropsAppFactory = factory; }

std::unique_ptr<TXc12DocPropsAppIntf> CreateXc12DocPropsApp()
{
    if (GDocPropsAppFactory)
        return GDocPropsAppFactory();
    return std::make_unique<TXc12PlainDocPropsApp>();
}
