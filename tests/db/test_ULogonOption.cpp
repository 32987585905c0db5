/*
 * Takes a DB2 logon through each place it can be kept or come from: a session file section, the
 * registry, command line arguments and a connection object. The usual path is to fill one option
 * object, write it out, load a second object from the result and compare the two, so a value lost
 * on either side shows. Where other programs or older entries depend on the stored form, the exact
 * bytes, value names or message texts are compared as well. The defaults for absent values differ
 * between the sources, and each is pinned by its own test.
 */
#include "db/UDB2DBLogonOption.h"

#include "db/UNamedValues.h"
#include "db/UUniConnection.h"
#include "platform/URegistry.h"

#include "../core/CoreTestEnv.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These values are the ones in the fixture targetdb.ini, so changing one here breaks the byte
// comparison in IniSectionMatchesFixture. RegistryEntries and ValidateAndConnection start from the
// same logon and override single fields.
void FillSample(TDB2DBLogonOption& o)
{
    o.Username = "db2inst1";
    o.Password = "db2inst1";
    o.Database = "SAMPLE";
    o.Protocol = "TCPIP";
    o.Hostname = "db.example.com";
    o.Port = "50001";
    o.UseUnicode = "True";
    o.UseSSH = true;
    o.SSHOption()->SSHHost = "gateway.example.com";
    o.SSHOption()->SSHPort = 2222;
    o.SSHOption()->SSHUserName = "tunnel";
    o.SSHOption()->SSHSavePassword = true;
    o.SSHOption()->SSHPassword = "secret";
}

