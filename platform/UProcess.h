// Process-level services: the command line, the running executable, hidden commands
// with captured output, and the listening-port test.
#pragma once

#include <string>
#include <vector>

// Keeps the program's arguments (called once by main before anything reads them).
void SetProcessArgs(int argc, const char* const* argv);
// The number of arguments after the program name.
int ParamCount();
// Argument i (0 = the program as started); empty when out of range.
std::string ParamStr(int index);

// The absolute path of the running executable (from /proc/self/exe, else argv[0]).
std::string GetExecutablePath();

// Runs "/bin/sh -c command" in the working folder (the current one when empty) with its
// standard output and standard error on one pipe and our standard input; returns all it
// wrote once it has ended (UTF-8, or Windows-1252 read as such). exitCode receives the
// exit status, or -1 when the command could not be started (the result is then empty).
std::string RunHiddenCapture(const std::string& command, const std::string& workingFolder, int* exitCode = nullptr);

// True when some socket of this machine listens on the TCP port (IPv4 or IPv6).
bool IsTcpPortListening(int port);
