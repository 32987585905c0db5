// How the program opens a file it writes: never through a symbolic link at the
// file's own name, only a regular file, and a new one made with O_EXCL, so that
// a name planted in a folder another account can write (a drop folder, /tmp, a
// shared data folder) never leads a run's bytes anywhere else.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

// Opens `path` for writing. `flags` are open(2)'s: O_WRONLY or O_RDWR, with
// O_CREAT, O_EXCL, O_TRUNC and O_APPEND as the caller needs them; a file made
// gets `mode` less the umask. Whatever the flags, a link at the name is not
// followed, a file is made only where nothing stands (O_EXCL, so a link planted
// between a check and the open is refused too), and what is opened must be a
// regular file: a symbolic link, a folder, a FIFO, a device or a socket at the
// name is refused, without being opened for writing (a FIFO never blocks the
// open), and so is an existing file with more than one name (a hard link) that
// is another account's or lies in a folder another account can write. O_TRUNC
// is applied only once the file passed those checks.
// Returns the descriptor, or -1 with `why` saying why (what stands at the name,
// else the system's reason) and errno set.
// With `stdStream`, a name that leads (through links) to the very pipe, terminal,
// device or file that is the process's standard output or error is taken as that
// stream (a log named /dev/stderr, or /dev/stdout with the output sent to a
// file): the descriptor returned is a copy of it. The null device itself
// (a log named /dev/null, thrown away) is taken too.
int OpenOutputFile(const std::string& path, int flags, mode_t mode, std::string& why, bool stdStream = false);

// OpenOutputFile as a stdio stream opened with `stdioMode` ("wb", "r+b", ...);
// nullptr with `why` on failure.
std::FILE* OpenOutputStream(const std::string& path, int flags, mode_t mode, const char* stdioMode, std::string& why);

// Writes `data` as the whole file through OpenOutputFile(O_WRONLY | O_CREAT |
// O_TRUNC, or with O_EXCL when `fresh`); raises "Can not write PATH: why".
void WriteOutputFile(const std::string& path, std::string_view data, mode_t mode = 0666, bool fresh = false);

// Why a run may not write a file at `path`, without making or changing
// anything; empty when it may (nothing stands there and the folder takes a new
// file, or a regular file it can open for writing is there).
std::string OutputRefusal(const std::string& path);

// What stands at `path` when that is no file a run may write into: "it is a
// symbolic link, which is not followed", "it is a FIFO", ...; empty when
// nothing stands there or a regular file a run may write does (and, with
// `stdStream`, when it leads to the process's standard output or error).
std::string NotAnOutputFile(const std::string& path, bool stdStream = false);
