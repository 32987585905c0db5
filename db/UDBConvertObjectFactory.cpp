/*
 * Picks conversion classes at run time: the connection's provider name is normalized to a kind, a
 * class name is built from it, and the class registry makes the object. The classes must therefore
 * be registered first. The connection is borrowed, not owned.
 */
#include "db/UDBConvertObjectFactory.h"

#include <atomic>

#include "db/UDBReader.h"
#include "db/UDBUtil.h"
#include "db/UDBWriter.h"
#include "db/UUniDBReader.h"
#include "db/UUniDBWriter.h"
#include "db/UUniConnection.h"
#include "engine/UDateFormatParser.h"

namespace {
// Atomic, so threads can read and change it without a lock. It holds the setting as given; the
// range is checked in EffectiveFetchRows.
std::atomic<int> gReadBuffer{50};
}

// Empty without a connection, in which case CreateReader takes the plain reader.
std::string TDBConvertObjectFactory::GetKind() const {
    return FConnection ? NormalizeProviderName(FConnection->ProviderName) : std::string();
}

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::CreateDateFormatParser(const std::string& kind) {
    return CreateAndCast<TDateFormatParser>(BuildProviderClassName(kind, "DateFormatParser"));
}

int TDBConvertObjectFactory::ReadBufferSetting() { return gReadBuffer.load(); }
void TDBConvertObjectFactory::SetReadBufferSetting(int rows) { gReadBuffer.store(rows); }

int TDBConvertObjectFactory::EffectiveFetchRows() {
    int n = gReadBuffer.load();
    // A value out of range is replaced, not clamped: 70000 gives 50, not 65535.
    return (n < 1 || n > 65535) ? 50 : n;
}

std::unique_ptr<TDBWriter> TDBConvertObjectFactory::CreateWriter() const {
    auto writer = CreateAndCast<TDBWriter>(BuildProviderClassName(GetKind(), "Writer"));
    // A writer that is no TUniDBWriter is returned without being bound.
    if (auto* uni = dynamic_cast<TUniDBWriter*>(writer.get())) uni->SetConnection(FConnection);
    return writer;
}

std::unique_ptr<TUniDBReader> TDBConvertObjectFactory::CreateReader() const {
    const std::string kind = GetKind();
    std::unique_ptr<TUniDBReader> reader;
    if (kind == "DB2") {
        auto base = CreateAndCast<TDBReader>(BuildProviderClassName(kind, "Reader"));
        reader = CheckedCast<TUniDBReader>(std::move(base), "TDBReader");
    } else {
        reader = std::make_unique<TUniDBReader>();
    }
    reader->SetConnection(FConnection);
    return reader;
}

std::unique_ptr<TUniDBReader> TDBConvertObjectFactory::CreateReaderWithFetchRows() const {
    auto reader = CreateReader();
    reader->SetFetchRows(EffectiveFetchRows());
    return reader;
}
