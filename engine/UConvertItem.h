// The run item: the bridge between a session's option parts and the run loop.
// It builds the reader and writer of one item and sets up the bad-rows file.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/URttiUtil.h"

class TSourceOptions;
class TDestOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;
class TDataReader;
class TDataWriter;
class TBadFileCreator;
class TPartRowDataReader;
class TTableStruct;

class TConvertItem : public TObject {
    SL2_CLASS(TConvertItem)
    TConvertItem();
    ~TConvertItem() override;

    // Builds reader and writer of the current item (each step logged at debug level).
    virtual void Prepare();
    // Called by the run loop once the reader is open: bad-rows file set up,
    // column counts compared.
    virtual void DoAfterDataReaderOpen();
    // Puts a row window over Reader when the rows selection asks for one.
    void ConfigDataReaderWithConvertRowsSelectOptions();
    virtual bool IsItemToConvert();
    virtual int64_t GetErrorsToAllow();

    // Shared destination (several items into one writer and one transaction frame).
    virtual bool IsSharedDest() const;
    virtual bool IsFirstItem() const;
    virtual bool IsLastItem() const;
    // Called by the executor before the first item of a run: the shared
    // writer is made again at the first item that gets this far.
    void BeginRun() {
        SharedWriterReady = false;
        DatesSettled = false;
    }

    TSourceOptions* Source = nullptr;
    TDestOptions* Dest = nullptr;
    TConvertRowsSelectOptions* RowsSelect = nullptr;
    TConvertMiscOptions* Misc = nullptr;
    bool MultiItem = false;
    // The session's items are the workbooks of a folder (however many it
    // holds): its lines name the workbook, and each is resumed alone.
    bool FolderRun = false;
    TDataReader* Reader = nullptr; // owned by the source part, or RowWindow
    // SkipRows is every row of the source: the run reads nothing (a resume
    // after a kill in the last unit's commit), and says so.
    bool NothingLeft = false;
    TDataWriter* Writer = nullptr; // owned by the destination part
    std::unique_ptr<TBadFileCreator> BadFile;

protected:
    // Source-side steps of Prepare, overridable for sources of another kind.
    virtual void PrepareSource();
    virtual TDataReader* GetSourceReader();
    virtual TTableStruct* GetSourceTableStruct();

    // The row window of the current run; made anew by every Prepare and kept
    // until the next one, so it outlives the run's clean-up.
    std::unique_ptr<TPartRowDataReader> RowWindow;
    bool SharedWriterReady = false;
    // The writer's dates were settled from a sample since it was last prepared.
    bool DatesSettled = false;
};
