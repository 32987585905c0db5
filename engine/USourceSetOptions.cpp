/*
 * Makes the source part through the factory and, when that part is a file source with a name,
 * passes its file to TBadFileCreator to add the run's outputs; any other source gives an empty
 * list.
 */
#include "engine/USourceSetOptions.h"

#include "engine/UBadFileCreator.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UFileSourceOptions.h"

// Source is built from the member, since the parameter is already moved from; SourceType must stay
// declared before Source.
TSourceSetOptions::TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType)
    : SourceType(std::move(sourceType)), Source(factory.NewSourceOptions(SourceType)) {}

TSourceSetOptions::~TSourceSetOptions() = default;

std::vector<std::string> TSourceSetOptions::GetSourceFiles() const {
    auto* file = dynamic_cast<const TFileSourceOptions*>(Source.get());
    if (!file || file->GetFileName().empty()) return {};
    return {file->GetFileName()};
}

void TSourceSetOptions::AddRunOutputs(std::vector<TRunOutput>& outputs) const {
    TBadFileCreator::AddRunOutputs(GetSourceFiles(), outputs);
}
