/*
 * Builds a tree of nodes from the start and end tags the XML reader reports, and looks up nodes
 * and attributes by their names as written, prefix included. BeginTag hangs a node under the top
 * of FStack and pushes it, and EndTag pops it, so the stack is the path from the root to the open
 * element. It holds bare pointers, while each parent owns its children. Reading starts by clearing
 * the tree, which ends the life of nodes taken from an earlier read.
 */
#include "sheet/xlsx/UXpgSimpleDOM.h"

#include "sheet/xlsx/UXpgStream.h"

#include <charconv>
#include <stdexcept>

const TXpgDOMAttribute* TXpgDOMAttributes::Find(const std::string& name) const
{
    // The first of several equal names wins. The pointer returned goes stale when a later Add
    // makes the vector grow.
    for (const auto& a : FItems)
        if (a.Name == name)
            return &a;
    return nullptr;
}

std::string TXpgDOMAttributes::GetValue(const std::string& name) const
{
    const TXpgDOMAttribute* a = Find(name);
    return a ? a->Value : std::string();
}

int TXpgDOMAttributes::GetIntValue(const std::string& name, int def) const
{
    const TXpgDOMAttribute* a = Find(name);
    if (!a)
        return def;
    // def stands in for an absent attribute only; a value that does not convert gives 0.
    int v = 0;
    return TryXmlStrToInt(a->Value, v) ? v : 0;
}

TXpgDOMNode::~TXpgDOMNode() { ClearChildren(); }

void TXpgDOMNode::ClearChildren()
{
    // Each node is freed only once its children have been moved out, so no
    // destructor runs inside another one however deep the tree is.
    std::vector<std::unique_ptr<TXpgDOMNode>> pending;
    pending.swap(FChildren);
    while (!pending.empty()) {
        std::unique_ptr<TXpgDOMNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& c : node->FChildren)
            pending.push_back(std::move(c));
        // The moved-out pointers are still in the list as nulls, and the node's destructor runs
        // ClearChildren again, which would dereference them.
        node->FChildren.clear();
    }
}

TXpgDOMNode* TXpgDOMNode::AddChild(const std::string& name)
{
    FChildren.push_back(CreateChildNode(this));
    FChildren.back()->Name = name;
    return FChildren.back().get();
}

std::unique_ptr<TXpgDOMNode> TXpgDOMNode::ExtractChild(int i)
{
    auto node = std::move(FChildren.at(size_t(i)));
    // Later children move down by one, so a loop that extracts by index must not advance past i.
    FChildren.erase(FChildren.begin() + i);
    node->Parent = nullptr;
    return node;
}

TXpgDOMNode* TXpgDOMNode::FindPath(const std::string& path, bool mustExist)
{
    // Walked with a loop so that a long path cannot exhaust the stack.
    TXpgDOMNode* node = this;
    std::string rest = path;
    for (;;) {
        size_t slash = rest.find('/');
        // For "a/b/c" head is "a" and rest then becomes "b/c". Only the first match of each step
        // is followed: a second "a" is not tried when the first has no "b".
        std::string head = slash == std::string::npos ? rest : rest.substr(0, slash);
        TXpgDOMNode* found = nullptr;
        for (const auto& c : node->FChildren)
            if (c->Name == head) {
                found = c.get();
                break;
            }
        if (!found) {
            if (mustExist)
                throw std::runtime_error("XML error: Can not find expected node \"" + rest + "\"");
            return nullptr;
        }
        if (slash == std::string::npos)
            return found;
        node = found;
        rest = rest.substr(slash + 1);
    }
}

TXpgSimpleDOM::TXpgSimpleDOM() : FRoot(CreateNode()) { FRoot->Name = "__ROOT__"; }

void TXpgSimpleDOM::Clear()
{
    TXpgReadXML::Clear();
    FStack.clear();
    FRoot->ClearChildren();
}

uint64_t TXpgSimpleDOM::Read(TXpgStream& stream)
{
    Clear();
    FStack.push_back(FRoot.get());
    // Empties the stack on a throw as well, so no node pointers linger after a failed read.
    struct TPop {
        std::vector<TXpgDOMNode*>& S;
        ~TPop() { S.clear(); }
    } pop{FStack};
    return TXpgReadXML::Read(stream);
}

uint64_t TXpgSimpleDOM::ReadGeneric(TXpgStream& stream)
{
    Clear();
    FStack.push_back(FRoot.get());
    struct TPop {
        std::vector<TXpgDOMNode*>& S;
        ~TPop() { S.clear(); }
    } pop{FStack};
    return TXpgReadXML::ReadGeneric(stream);
}

void TXpgSimpleDOM::LoadFromString(const std::string& text)
{
    TXpgMemoryStream s(text);
    Read(s);
}

namespace {
// The parameter is unsigned so that UTF-8 bytes above 0x7F do not compare as negative and get
// trimmed.
inline bool IsTrimmed(unsigned char c) { return c <= ' '; }
} // namespace

void TXpgSimpleDOM::BeginTag()
{
    TXpgDOMNode* parent = FStack.empty() ? FRoot.get() : FStack.back();
    TXpgDOMNode* node = parent->AddChild(GetQualifiedName());
    if (HasContent()) {
        std::string_view t = ContentView();
        while (!t.empty() && IsTrimmed(uint8_t(t.front())))
            t.remove_prefix(1);
        while (!t.empty() && IsTrimmed(uint8_t(t.back())))
            t.remove_suffix(1);
        node->Text = std::string(t);
    }
    TXpgXMLAttributeList& attrs = Attributes();
    for (int i = 0; i < attrs.GetCount(); ++i)
        node->AddAttribute(attrs.GetAttributes(i), XmlCollapseLineBreaks(attrs.ValueView(i)));
    FStack.push_back(node);
}

void TXpgSimpleDOM::EndTag()
{
    // Never pop the root: a stray end tag must not unbalance the tree.
    if (FStack.size() > 1)
        FStack.pop_back();
}
