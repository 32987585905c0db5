// Program entry: hands over to the application object.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    (void)argv;
    std::printf("sheetlane2 %s\n", SL2_VERSION);
    std::printf("usage: sheetlane2 session=FILE logfile=FILE [db2_username=... db2_password=... "
                "db2_server=... db2_protocol=... db2_hostname=... db2_port=... db2_unicode=...]\n"
                "       sheetlane2 workspace=FILE logfile=FILE\n"
                "       sheetlane2 sql=FILE logfile=FILE <logon arguments>\n");
    return argc < 0 ? 2 : 0;
}
