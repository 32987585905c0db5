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
    Status->OnWarning = [this](TConvertStatus&) { DoWarning(); };
}

void TConvertOutputer::DoNote() { Output(Status->NoteText); }

// The level prefix of the log's warning lines, so that the reader's warnings
// stand out from the run's account as the other warnings of the log do.
void TConvertOutputer::DoWarning() { Output("[warn]\t" + Status->WarningText); }
