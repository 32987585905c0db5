#include "sheet/xlsx/GrivetZIP5.h"

#include <stdexcept>

std::unique_ptr<TXpgStream> TXLSZipArchiveIntfXLS::OpenFile(const std::string& name)
{
    int i = FArchive.IndexOf(name);
    if (i < 0)
        throw std::runtime_error("Can not find file " + name + " in ZIP");
    return FArchive.GetItems(i).Open();
}

std::unique_ptr<TXpgStream> TXLSZipArchiveIntfXLS::OpenFileAhead(const std::string& name)
{
    int i = FArchive.IndexOf(name);
    if (i < 0)
        throw std::runtime_error("Can not find file " + name + " in ZIP");
    return FArchive.GetItems(i).OpenAhead();
}
