// A small tree built on the XML reader, for parts that are kept whole or
// looked up by path.
#pragma once

#include "sheet/xlsx/UXpgReadXML.h"

#include <memory>
#include <string>
#include <vector>

class TXpgDOMAttribute {
public:
    std::string Name;
    std::string Value;
};

class TXpgDOMAttributes {
public:
    void Add(const std::string& name, const std::string& value) { FItems.push_back({name, value}); }
    int GetCount() const { return int(FItems.size()); }
    const TXpgDOMAttribute& GetItems(int i) const { return FItems.at(size_t(i)); }
    const TXpgDOMAttribute* Find(const std::string& name) const;
    std::string GetValue(const std::string& name) const;
    int GetIntValue(const std::string& name, int def) const;

private:
    std::vector<TXpgDOMAttribute> FItems;
};

class TXpgDOMNode {
public:
    explicit TXpgDOMNode(TXpgDOMNode* parent = nullptr) : Parent(parent) {}
    // Frees the subtree with a loop: a part may nest a million elements.
    virtual ~TXpgDOMNode();
    virtual std::unique_ptr<TXpgDOMNode> CreateChildNode(TXpgDOMNode* parent) { return std::make_unique<TXpgDOMNode>(parent); }
    TXpgDOMNode* AddChild(const std::string& name);
    void AddAttribute(const std::string& name, const std::string& value) { Attributes.Add(name, value); }
    int GetCount() const { return int(FChildren.size()); }
    TXpgDOMNode* GetItems(int i) const { return FChildren.at(size_t(i)).get(); }
    std::unique_ptr<TXpgDOMNode> ExtractChild(int i);
    // Takes every child out at once (their parent stays set); with
    // AdoptChild the caller puts back the ones it keeps. Taking many children
    // out this way costs no shifting.
    std::vector<std::unique_ptr<TXpgDOMNode>> TakeChildren()
    {
        std::vector<std::unique_ptr<TXpgDOMNode>> out;
        out.swap(FChildren);
        return out;
    }
    void AdoptChild(std::unique_ptr<TXpgDOMNode> child)
    {
        child->Parent = this;
        FChildren.push_back(std::move(child));
    }
    void ClearChildren();
    // "a:b/a:c": the first child named a:b, then its first child named a:c.
    TXpgDOMNode* FindPath(const std::string& path, bool mustExist);

    TXpgDOMNode* Parent = nullptr;
    std::string Name;
    std::string Text;
    TXpgDOMAttributes Attributes;

private:
    std::vector<std::unique_ptr<TXpgDOMNode>> FChildren;
};

class TXpgSimpleDOM : public TXpgReadXML {
public:
    TXpgSimpleDOM();
    void Clear() override;
    uint64_t Read(TXpgStream& stream) override;
    uint64_t ReadGeneric(TXpgStream& stream) override;
    void LoadFromString(const std::string& text);
    TXpgDOMNode* Root() const { return FRoot.get(); }

protected:
    virtual std::unique_ptr<TXpgDOMNode> CreateNode() { return std::make_unique<TXpgDOMNode>(); }
    void BeginTag() override;
    void EndTag() override;

private:
    std::vector<TXpgDOMNode*> FStack;
    std::unique_ptr<TXpgDOMNode> FRoot;
};
