/*
 * Implements the package container's ZIP back end on top of one TXLSZipArchive. Reads look the
 * entry up by name first and raise when it is absent. Writes given a full path split it into
 * folder and name, and both ways of naming an entry end in JoinEntryName. For a new entry the
 * caller either fills the stream from CreateFile and returns it through CloseFile, or hands a
 * filled stream to AddFile.
 */
#include "sheet/xlsx/GrivetZIP5.h"

#include <stdexcept>

namespace {

const TXLSZipFile& EntryNamed(const TXLSZipArchive& archive, const std::string& name)
{
    int i = archive.IndexOf(name);
    if (i < 0)
        throw std::runtime_error("Can not find file " + name + " in ZIP");
    return archive.GetItems(i);
}

} // namespace

std::unique_ptr<TXpgStream> TXLSZipArchiveIntfXLS::OpenFile(const std::string& name)
{
    return EntryNamed(FArchive, name).Open();
}

std::unique_ptr<TXpgStream> TXLSZipArchiveIntfXLS::OpenFileAhead(const std::string& name)
{
    return EntryNamed(FArchive, name).OpenAhead();
}

std::string TXLSZipArchiveIntfXLS::JoinEntryName(std::string folder, std::string name)
{
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    if (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    return folder.empty() ? name : folder + "/" + name;
}

void TXLSZipArchiveIntfXLS::SplitEntryPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    // A path whose only slash leads it has no folder: "/a.xml" stays whole as the name, and
    // JoinEntryName takes the slash off later. "xl/media/a.png" gives "xl/media" and "a.png".
    if (slash == std::string::npos || slash == 0) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

TXpgStream& TXLSZipArchiveIntfXLS::CreateFile(const std::string& path)
{
    std::string folder, name;
    SplitEntryPath(path, folder, name);
    return CreateFileIn(folder, name);
}

TXpgStream& TXLSZipArchiveIntfXLS::CreateFileIn(const std::string& folder, const std::string& name)
{
    return FArchive.CreateFile(JoinEntryName(folder, name));
}

void TXLSZipArchiveIntfXLS::CloseFile(TXpgStream& stream) { FArchive.CloseFile(stream); }

void TXLSZipArchiveIntfXLS::AddFile(const std::string& path, TXpgStream& stream)
{
    std::string folder, name;
    SplitEntryPath(path, folder, name);
    AddFileIn(folder, name, stream);
}

void TXLSZipArchiveIntfXLS::AddFileIn(const std::string& folder, const std::string& name, TXpgStream& stream)
{
    // Goes back to the start, since a stream the caller has just written stands at its end.
    stream.Seek(0);
    FArchive.AddFile(JoinEntryName(folder, name), stream);
}
