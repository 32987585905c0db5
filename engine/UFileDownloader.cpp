#include "engine/UFileDownloader.h"

#include "core/UStringUtil.h"

#include "engine/UProgressMonitor.h"

#include <curl/curl.h>

#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct TFileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    FILE* f = static_cast<FILE*>(user);
    return std::fwrite(data, size, count, f) == count ? size * count : 0;
}

int TransferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    return static_cast<TFileDownloader*>(user)->OnProgress(dltotal, dlnow);
}

// The mode a file made by the user's own tools would get: the target's when it
// exists, else 0666 less the process's umask (read without changing it).
mode_t TargetMode(const std::string& fileName) {
    struct stat st;
    if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

double NowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

void TFileDownloader::SetMessagePump(std::function<void()> pump) { Pump() = std::move(pump); }

TFileDownloader::TFileDownloader() { GlobalInitOnce(); }
TFileDownloader::~TFileDownloader() = default;

int TFileDownloader::OnProgress(int64_t total, int64_t now) {
    if (!Begun && (total > 0 || now > 0)) {
        // Work begin: the size is known once the response announced a length.
        Begun = true;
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
            if (Pseudo > 90) Pseudo = 80;
            Pseudo += 5;
            if (Monitor) Monitor->Progress(Pseudo);
        }
    }
    if (Pump()) Pump()();
    return Stopped ? 1 : 0;
}

void TFileDownloader::Download(const std::string& url, const std::string& fileName) {
    Stopped = false;
    Pseudo = 0;
    Begun = false;
    LastCount = -1;
    ContentLength = 0;
    if (Monitor) Monitor->Reset();

    auto fail = [&](const std::string& message) -> std::runtime_error {
        if (Monitor) {
            Monitor->Progress(0);
            Monitor->ShowMessage(Stopped ? "Download Stopped." : "Download Failed.");
        }
        return std::runtime_error(message);
    };

    if (!StartsText("http://", url) && !StartsText("https://", url))
        throw fail("Only http:// and https:// URLs can be downloaded: " + url);
    if (fileName.empty()) throw fail("No local file name to download " + url + " into");

    // The temporary file lives in the target's folder so that the final rename
    // stays on one file system and is atomic.
    namespace fs = std::filesystem;
    fs::path target(fileName);
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmpl = (folder / ("." + target.filename().string() + ".download-XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) throw fail("Can not create a temporary file in " + folder.string() + ": " + std::strerror(errno));
    const std::string tempName = tmpl;
    // mkstemp makes the file private; the workbook gets the usual mode.
    ::fchmod(fd, TargetMode(fileName));
    std::unique_ptr<FILE, TFileCloser> out(fdopen(fd, "wb"));
    if (!out) {
        ::close(fd);
        ::unlink(tempName.c_str());
        throw fail("Can not open the temporary file " + tempName);
    }
    auto discard = [&]() {
        out.reset();
        ::unlink(tempName.c_str());
    };

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        discard();
        throw fail("Can not start an HTTP transfer");
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(c, CURLOPT_USERAGENT,
                     "\tMozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0");
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, ConnectTimeout);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, LowSpeedTime);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, out.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, TransferInfo);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // Proxies come from the usual environment variables (http_proxy, https_proxy, no_proxy).

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        discard();
        if (Stopped || rc == CURLE_ABORTED_BY_CALLBACK) throw fail("Download Stopped.");
        if (rc == CURLE_HTTP_RETURNED_ERROR)
            throw fail("The server answered HTTP status " + std::to_string(status) + " for " + url);
        throw fail(std::string(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc)) + " (" + url + ")");
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) { // FAILONERROR covers this; kept so that no path can save an error page
        discard();
        throw fail("The server answered HTTP status " + std::to_string(status) + " for " + url);
    }
    if (std::fflush(out.get()) != 0 || ::fsync(::fileno(out.get())) != 0) {
        const std::string why = std::strerror(errno);
        discard();
        throw fail("Can not write " + tempName + ": " + why);
    }
    FILE* raw = out.release();
    if (std::fclose(raw) != 0) {
        ::unlink(tempName.c_str());
        throw fail("Can not write " + tempName + ": " + std::strerror(errno));
    }
    if (std::rename(tempName.c_str(), fileName.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tempName.c_str());
        throw fail("Can not replace " + fileName + ": " + why);
    }
    if (Monitor) {
        Monitor->Finish(ContentLength > 0 ? ContentLength : 100);
        Monitor->ShowMessage("Download Complete.");
    }
}
