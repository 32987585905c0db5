// Hyperlink addresses: classification and URL escaping when an address is set.
#include <gtest/gtest.h>

#include "sheet/model/XLSHyperlinks5.h"

// Sets addresses on hyperlinks and checks what follows from a single SetAddress call: the kind,
// the escaped address and, for a place in the workbook, the location. Whether a text is such a
// place depends on the function handed to TXLSHyperlinks, here one that accepts a text holding an
// exclamation mark. The second test calls the escaping and scheme helpers directly.
TEST(Hyperlinks, AddressesAreClassifiedAndEscaped)
{
    // A stand-in compiler: a sheet-qualified cell reference compiles.
    TXLSHyperlinks links([](const std::string& text) { return text.find('!') != std::string::npos; });
    struct TCase { const char* Name; const char* In; int Kind; const char* Address; const char* Location; };
    // The kinds here are 1 for a URL or mail address, 2 for a file, 3 for a network path and 4 for
    // a place in the workbook. In the last row %41 is already a valid escape and stays, while the
    // percent signs before zz and at the end become %25.
    const TCase cases[] = {
        {"web query escapes values only", "http://h/p a?k ey=v w&flag", 1, "http://h/p a?k ey=v%20w&flag", ""},
        {"web without query", "https://h/a b#c", 1, "https://h/a%20b%23c", ""},
        {"www without scheme", "www.x.org/a b", 1, "www.x.org/a%20b", ""},
        {"any letters before ://", "abc://x", 1, "abc://x", ""},
        {"network path", "\\\\server\\share\\a b.xls", 3, "file:///\\\\server\\share\\a%20b.xls", ""},
        {"drive path", "C:\\dir\\a b.xls", 2, "file:///C:\\dir\\a%20b.xls", ""},
        {"file url has a scheme", "file:///tmp/a b", 1, "file:///tmp/a%20b", ""},
        {"mail kept", "mailto:a b@x.org", 1, "mailto:a b@x.org", ""},
        {"place in the workbook", "Sheet2!A1", 4, "Sheet2!A1", "#Sheet2!A1"},
        {"relative file", "sub/a b.xls", 2, "sub/a%20b.xls", ""},
        {"digit before ://", "1abc://x", 2, "1abc://x", ""},
        {"percent escapes", "a%41%zz%", 2, "a%41%25zz%25", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TXLSHyperlink* h = links.Add();
        h->SetAddress(c.In);
        EXPECT_EQ(h->GetKind(), c.Kind);
        EXPECT_EQ(h->GetKindCopy(), c.Kind);
        EXPECT_EQ(h->GetAddress(), c.Address);
        EXPECT_EQ(h->GetLocation(), c.Location);
    }
    // Without a formula handler no text compiles: the reference is a relative file.
    TXLSHyperlinks bare;
    TXLSHyperlink* h = bare.Add();
    h->SetAddress("Sheet2!A1");
    EXPECT_EQ(h->GetKind(), 2);
}

TEST(Hyperlinks, EscapeTable)
{
    EXPECT_EQ(EscapeURL(" #$&+,;=@[]^`{}~\x7f"), "%20%23%24%26%2B%2C%3B%3D%40%5B%5D%5E%60%7B%7D%7E%7F");
    // Bytes above 0x7F pass through, so UTF-8 letters stay as they are, and so do the separators /
    // : and ?.
    EXPECT_EQ(EscapeURL("\xC3\xA4/:?"), "\xC3\xA4/:?");
    EXPECT_FALSE(HasScheme("abc"));
    EXPECT_TRUE(HasScheme("FTP://x"));
}
