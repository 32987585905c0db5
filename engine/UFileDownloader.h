// Fetches a URL over HTTP or HTTPS into a file (through THttpClient), reporting progress to a
// monitor and letting the window's message queue run while it waits.
//
// The body streams into a temporary file beside the target, which replaces
// the target only after the whole body arrived with a success status: a
// failed, refused or stopped download leaves an existing file untouched and
// never saves a truncated body or an error page as the workbook.
#pragma once

#include "engine/URttiUtil.h"

#include <cstdint>
#include <functional>
#include <string>

class TProgressMonitor;

class TFileDownloader : public TObject {
    SL2_CLASS(TFileDownloader)
    TFileDownloader();
    ~TFileDownloader() override;

    void SetMonitor(TProgressMonitor* monitor) { Monitor = monitor; }
    // Raises with the transfer's message on failure; "Download Stopped." after Stop.
    void Download(const std::string& url, const std::string& fileName);
    // Ends the running transfer at its next notification (callable from the pump).
    void Stop() { Stopped = true; }

    // Called on every transfer notification so that a window can process its
    // events (and a Stop button can arrive). Process-wide; empty by default.
    static void SetMessagePump(std::function<void()> pump);

    // Time-outs in seconds: connecting, and a transfer that moves less than one
    // byte per second for this long.
    long ConnectTimeout = 30;
    long LowSpeedTime = 60;
    // The bounds of one download: a server that never ends its answer (or
    // announces more) fills no disk and holds no run for ever.
    static constexpr int64_t kMaxBytes = int64_t(1) << 30; // 1 GiB
    static constexpr long kMaxSeconds = 3600;               // one hour in all
    int64_t MaxBytes = kMaxBytes;
    long TotalTimeout = kMaxSeconds;
    // The address that answered the last download, after redirects.
    std::string FinalUrl;

    TProgressMonitor* Monitor = nullptr; // not owned
    int64_t ContentLength = 0;           // -1 when the response gives no size
    int32_t Pseudo = 0;                  // progress shown when the size is unknown
    bool Stopped = false;

    // Callback state (public for the C callback; not part of the interface).
    bool Begun = false;
    int64_t LastCount = -1;
    int OnProgress(int64_t total, int64_t now);
};
