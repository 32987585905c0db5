/*
 * Builds XML text in a memory stream, either call by call or from a whole DOM tree. Attributes
 * gather in one string until the next tag is opened, which writes and clears them, so they must be
 * added before their tag. Begin tags push their name and end tags pop it, which keeps the nesting
 * matched. The two functions at the end drive the writer over a tree and hand back the bytes.
 */
#include "sheet/xlsx/UXpgWriteXML.h"

#include "sheet/xlsx/UXpgSimpleDOM.h"
#include "sheet/xlsx/UXpgStream.h"

#include <stdexcept>

// The name is moved out first, since pop_back destroys the slot that holds it.
std::string TXpgStrStack::Pop()
{
    if (FItems.empty())
        throw std::runtime_error("Empty stack");
    std::string s = std::move(FItems.back());
    FItems.pop_back();
    return s;
}

void TXpgWriteXML::Escape(std::string_view text, std::string& out)
{
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

void TXpgWriteXML::Put(std::string_view bytes)
{
    if (!FStream)
        throw std::runtime_error("The XML writer has no stream");
    FStream->Append(bytes.data(), bytes.size());
}

// Only the address is kept, so the stream must outlive the writing.
void TXpgWriteXML::BeginDocument(TXpgMemoryStream& stream)
{
    FStream = &stream;
    Put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r");
}

void TXpgWriteXML::AddAttribute(std::string_view name, std::string_view value)
{
    FAttributes.append(name);
    FAttributes += "=\"";
    Escape(value, FAttributes);
    FAttributes += "\" ";
}

// Trailing spaces go first, because otherwise the closing quote would not be the last character.
// The text xmlns="u" with a space after it gives the name xmlns and the value u. A text without an
// equals sign becomes an attribute with an empty value, and a blank one adds nothing.
void TXpgWriteXML::AddAttributeText(std::string_view nameValue)
{
    while (!nameValue.empty() && nameValue.back() == ' ')
        nameValue.remove_suffix(1);
    const size_t eq = nameValue.find('=');
    if (eq == std::string_view::npos) {
        if (!nameValue.empty())
            AddAttribute(nameValue, "");
        return;
    }
    std::string_view value = nameValue.substr(eq + 1);
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    AddAttribute(nameValue.substr(0, eq), value);
}

TXpgWriteXML& TXpgWriteXML::AppendRaw(std::string_view text)
{
    FAttributes.append(text);
    return *this;
}

// "<name" and the collected attributes; the caller closes the tag.
void TXpgWriteXML::OpenTag(std::string_view name)
{
    // The tag is left unfinished in FScratch for the caller to complete and put, so nothing else
    // may use FScratch in between.
    FScratch.assign("<");
    FScratch.append(name);
    if (!FAttributes.empty()) {
        FScratch += ' ';
        FScratch += FAttributes;
        // Without this the next element would repeat these attributes.
        FAttributes.clear();
    }
}

void TXpgWriteXML::BeginTag(std::string_view name)
{
    OpenTag(name);
    FScratch += ">\r";
    Put(FScratch);
    FStack.Push(std::string(name));
}

void TXpgWriteXML::EndTag()
{
    // Pending text has to go out before the end tag to land inside the element.
    if (!PendingText.empty()) {
        FScratch.clear();
        Escape(PendingText, FScratch);
        PendingText.clear();
        Put(FScratch);
    }
    std::string name = FStack.Pop();
    Put("</" + name + ">\r");
}

void TXpgWriteXML::EmptyTag(std::string_view name)
{
    if (!PendingText.empty()) {
        // Taken out of PendingText before writing, so that the text is written once and the next
        // EndTag does not find it again.
        std::string text = std::move(PendingText);
        PendingText.clear();
        TextElement(name, text);
        return;
    }
    OpenTag(name);
    FScratch += "/>\r";
    Put(FScratch);
}

void TXpgWriteXML::TextElement(std::string_view name, std::string_view text)
{
    OpenTag(name);
    FScratch += '>';
    Escape(text, FScratch);
    FScratch += "</";
    FScratch.append(name);
    FScratch += ">\r";
    Put(FScratch);
}

void TXpgWriteXML::WriteText(std::string_view text)
{
    FScratch.clear();
    Escape(text, FScratch);
    Put(FScratch);
}

namespace {

void WriteNodes(TXpgWriteXML& w, const TXpgDOMNode& top, const std::vector<std::pair<std::string, std::string>>* extra)
{
    // Depth-first with an explicit stack of (node, next child index).
    std::vector<std::pair<const TXpgDOMNode*, int>> stack;
    // Writes the start of a node, or all of it when it has no children. True means that a tag was
    // left open, and the caller must then push the node so that its EndTag follows.
    auto open = [&](const TXpgDOMNode& n, bool isTop) {
        for (int i = 0; i < n.Attributes.GetCount(); ++i)
            w.AddAttribute(n.Attributes.GetItems(i).Name, n.Attributes.GetItems(i).Value);
        if (isTop && extra)
            for (const auto& a : *extra)
                if (!n.Attributes.Find(a.first))
                    w.AddAttribute(a.first, a.second);
        if (n.GetCount() == 0) {
            if (n.Text.empty())
                w.EmptyTag(n.Name);
            else
                w.TextElement(n.Name, n.Text);
            return false;
        }
        w.BeginTag(n.Name);
        if (!n.Text.empty())
            w.WriteText(n.Text);
        return true;
    };
    if (open(top, true))
        stack.push_back({&top, 0});
    while (!stack.empty()) {
        // These refer into the vector, so they are invalid once push_back has run. The index is
        // therefore advanced before the child is pushed.
        auto& [node, next] = stack.back();
        if (next >= node->GetCount()) {
            w.EndTag();
            stack.pop_back();
            continue;
        }
        const TXpgDOMNode& child = *node->GetItems(next++);
        if (open(child, false))
            stack.push_back({&child, 0});
    }
}

} // namespace

// A node a with attribute x of 1 and one empty child b gives <a x="1" >, <b/> and </a>, each
// followed by CR.
std::string XpgNodeToXml(const TXpgDOMNode& node, const std::vector<std::pair<std::string, std::string>>& extraAttributes)
{
    TXpgMemoryStream out;
    TXpgWriteXML w;
    w.BeginFragment(out);
    WriteNodes(w, node, &extraAttributes);
    return out.TakeData();
}

// The root itself is only a container: its children are written, but not its own name, attributes
// or text.
std::string XpgDocumentToXml(const TXpgDOMNode& root)
{
    TXpgMemoryStream out;
    TXpgWriteXML w;
    w.BeginDocument(out);
    for (int i = 0; i < root.GetCount(); ++i)
        WriteNodes(w, *root.GetItems(i), nullptr);
    return out.TakeData();
}
