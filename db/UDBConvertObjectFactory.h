// Makes the conversion objects of a database kind by class name: the row
// writer and reader bound to a connection, and the kind's date-format parser.
#pragma once

#include <memory>
#include <string>

#include "engine/URttiUtil.h"

class TUniConnection;
class TDateFormatParser;
class TDBWriter;
class TUniDBReader;

class TDBConvertObjectFactory : public TObject {
    SL2_CLASS(TDBConvertObjectFactory)
    void SetConnection(TUniConnection* connection) { FConnection = connection; }
    TUniConnection* GetConnection() const { return FConnection; }
    // NormalizeProviderName of the connection's provider name.
    std::string GetKind() const;
    // The kind's writer ("UDB2Writer.TDB2Writer"), bound to the connection.
    std::unique_ptr<TDBWriter> CreateWriter() const;
    // The kind's reader for "DB2", a plain TUniDBReader for other kinds;
    // bound to the connection.
    std::unique_ptr<TUniDBReader> CreateReader() const;
    // CreateReader with the read-buffer setting as fetch size.
    std::unique_ptr<TUniDBReader> CreateReaderWithFetchRows() const;
    // "U" + kind + "DateFormatParser.T" + kind + "DateFormatParser".
    static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& kind);

    // The number of rows a database reader fetches per round trip (50 until
    // the start-up settings are read).
    static int ReadBufferSetting();
    static void SetReadBufferSetting(int rows);
    // The setting, or 50 when it is below 1 or above 65535.
    static int EffectiveFetchRows();

private:
    TUniConnection* FConnection = nullptr;
};
