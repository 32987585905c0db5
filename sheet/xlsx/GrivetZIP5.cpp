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
