/*
 * Runs one HTTP transfer into a file and translates its notifications into monitor progress.
 * Download resets the state of the last transfer, then THttpClient calls back into OnProgress,
 * which updates the monitor, runs the message pump and reports whether to abort. A stop thus takes
 * effect at a notification, and Download turns it into its own exception.
 */
#include "engine/UFileDownloader.h"

#include "core/UStringUtil.h"
#include "engine/UHttpClient.h"
#include "engine/UProgressMonitor.h"

#include <chrono>
#include <stdexcept>

namespace {

std::function<void()>& Pump() {
    // Built on first use, so the pump can be set during static initialization too.
    static std::function<void()> pump;
    return pump;
}

double NowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

void TFileDownloader::SetMessagePump(std::function<void()> pump) { Pump() = std::move(pump); }

TFileDownloader::TFileDownloader() = default;
TFileDownloader::~TFileDownloader() = default;

int TFileDownloader::OnProgress(int64_t total, int64_t now) {
    if (!Begun && (total > 0 || now > 0)) {
        // Work begin: the size is known once the response announced a length.
        Begun = true;
        // Without an announced length the monitor gets a scale of 100, which Pseudo then moves
        // along.
        ContentLength = total > 0 ? total : -1;
        if (Monitor) {
            Monitor->SetMax(ContentLength > 0 ? ContentLength : 100);
            Monitor->StartTick = NowMs();
        }
    }
    if (Begun && now != LastCount) {
        LastCount = now;
        if (ContentLength > 0) {
            if (Monitor) Monitor->Progress(now);
        } else {
            // Pseudo climbs by 5 up to 95, then falls back to 80 and shows 85, so it keeps moving
            // without reaching 100.
            if (Pseudo > 90) Pseudo = 80;
            Pseudo += 5;
            if (Monitor) Monitor->Progress(Pseudo);
        }
    }
    if (Pump()) Pump()();
    // Read after the pump has run, since the pump may be what called Stop.
    return Stopped ? 1 : 0;
}

void TFileDownloader::Download(const std::string& url, const std::string& fileName) {
    // A Stop made before this point is forgotten; it has to come while the transfer runs.
    Stopped = false;
    Pseudo = 0;
    Begun = false;
    LastCount = -1;
    ContentLength = 0;
    if (Monitor) Monitor->Reset();

    THttpClient client;
    client.ConnectTimeout = ConnectTimeout;
    client.LowSpeedTime = LowSpeedTime;
    client.TotalTimeout = TotalTimeout;
    client.MaxBodyBytes = MaxBytes;
    FinalUrl.clear();
    client.OnProgress = [&](int64_t total, int64_t now) {
        if (OnProgress(total, now) != 0) client.Abort();
    };
    try {
        // Tested inside the try, so a refused address also reaches the monitor as a failure.
        if (!StartsText("http://", url) && !StartsText("https://", url))
            throw std::runtime_error("Only http:// and https:// URLs can be downloaded: " + url);
        FinalUrl = client.GetFile(url, fileName).FinalUrl;
    } catch (const std::exception& e) {
        if (Monitor) {
            Monitor->Progress(0);
            Monitor->ShowMessage(Stopped ? "Download Stopped." : "Download Failed.");
        }
        if (Stopped) throw std::runtime_error("Download Stopped.");
        throw;
    }
    if (Monitor) {
        Monitor->Finish(ContentLength > 0 ? ContentLength : 100);
        Monitor->ShowMessage("Download Complete.");
    }
}
