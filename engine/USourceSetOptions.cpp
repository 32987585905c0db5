#include "engine/USourceSetOptions.h"

#include "engine/UConvertSessionObjectFactory.h"

TSourceSetOptions::TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType)
    : SourceType(std::move(sourceType)), Source(factory.NewSourceOptions(SourceType)) {}

TSourceSetOptions::~TSourceSetOptions() = default;
