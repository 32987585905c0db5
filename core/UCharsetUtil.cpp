/*
 * Derives a text file's encoding name from its first bytes. DetectFileEncoding lets a byte-order
 * mark decide and looks at the pattern of zero bytes only without one, so it does not answer
 * "Ansi", which BOMToEncodingName gives for an empty mark. ReadByteAt stands apart and peeks into
 * a stream the caller already has open.
 */
#include "core/UCharsetUtil.h"

#include <fstream>

namespace {

std::string ReadStart(const std::string& fileName, size_t n)
{
    std::ifstream in(fileName, std::ios::binary);
    std::string buf(n, '\0');
    if (!in)
        return {};
    in.read(buf.data(), static_cast<std::streamsize>(n));
    // Cut to what was really read, so callers recognise a short file by the size.
    buf.resize(static_cast<size_t>(in.gcount()));
    return buf;
}

} // namespace

std::string ReadFileBOM(const std::string& fileName)
{
    std::string head = ReadStart(fileName, 3);
    if (head.size() < 2)
        return {};
    if (head.size() == 3 && head == "\xEF\xBB\xBF")
        return head;
    if (head[0] == '\xFE' && head[1] == '\xFF')
        return head.substr(0, 2);
    if (head[0] == '\xFF' && head[1] == '\xFE')
        return head.substr(0, 2);
    return {};
}

std::string BOMToEncodingName(const std::string& bom)
{
    if (bom == "\xEF\xBB\xBF")
        return "UTF-8";
    if (bom == "\xFF\xFE")
        return "Unicode";
    if (bom == "\xFE\xFF")
        return "Unicode Big Endian";
    return "Ansi";
}

std::string GuessEncodingWithoutBOM(const std::string& fileName)
{
    std::string head = ReadStart(fileName, 4);
    if (head.size() < 4)
        return "UTF-8";
    // "ab" in big endian is 00 61 00 62. Four zero bytes also end here, as this test comes first.
    if (head[0] == 0 && head[2] == 0)
        return "Unicode Big Endian";
    if (head[1] == 0 && head[3] == 0)
        return "Unicode";
    return "UTF-8";
}

std::string DetectFileEncoding(const std::string& fileName)
{
    std::string bom = ReadFileBOM(fileName);
    if (!bom.empty())
        return BOMToEncodingName(bom);
    return GuessEncodingWithoutBOM(fileName);
}

uint8_t ReadByteAt(std::istream& stream, int64_t position)
{
    if (position < 1)
        return 0;
    std::istream::pos_type saved = stream.tellg();
    std::ios::iostate state = stream.rdstate();
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(position - 1));
    char c = 0;
    bool ok = static_cast<bool>(stream.get(c));
    // A read past the end sets flags that would make the seek back fail; the caller's own flags
    // return last.
    stream.clear();
    stream.seekg(saved);
    stream.setstate(state);
    return ok ? static_cast<uint8_t>(c) : 0;
}
