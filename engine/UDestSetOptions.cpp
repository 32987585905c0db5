/*
 * Has the factory build the destination part; DestType must stay declared before Dest, whose
 * initializer reads it.
 */
#include "engine/UDestSetOptions.h"

#include "engine/UConvertSessionObjectFactory.h"

TDestSetOptions::TDestSetOptions(TConvertSessionObjectFactory& factory, std::string destType)
    : DestType(std::move(destType)), Dest(factory.NewDestOptions(DestType)) {}

TDestSetOptions::~TDestSetOptions() = default;
