#include "engine/UHttpClient.h"

#include "core/UStringUtil.h"
#include "platform/UOutputFile.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TMimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct TSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct TFileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The file a body streams into, with the bound on its size.
struct TFileSink {
    FILE* File = nullptr;
    int64_t Written = 0;
    int64_t Max = 0; // 0: no bound
    bool TooLong = false;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<TFileSink*>(user);
    const int64_t n = static_cast<int64_t>(size * count);
    if (sink->Max > 0 && sink->Written + n > sink->Max) {
        sink->TooLong = true;
        return 0; // ends the transfer
    }
    if (std::fwrite(data, size, count, sink->File) != count) return 0;
    sink->Written += n;
    return size * count;
}

size_t WriteToString(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

int TransferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* client = static_cast<THttpClient*>(user);
    // An upload reports its own counts; a download its body's.
    if (dltotal == 0 && dlnow == 0 && ultotal > 0) return client->Progress(ultotal, ulnow);
    return client->Progress(dltotal, dlnow);
}

// The mode a file made by the user's own tools would get: the target's when it
// is a file of this account's, else 0666 less the process's umask (read without
// changing it). Another account's file put at the name (open to all, in a
// shared folder) lends the download no mode: its account could rewrite the
// workbook between the download and the import.
mode_t TargetMode(const std::string& fileName) {
    struct stat st;
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        return st.st_mode & 07777;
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

// A transfer handle with the options every request shares.
class TTransfer {
public:
    TTransfer(THttpClient& client, const std::string& url) : FCurl(curl_easy_init()), FUrl(url) {
        if (!FCurl) throw std::runtime_error("Can not start an HTTP transfer");
        if (!StartsText("http://", url) && !StartsText("https://", url))
            throw std::runtime_error("Only http:// and https:// URLs can be used: " + url);
        CURL* c = FCurl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, FError);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // What began over https goes on over https: a redirect to plain http
        // would hand the rest of the exchange to anyone on the way.
        FSecure = StartsText("https://", url);
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, FSecure ? "https" : "http,https");
        if (!client.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, client.CaFile.c_str());
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
        curl_easy_setopt(c, CURLOPT_USERAGENT,
                         "\tMozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0");
        curl_easy_setopt(c, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, client.ConnectTimeout);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, client.TotalTimeout);
        if (client.LowSpeedTime > 0) {
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, client.LowSpeedTime);
        }
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, TransferInfo);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &client);
        // Proxies come from the usual environment variables (http_proxy, https_proxy, no_proxy).
    }
    CURL* Handle() { return FCurl.get(); }

    // Runs the request; raises on a transport failure or an abort.
    long Perform(const THttpClient& client, const TFileSink* sink = nullptr) {
        const CURLcode rc = curl_easy_perform(FCurl.get());
        long status = 0;
        curl_easy_getinfo(FCurl.get(), CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        if (curl_easy_getinfo(FCurl.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            FinalUrl = effective;
        if (rc == CURLE_OK) return status;
        if (client.Aborted() || rc == CURLE_ABORTED_BY_CALLBACK) throw std::runtime_error("Transfer Stopped.");
        if (rc == CURLE_HTTP_RETURNED_ERROR) throw StatusError(status);
        const std::string where = FinalUrl.empty() || FinalUrl == FUrl ? FUrl : FUrl + ", redirected to " + FinalUrl;
        if (rc == CURLE_FILESIZE_EXCEEDED || (sink && sink->TooLong))
            throw std::runtime_error("The answer is larger than the " + std::to_string(client.MaxBodyBytes) +
                                     " bytes a download may be; nothing was saved (" + where + ")");
        if (FSecure && rc == CURLE_UNSUPPORTED_PROTOCOL) {
            // The address refused is the one the transfer stopped at.
            const std::string to = FinalUrl.empty() || FinalUrl == FUrl ? std::string() : FinalUrl;
            throw std::runtime_error("The https download " + FUrl + " was redirected to " +
                                     (to.empty() ? std::string("an address that is not https") : to) +
                                     ", which is refused: a download begun over https goes on over https only (" +
                                     (FError[0] ? FError : curl_easy_strerror(rc)) + ")");
        }
        throw std::runtime_error(std::string(FError[0] ? FError : curl_easy_strerror(rc)) + " (" + where + ")");
    }
    std::string FinalUrl;
    std::runtime_error StatusError(long status) const {
        return std::runtime_error("The server answered HTTP status " + std::to_string(status) + " for " + FUrl);
    }

private:
    std::unique_ptr<CURL, TCurlDeleter> FCurl;
    std::string FUrl;
    bool FSecure = false;
    char FError[CURL_ERROR_SIZE] = {};
};

} // namespace

THttpFormPart THttpFormPart::Text(const std::string& name, const std::string& value) {
    return THttpFormPart{name, value, "", "text/plain; charset=UTF-8", "8bit"};
}

THttpFormPart THttpFormPart::File(const std::string& name, const std::string& fileName, const std::string& contentType) {
    return THttpFormPart{name, "", fileName, contentType, ""};
}

THttpClient::THttpClient() { GlobalInitOnce(); }
THttpClient::~THttpClient() = default;

int THttpClient::Progress(int64_t total, int64_t now) {
    if (OnProgress) OnProgress(total, now);
    return FAbort ? 1 : 0;
}

THttpResponse THttpClient::GetText(const std::string& url) {
    FAbort = false;
    TTransfer t(*this, url);
    THttpResponse response;
    curl_easy_setopt(t.Handle(), CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(t.Handle(), CURLOPT_WRITEDATA, &response.Body);
    response.Status = t.Perform(*this);
    response.FinalUrl = t.FinalUrl;
    return response;
}

THttpResponse THttpClient::PostMultipart(const std::string& url, const std::vector<THttpFormPart>& parts) {
    FAbort = false;
    TTransfer t(*this, url);
    std::unique_ptr<curl_mime, TMimeDeleter> mime(curl_mime_init(t.Handle()));
    for (const THttpFormPart& p : parts) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, p.Name.c_str());
        if (!p.FileName.empty()) {
            if (curl_mime_filedata(part, p.FileName.c_str()) != CURLE_OK)
                throw std::runtime_error("Can not read " + p.FileName + " for the part \"" + p.Name + "\"");
        } else {
            curl_mime_data(part, p.Value.data(), p.Value.size());
        }
        if (!p.ContentType.empty()) curl_mime_type(part, p.ContentType.c_str());
        if (!p.Encoding.empty()) {
            // libcurl adds the encoder's header but sends "8bit" data unchanged.
            curl_mime_encoder(part, p.Encoding.c_str());
        }
    }
    curl_easy_setopt(t.Handle(), CURLOPT_MIMEPOST, mime.get());
    // No "Expect: 100-continue" round trip: small bodies go at once.
    std::unique_ptr<curl_slist, TSlistDeleter> headers(curl_slist_append(nullptr, "Expect:"));
    curl_easy_setopt(t.Handle(), CURLOPT_HTTPHEADER, headers.get());
    THttpResponse response;
    curl_easy_setopt(t.Handle(), CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(t.Handle(), CURLOPT_WRITEDATA, &response.Body);
    response.Status = t.Perform(*this);
    response.FinalUrl = t.FinalUrl;
    return response;
}

THttpResponse THttpClient::GetFile(const std::string& url, const std::string& fileName) {
    FAbort = false;
    if (fileName.empty()) throw std::runtime_error("No local file name to download " + url + " into");
    TTransfer t(*this, url);
    // Only a regular file (or nothing) at the name is replaced: a link, a
    // folder or a FIFO there is refused before anything is fetched.
    if (const std::string why = NotAnOutputFile(fileName); !why.empty())
        throw std::runtime_error("Can not download into " + fileName + ": " + why);

    // The temporary file lives in the target's folder so that the final rename
    // stays on one file system and is atomic.
    namespace fs = std::filesystem;
    fs::path target(fileName);
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmpl = (folder / ("." + target.filename().string() + ".download-XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) throw std::runtime_error("Can not create a temporary file in " + folder.string() + ": " + std::strerror(errno));
    const std::string tempName = tmpl;
    // mkstemp makes the file private; the workbook gets the usual mode.
    ::fchmod(fd, TargetMode(fileName));
    std::unique_ptr<FILE, TFileCloser> out(fdopen(fd, "wb"));
    if (!out) {
        ::close(fd);
        ::unlink(tempName.c_str());
        throw std::runtime_error("Can not open the temporary file " + tempName);
    }
    auto discard = [&]() {
        out.reset();
        ::unlink(tempName.c_str());
    };

    curl_easy_setopt(t.Handle(), CURLOPT_FAILONERROR, 1L);
    TFileSink sink;
    sink.File = out.get();
    sink.Max = MaxBodyBytes;
    // An announced length past the bound is refused before the body comes.
    if (MaxBodyBytes > 0) curl_easy_setopt(t.Handle(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBodyBytes));
    curl_easy_setopt(t.Handle(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(t.Handle(), CURLOPT_WRITEDATA, &sink);
    THttpResponse response;
    try {
        response.Status = t.Perform(*this, &sink);
    } catch (...) {
        discard();
        throw;
    }
    response.FinalUrl = t.FinalUrl;
    if (response.Status >= 400) { // FAILONERROR covers this; kept so that no path can save an error page
        discard();
        throw t.StatusError(response.Status);
    }
    if (std::fflush(out.get()) != 0 || ::fsync(::fileno(out.get())) != 0) {
        const std::string why = std::strerror(errno);
        discard();
        throw std::runtime_error("Can not write " + tempName + ": " + why);
    }
    FILE* raw = out.release();
    if (std::fclose(raw) != 0) {
        ::unlink(tempName.c_str());
        throw std::runtime_error("Can not write " + tempName + ": " + std::strerror(errno));
    }
    if (std::rename(tempName.c_str(), fileName.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tempName.c_str());
        throw std::runtime_error("Can not replace " + fileName + ": " + why);
    }
    return response;
}
