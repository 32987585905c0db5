#include "db/UDBConvertObjectFactory.h"

#include <atomic>

#include "db/UDBUtil.h"
#include "db/UUniConnection.h"
#include "engine/UDateFormatParser.h"

namespace {
std::atomic<int> gReadBuffer{50};
}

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
    return (n < 1 || n > 65535) ? 50 : n;
}
