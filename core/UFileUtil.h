// File helpers: text files the program writes for itself (UTF-8, CR LF), names,
// folders, sizes and times, and the preview texts of plain-text data files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Creates or overwrites the file with the text and one CR LF; nothing for an empty name.
// Raises on I/O errors (the file name and the system's reason in the message).
void WriteTextFile(const std::string& text, const std::string& fileName);
// WriteTextFile of an empty text: empty on success, else the error message. Overwrites.
std::string TryWriteTextFile(const std::string& fileName);
// The whole text: encoding from a byte-order mark (UTF-8, UTF-16 LE/BE), else UTF-8
// with a Windows-1252 fallback; lines joined with CR LF, a final CR LF included.
std::string LoadTextFile(const std::string& fileName);
// The file-name part of a path without its final extension ("a/data.xls.bak" -> "data.xls").
std::string ExtractFileNameNoExt(const std::string& path);
// The name without its final extension (the text from the last dot of the file-name
// part); unchanged when there is none.
std::string RemoveFileExt(const std::string& name);
// The file-name part of a path (after the last '/').
std::string ExtractFileName(const std::string& path);
// The folder part of a path including its trailing '/' (empty when there is none).
std::string ExtractFilePath(const std::string& path);
// The final extension with its dot (".xls"), empty when none.
std::string ExtractFileExt(const std::string& path);
// Creates every missing folder of the '/'-separated path; failures are ignored.
void CreateDirectoryChain(const std::string& path);
bool FileExists(const std::string& path);
// A path as messages show it: an absolute path as it is; a relative one
// followed by the absolute path tried and the working directory, so that a
// run started from another folder (a scheduler, a batch file) says why.
std::string PathForMessage(const std::string& path);
bool DirectoryExists(const std::string& path);
// The last-write time as a local date-time value (days since 1899-12-30); a file that
// cannot be read gives 1 January 1601 00:00 local.
double GetFileModifiedTime(const std::string& fileName);
// The size in bytes cut to 32 bits; raises when the file cannot be read.
int32_t GetFileSize32(const std::string& fileName);
// "N Bytes", "%3.3f KB" or "%8.3f MB" of the file's size.
std::string FormatFileSize(const std::string& fileName);

// Previews of plain-text data files.
void ReadFirstLines(const std::string& fileName, int n, std::vector<std::string>& lines, const std::string& encodingName);
std::string ReadHeadText(const std::string& fileName, int n);
// The last byteCount bytes, decoded as UTF-8 (else Windows-1252), cut at the first zero
// byte; empty when the file does not exist.
std::string ReadFileTail(const std::string& fileName, int64_t byteCount);
std::string LastLines(const std::string& text, int n);
std::string ReadTailText(const std::string& fileName, int n);
std::string ReadTextPrefix(const std::string& fileName, size_t n);
std::string GetFilePreviewText(const std::string& fileName, int64_t lineCount);
