#include "engine/UConvertOutputer.h"

#include <stdexcept>

#include "engine/UConvertStatus.h"

TConvertOutputer::~TConvertOutputer() = default;

void TConvertOutputer::Attach()
{
    if (!Status)
        throw std::runtime_error("TConvertOutputer.Attach: no status to observe");
    Status->OnError = [this](TConvertStatus&) { DoError(); };
    Status->OnErrorLimit = [this](TConvertStatus&) { DoErrorLimit(); };
    Status->OnStart = [this](TConvertStatus&) { DoStart(); };
    Status->OnEnd = [this](TConvertStatus&) { DoEnd(); };
    Status->OnProgress = [this](TConvertStatus&) { DoProgress(); };
    Status->OnNote = [this](TConvertStatus&) { DoNote(); };
}

void TConvertOutputer::DoNote() { Output(Status->NoteText); }
