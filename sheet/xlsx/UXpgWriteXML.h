// A small XML writer: collects the attributes of the next tag, writes tags
// and text into a memory stream, escapes the five XML special characters and
// keeps the open element names on a stack, so that an end tag needs no name.
// Every tag ends with a CR byte; there is no indentation. Attribute values and
// texts have no length limit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TXpgMemoryStream;
class TXpgDOMNode;

// The names of the open elements.
class TXpgStrStack {
public:
    void Push(std::string s) { FItems.push_back(std::move(s)); }
    // Raises "Empty stack" when nothing is on it.
    std::string Pop();
    bool Empty() const { return FItems.empty(); }
    size_t Count() const { return FItems.size(); }

private:
    std::vector<std::string> FItems;
};

class TXpgWriteXML {
public:
    // Takes the stream (not owned) and writes the XML declaration.
    void BeginDocument(TXpgMemoryStream& stream);
    // Writes into the stream without a declaration (for a fragment).
    void BeginFragment(TXpgMemoryStream& stream) { FStream = &stream; }
    void AddAttribute(std::string_view name, std::string_view value);
    // An attribute given as name="value" (the form in which a document keeps
    // the attributes of its document element); the value is escaped.
    void AddAttributeText(std::string_view nameValue);
    // Appends the text unescaped to the attributes (namespace declarations).
    TXpgWriteXML& AppendRaw(std::string_view text);
    void BeginTag(std::string_view name);
    // Writes the pending text, then the end tag of the innermost open element.
    void EndTag();
    void EmptyTag(std::string_view name);
    void TextElement(std::string_view name, std::string_view text);
    // Writes escaped text at once (text before the children of an element).
    void WriteText(std::string_view text);
    // Escapes the five special characters of XML.
    static void Escape(std::string_view text, std::string& out);

    // Written by the next EndTag or EmptyTag.
    std::string PendingText;

private:
    void Put(std::string_view bytes);
    void OpenTag(std::string_view name);
    TXpgMemoryStream* FStream = nullptr;
    std::string FAttributes; // the attributes of the next tag, each followed by a space
    TXpgStrStack FStack;
    std::string FScratch;
};

// The node with its attributes, text and descendants as XML text, without a
// declaration. extraAttributes (name, value pairs) are added to the node's own
// element: a node taken out of its tree keeps the namespace declarations of
// its former ancestors that way. The tree is walked with a loop.
std::string XpgNodeToXml(const TXpgDOMNode& node,
                         const std::vector<std::pair<std::string, std::string>>& extraAttributes = {});
// The children of a document root as a document with a declaration.
std::string XpgDocumentToXml(const TXpgDOMNode& root);