// A section saved and loaded again equals the fixture, byte for byte; the password is
// stored encrypted even without "Save Password"; the file is private.
TEST(LogonOption, IniSectionMatchesFixture)
{
    TTempHome home;
    std::string file = home.Path("session.s2s");
    TDB2DBLogonOption saved;
    FillSample(saved);
    saved.SaveToIni(file, "TargetDB");
    EXPECT_EQ(SlurpFile(file), SlurpFile(SL2_TEST_DATA_DIR "/logon/targetdb.ini"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The search runs across the line break because the user name is the same word and rightly
    // stands in clear; just the password line is followed by "Username".
    EXPECT_EQ(SlurpFile(file).find("db2inst1\r\nUsername"), std::string::npos); // no clear password

    TDB2DBLogonOption loaded;
    // The section was saved as "TargetDB" and is asked for in lower case: section names match
    // whatever their case.
    loaded.LoadFromIni(SL2_TEST_DATA_DIR "/logon/targetdb.ini", "targetdb");
    EXPECT_EQ(loaded.Password, "db2inst1");
    EXPECT_EQ(loaded.UseUnicode, "True");
    EXPECT_TRUE(loaded.UseSSH);
    EXPECT_EQ(loaded.SSHOption()->SSHPassword, "secret");
    EXPECT_EQ(loaded.SSHOption()->SSHPort, 2222);
    EXPECT_EQ(loaded.GetConnectionText(), "db2inst1@db.example.com:50001:SAMPLE");
    // The log text shows the switch as -1 for true, but UseUnicode as the text it holds.
    EXPECT_EQ(loaded.GetLogText(), "DBType: DB2, UseSSH: -1, UseUnicode: True");

    // An existing file open to others is the owner's alone from the write that
    // puts the logon in it on, whatever the umask, and keeps its other lines.
    std::string shared = home.Path("shared.s2s");
    // The file starts with a foreign section, so that the save has something to preserve.
    WriteBytes(shared, "[Session]\r\nKind=x\r\n");
    ::chmod(shared.c_str(), 0644);
    // With a mask of 0 the system strips no permission bits, so the 0600 below must come from
    // SaveToIni itself. The mask belongs to the whole process and is put back right after the
    // save.
    const mode_t mask = ::umask(0);
    saved.SaveToIni(shared, "SourceDB");
    ::umask(mask);
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // rfind with position 0 is a prefix test: the old lines must still open the file, unchanged.
    EXPECT_EQ(SlurpFile(shared).rfind("[Session]\r\nKind=x\r\n", 0), 0u);

    // Defaults of a sparse section: port 50000, protocol empty, SSH settings untouched.
    WriteBytes(file, "[TargetDB]\r\nUsername=u\r\nDatabase=D\r\n");
    TDB2DBLogonOption sparse;
    sparse.LoadFromIni(file, "TargetDB");
    EXPECT_EQ(sparse.Port, "50000");
    EXPECT_EQ(sparse.Protocol, "");
    EXPECT_EQ(sparse.UseUnicode, "False");
    EXPECT_FALSE(sparse.UseSSH);

    // PasswordEncrypted=1 makes the loader decode the password, and G is no hexadecimal digit.
    WriteBytes(file, "[TargetDB]\r\nPasswordEncrypted=1\r\nPassword=0G\r\n");
    try {
        sparse.LoadFromIni(file, "TargetDB");
        // Without this a load that throws nothing would pass the test silently.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: not a Hex String");
    }
}

// A logon section's switches and the tunnel's port are read strictly: "yes"
// read as 0 would log on straight to the server instead of through the
// tunnel, and port 70000 would reach port 4464. Refused naming the key, its
// value and what is allowed; a port key is read only with UseSSH set.
TEST(LogonOption, SwitchesAndTheTunnelPortAreNoGuess)
{
    TTempHome home;
    const std::string file = home.Path("session.s2s");
    const std::string yesNo = "an integer, 0 for no and any other integer (1 or -1) for yes";
    const std::string port = "a port number from 1 to 65535";
    // Each row breaks one key. "UseSSH=1 " with its trailing blank is accepted, since the refusal
    // names UseUnicode. 9999999999 consists of digits but does not fit a 32-bit integer. The port
    // rows step just outside 1 to 65535 or are not one plain number.
    const struct {
        const char* Keys;
        const char* Key;
        const char* Value;
        // A reference to one of the two strings above, which therefore have to outlive the table.
        const std::string& Allowed;
    } refused[] = {
        {"UseSSH=yes\r\n", "UseSSH", "yes", yesNo},
        {"UseSSH=1 \r\nUseUnicode=true\r\n", "UseUnicode", "true", yesNo},
        {"SavePassword=on\r\n", "SavePassword", "on", yesNo},
        {"PasswordEncrypted=9999999999\r\n", "PasswordEncrypted", "9999999999", yesNo},
        {"UseSSH=1\r\nSSHPort=70000\r\n", "SSHPort", "70000", port},
        {"UseSSH=1\r\nSSHPort=0\r\n", "SSHPort", "0", port},
        {"UseSSH=-1\r\nSSHPort=22 22\r\n", "SSHPort", "22 22", port},
        {"UseSSH=1\r\nSSHPort=-22\r\n", "SSHPort", "-22", port},
        {"UseSSH=1\r\nSSHSavePassword=Y\r\n", "SSHSavePassword", "Y", yesNo},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Keys);
        WriteBytes(file, std::string("[TargetDB]\r\nUsername=u\r\n") + c.Keys);
        // A fresh object for each row, so no setting of an earlier row can hide a missing one.
        TDB2DBLogonOption o;
        try {
            o.LoadFromIni(file, "TargetDB");
            FAIL() << "loaded";
        } catch (const std::runtime_error& e) {
            // The whole message is compared, so a change of its wording has to be made here too.
            EXPECT_EQ(std::string(e.what()), "Session file \"" + file + "\", section [TargetDB], key \"" + c.Key +
                                                 "\": the value \"" + c.Value + "\" cannot be used; allowed: " +
                                                 c.Allowed + ".");
        }
    }
    // Stored forms: "1", "-1", "0"; a port only counts with the tunnel on.
    const struct {
        const char* Keys;
        bool Ssh;
        // Compared just where Ssh is true; the 0 in the other rows is a filler. An empty SSHPort
        // gives 22, and an empty UseSSH counts as off. Port 70000 raises no error with UseSSH=0,
        // because the key is then not read.
        int32_t Port;
    } read[] = {
        {"UseSSH=-1\r\nSSHPort=65535\r\n", true, 65535},
        {"UseSSH=1\r\nSSHPort=1\r\n", true, 1},
        {"UseSSH=1\r\nSSHPort=\r\n", true, 22},
        {"UseSSH=0\r\nSSHPort=70000\r\n", false, 0},
        {"UseSSH=\r\n", false, 0},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.Keys);
        WriteBytes(file, std::string("[TargetDB]\r\nUsername=u\r\n") + c.Keys);
        TDB2DBLogonOption o;
        o.LoadFromIni(file, "TargetDB");
        EXPECT_EQ(o.UseSSH, c.Ssh);
        if (c.Ssh) EXPECT_EQ(o.SSHOption()->SSHPort, c.Port);
    }
}

