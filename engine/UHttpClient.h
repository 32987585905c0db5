// The program's one HTTP client (libcurl): GET of a text, GET into a file and
// multipart POST, with time-outs, an abort flag and a progress callback. The
// URL downloader, the error report and the update check all go through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One part of a multipart/form-data body.
struct THttpFormPart {
    std::string Name;
    std::string Value;       // the text of a text part
    std::string FileName;    // a file part sends this file's bytes
    std::string ContentType; // e.g. "text/plain; charset=UTF-8" or "mime/jpeg"
    std::string Encoding;    // Content-Transfer-Encoding; empty for none

    static THttpFormPart Text(const std::string& name, const std::string& value);
    static THttpFormPart File(const std::string& name, const std::string& fileName, const std::string& contentType);
};

struct THttpResponse {
    long Status = 0;
    std::string Body;     // empty for GetFile
    std::string FinalUrl; // the address that answered, after redirects
};

class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Seconds; 0 means no limit. A transfer also ends when it moves less than one
    // byte per second for LowSpeedTime seconds.
    long ConnectTimeout = 30;
    long TotalTimeout = 0;
    long LowSpeedTime = 60;
    // The most bytes GetFile takes of a body (0: no bound): a longer one, by its
    // announced length or as it arrives, ends the transfer and saves nothing.
    int64_t MaxBodyBytes = 0;
    // The certificates to trust instead of the system's (empty: the system's).
    std::string CaFile;

    // Called on every transfer notification (total 0 while unknown); may call Abort.
    std::function<void(int64_t total, int64_t now)> OnProgress;

    // Ends the running transfer at its next notification; callable from any thread.
    // The flag stays set until the next request starts.
    void Abort() { FAbort = true; }
    bool Aborted() const { return FAbort; }

    // The body of a GET as text with its status. Raises with the transfer's message
    // on a transport failure (no answer, time-out, abort); any HTTP status returns.
    THttpResponse GetText(const std::string& url);
    // Streams a GET into a temporary file beside fileName that replaces the file only
    // after the whole body arrived with a success status. Raises on a transport
    // failure, "The server answered HTTP status N for URL" on status 400 and above,
    // "Transfer Stopped." after Abort, and before anything is fetched when a link,
    // a folder or another file that is no regular file stands at fileName.
    // Redirects are followed, but never from https to another scheme.
    THttpResponse GetFile(const std::string& url, const std::string& fileName);
    // One multipart/form-data POST of the parts in their order; as GetText.
    THttpResponse PostMultipart(const std::string& url, const std::vector<THttpFormPart>& parts);

    // Callback entry (public for the C callback only).
    int Progress(int64_t total, int64_t now);

private:
    std::atomic<bool> FAbort{false};
};
