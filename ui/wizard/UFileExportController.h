// Base of the controller of a file destination kind's own settings page (its
// export part). The file page tells it the destination file's name and the
// source it writes from; the base ignores both.
#pragma once

#include "ui/framework/UDataConvertController.h"

#include <string>

class TSourceOptions;

class TFileExportController : public TDataConvertController {
    SL2_CLASS(TFileExportController)
    virtual void SetDestFileName(const std::string& fileName) {}
    virtual void SourceChanged(TSourceOptions* source) {}
};