TEST(LogonOption, RegistryEntries)
{
    TTempHome home;
    TDB2DBLogonOption o;
    FillSample(o);
    // A backslash separates registry keys, so the one in this user name has to be replaced in the
    // entry's key name; it appears there as "//".
    o.Username = "DOMAIN\\user1";
    o.Protocol = "Standard";
    // This covers the database password alone. SSHSavePassword is still true from FillSample, so
    // the tunnel's password is stored, encrypted.
    o.SavePassword = false;
    // With "Standard" the entry's name is user@database; host and port appear in it for TCPIP.
    std::string entry = o.GetConnectionText();
    EXPECT_EQ(entry, "DOMAIN\\user1@SAMPLE");
    o.SaveToRegistry(entry);
    o.SetLastServer(entry, "Dest");

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\DB2List\\DOMAIN//user1@SAMPLE", false));
    EXPECT_EQ(reg.ReadString("Password"), ""); // not saved without "Save Password"
    EXPECT_TRUE(reg.ReadBool("PasswordEncrypted"));
    EXPECT_EQ(reg.ReadString("SSHPassword"), "C81CA86A7BFB7738");
    // The names are compared in order, so the order in which SaveToRegistry writes its values is
    // part of the check.
    EXPECT_EQ(reg.GetValueNames(),
              (std::vector<std::string>{"Save Password", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "SSHHost",
                                        "SSHPort", "SSHUserName", "SSHSavePassword", "SSHPasswordEncrypted", "SSHPassword",
                                        "Hostname", "Port", "Username", "Database", "Protocol"}));

    // LastTime lies beside the entries under the same key but is no logon, and the list below must
    // leave it out.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\DB2List\\LastTime", true));
    // A second spelling of the backslash in a key name; ListEntries turns both this and "//" back.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\DB2List\\OTHER_$slash$_u@X", true));
    std::vector<std::string> entries;
    o.ListEntries(entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"DOMAIN\\user1@SAMPLE", "OTHER\\u@X"}));
    EXPECT_EQ(o.GetLastServer("Dest"), entry);
    EXPECT_EQ(o.GetLastServer(""), "");

    TDB2DBLogonOption loaded;
    loaded.LoadFromRegistry(entry);
    EXPECT_EQ(loaded.Username, "DOMAIN\\user1");
    EXPECT_EQ(loaded.Password, "");
    EXPECT_EQ(loaded.UseUnicode, "True");
    EXPECT_EQ(loaded.SSHOption()->SSHPassword, "secret");

    // An old entry: no "Database" (read from "Server"), no "UseUnicode" ("0"), and with
    // UseSSH set the SSH port must exist.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\DB2List\\old", true));
    reg.WriteString("Server", "LEGACY");
    TDB2DBLogonOption old;
    old.LoadFromRegistry("old");
    EXPECT_EQ(old.Database, "LEGACY");
    EXPECT_EQ(old.UseUnicode, "0");
    // reg still has the "old" key open, so the switch lands in the entry just loaded, which has no
    // SSH port.
    reg.WriteBool("UseSSH", true);
    EXPECT_THROW(old.LoadFromRegistry("old"), std::runtime_error);
}

