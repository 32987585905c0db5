// The row destination of every conversion: per row NewRecord, SetValue for
// columns 0, 1, 2 ... in order, then Write; an exception rejects the row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/URttiUtil.h"

class TTableStruct;

using TSampleRows = std::vector<std::vector<std::string>>;

class TDataWriter : public TObject {
    SL2_CLASS(TDataWriter)
    virtual ~TDataWriter();

    // The destination's column names, in the order of SetValue's column indexes.
    virtual const std::vector<std::string>& GetFieldNames() = 0;
    // Once before the first row of a run (shared destination: once for the run's items).
    virtual void BeforeWork();
    // Once after the last row of a run; ends the writer's transaction.
    virtual void AfterWork();
    virtual void NewRecord();
    // The view is only valid during the call; a writer keeps a copy if it needs one.
    virtual void SetValue(int column, std::string_view value);
    virtual void Write();
    virtual std::string GetDestDesc();
    virtual bool UsesSourceTableStruct();
    virtual void InitBySourceTableStruct(TTableStruct* tableStruct);
    virtual bool NeedsDateDetection();
    virtual void ReadSourceSample(const TSampleRows& sampleRows);

    // "DataWriter class <class>" CR LF " Desc: " + GetDestDesc().
    std::string GetDescription();
    int GetFieldCount();
};
