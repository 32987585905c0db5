/*
 * Derives the provider's connection settings from a file name in steps: the extension picks the
 * OLE DB string, the provider named in that string picks the ODBC driver, and the driver and file
 * name form the ODBC string.
 */
#include "sheet/model/UAdoExcelUtil.h"

#include "core/UStringUtil.h"

#include <filesystem>

std::string BuildExcelConnectionString(const std::string& fileName)
{
    // Lower-cased so that "Book.XLSX" matches; an unlisted or absent extension falls through to
    // the Jet string.
    const std::string ext = LowerCase(std::filesystem::path(fileName).extension().string());
    const std::string ace = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + fileName + ";Extended Properties=\"";
    if (ext == ".xlsx") return ace + "Excel 12.0 Xml;HDR=NO;IMEX=1\"";
    if (ext == ".xlsb") return ace + "Excel 12.0;HDR=NO;IMEX=1\"";
    if (ext == ".xlsm") return ace + "Excel 12.0 Macro;HDR=NO;IMEX=1\"";
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + fileName + ";Extended Properties=\"Excel 8.0;HDR=NO;IMEX=1\"";
}

std::string ExcelOdbcDriverName(const std::string& connectionString)
{
    if (connectionString.find("Microsoft.ACE.OLEDB.12.0") != std::string::npos)
        return "Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)";
    return "Microsoft Excel Driver (*.xls)";
}

namespace {

// A value in braces when it holds a character that ends or opens one.
std::string OdbcValue(const std::string& value)
{
    // A bare semicolon would end the value early, and a leading space could be lost.
    if (value.find_first_of(";{}=") == std::string::npos && (value.empty() || value.front() != ' '))
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        // A closing brace is doubled so that it does not end the quoted value: "a}b" becomes
        // "{a}}b}".
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

} // namespace

std::string ExcelOdbcConnectionString(const std::string& connectionString, const std::string& fileName)
{
    return "Driver={" + ExcelOdbcDriverName(connectionString) + "};DBQ=" + OdbcValue(fileName) +
           ";FirstRowHasNames=0;ReadOnly=1;";
}