TEST(LogonOption, CommandLineArguments)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        const char* User;
        const char* Protocol;
        const char* Unicode;
    };
    // A blank prefixed argument counts as absent, so the short name is used, and " b " is trimmed
    // to "b". Argument names match in either case. The protocol keeps its case as typed, while the
    // Unicode switch TRUE becomes "true". "user" is not a known name and leaves the user name
    // empty. Without a protocol argument the result is "Standard", where a session section gives
    // an empty text.
    const std::vector<TCase> cases = {
        {"prefixed wins", {"db2_username=a", "username=b"}, "a", "Standard", "False"},
        {"blank prefixed falls back", {"DB2_USERNAME=   ", "username= b "}, "b", "Standard", "False"},
        {"protocol and unicode", {"db2_protocol=TCPIP", "db2_unicode=TRUE"}, "", "TCPIP", "true"},
        {"short names", {"protocol=tcpip", "user=x"}, "", "tcpip", "False"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDB2DBLogonOption o;
        o.UseSSH = true;
        o.LoadFromParams(TNamedValues::FromStrings(c.Args));
        EXPECT_EQ(o.Username, c.User);
        EXPECT_EQ(o.Protocol, c.Protocol);
        EXPECT_EQ(o.UseUnicode, c.Unicode);
        EXPECT_TRUE(o.UseSSH); // arguments never touch the SSH switch
    }
    TDB2DBLogonOption o;
    o.LoadFromParams(TNamedValues::FromStrings({"server=SAMPLE", "password=pw", "hostname=h", "port=1"}));
    // The text starts with a blank and uses the prefixed names whatever names came in; the absent
    // user name is still written, as an empty value.
    EXPECT_EQ(o.GetParamsText(), " db2_username=\"\" db2_password=\"pw\" db2_server=\"SAMPLE\" db2_protocol=\"Standard\""
                                 " db2_hostname=\"h\" db2_port=\"1\" db2_unicode=\"False\"");
}

TEST(LogonOption, ValidateAndConnection)
{
    struct TCase {
        const char* User;
        const char* Password;
        const char* Database;
        bool Valid;
        const char* Error;
        // Last and with a default, so that the TCPIP rows can leave it out.
        const char* Protocol = "TCPIP";
    };
    // A data source ("Standard") may carry its own user and password.
    for (const TCase& c : {TCase{"", "", "", false, "Please enter Username."}, TCase{"u", "", "", false, "Please enter Password."},
                           TCase{"u", "p", "", false, "Please choose/enter Server."}, TCase{"u", "p", "D", true, "before"},
                           TCase{"", "", "", false, "Please choose/enter Server.", "Standard"},
                           TCase{"", "", "D", true, "before", "Standard"}}) {
        SCOPED_TRACE(std::string(c.Error) + " " + c.Protocol);
        TDB2DBLogonOption o;
        // Marks the error text: a successful Validate leaves it as it was, so the return value
        // tells success, not an empty ErrorText.
        o.ErrorText = "before";
        o.Username = c.User;
        o.Password = c.Password;
        o.Database = c.Database;
        o.Protocol = c.Protocol;
        // The checks run in the order user name, password, server, and the first one missing gives
        // the message. "Standard" skips the first two.
        EXPECT_EQ(o.Validate(), c.Valid);
        EXPECT_EQ(o.ErrorText, c.Error);
    }

    TDB2DBLogonOption o;
    FillSample(o);
    TUniConnection conn;
    o.ApplyToConnection(conn);
    // Over TCPIP the connection's Server takes the host name, not the database.
    EXPECT_EQ(conn.Server, "db.example.com");
    EXPECT_EQ(conn.Port, 50001);
    EXPECT_EQ(conn.Protocol, "TCPIP");
    EXPECT_EQ(conn.GetSpecificOption("UseUnicode"), "True");
    TDB2DBLogonOption back;
    back.LoadFromConnection(conn);
    // The connection text holds user, host, port and database, so one comparison covers the way
    // back for these four.
    EXPECT_EQ(back.GetConnectionText(), o.GetConnectionText());
    EXPECT_EQ(back.Password, "db2inst1");

    // The port is a text in the option and a number in the connection, so a bad one shows when it
    // is applied.
    o.Port = "5x";
    try {
        o.ApplyToConnection(conn);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Port '5x' is not a valid integer value");
    }
    o.Protocol = "Standard";
    o.Port = ""; // a catalogued alias needs no port
    EXPECT_NO_THROW(o.ApplyToConnection(conn));
    EXPECT_EQ(o.GetConnectionText(), "db2inst1@SAMPLE");
}

} // namespace
