// Base of every part of an import session: each part saves its keys into one
// section of the session's INI file, loads them back, compares itself with a
// part of its own class and describes itself for the log.
#pragma once

#include "engine/URttiUtil.h"

#include <string>
#include <vector>

struct TRunOutput;

class TDataConvertModel : public TObject {
    SL2_CLASS(TDataConvertModel)
    virtual void SaveToFile(const std::string& fileName, const std::string& section) = 0;
    virtual void LoadFromFile(const std::string& fileName, const std::string& section) = 0;
    // False for a part of another class.
    virtual bool Equals(const TDataConvertModel& other) const = 0;
    // Called after every load of the part.
    virtual void AfterLoad() {}
    virtual std::string GetDescription() const { return std::string("DataConvertModel class ") + ClassName(); }
    // The files a run of the part writes, each named by the writer that
    // writes it, appended to `outputs`: the session asks every part
    // (TConvertSession::AddRunFiles), so a writer added to a part is checked
    // with the others. Nothing by default.
    virtual void AddRunOutputs(std::vector<TRunOutput>& outputs) const {}

    // The session kind of a file: "Load" when its text contains "[load]" (any
    // case), else "Unload", "Import", "Export", "Convert" for the section heads
    // of those names, tested in that order; empty when none is found or the
    // file cannot be read.
    static std::string ReadSessionKind(const std::string& fileName);
};
