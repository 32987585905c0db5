// The files a run reads and writes, as each part of a session names them, so
// that one check can refuse a run whose outputs meet its inputs or each other,
// and one lock can keep every other run off them while it runs.
#pragma once

#include "core/URunLock.h"

#include <string>
#include <vector>

class TConvertSession;

// A file the run reads, or writes besides the output being checked, with
// the words that name it in a message ("the source file book.xlsx").
struct TRunFile {
    std::string Path;
    std::string Words;
};

// A file the run writes: how the user named it ("logfile=s.log"), the file
// itself, what would be written into it ("the run log") and the words that
// name it as a file ("the run log s.log"). Outputs of one non-empty Group
// may share a file: a folder's a.xls and a.xlsx have one bad-rows file,
// whose earlier rows the writer keeps under a dated name.
struct TRunOutput {
    std::string Names;
    std::string Path;
    std::string What;
    std::string Words;
    std::string Group;
    // The program makes the name from another file's (a bad-rows or commit
    // file, a kept ".bak", a move's target or temporary, the move journal):
    // such outputs are compared first, so that a name the user gives that
    // meets one of them is the name a refusal blames.
    bool Derived = false;
    // The name as the session gives it (date placeholders not filled in);
    // empty when it is Path.
    std::string Named;
    // Written only on a turn the run cannot foresee (the fallback folder's
    // bad-rows file of a workbook whose folder takes no file, written only
    // when a row is refused): checked against the other files, but locked
    // when the run turns to it, so that two runs that never write it do not
    // refuse each other over it.
    bool LockedWhenWritten = false;
};

// Every file a run of `session` writes (the run log `runLog` first when given,
// then every output its parts name: TConvertSession::GetRunOutputs), with the
// words that name each in a message: what the run locks against every other
// run before it writes anything (all but those LockedWhenWritten).
std::vector<TLockedFile> RunFilesToLock(const TConvertSession& session, const std::string& runLog);
