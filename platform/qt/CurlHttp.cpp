#include <curl/curl.h>

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/qt/QtPlatform.h"

namespace gin::qt {

namespace {

constexpr size_t kMaxBody = 64 * 1024;  // the first line is all we keep

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t n = size * count;
    if (body->size() + n > kMaxBody) return 0;  // ends the transfer
    body->append(data, n);
    // Stop as soon as the first line is complete.
    if (body->find('\n') != std::string::npos) return 0;
    return n;
}

// A failed transfer in a few plain words: the system's reason when the
// connection failed, else curl's own.
std::string Describe(CURLcode rc, CURL* curl) {
    if (rc == CURLE_COULDNT_RESOLVE_HOST) return "host name not found";
    if (rc == CURLE_OPERATION_TIMEDOUT) return "timed out";
    if (rc == CURLE_GOT_NOTHING) return "closed without an answer";
    long osErrno = 0;
    std::string text;
    if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK && osErrno != 0)
        text = std::strerror(static_cast<int>(osErrno));
    else
        text = curl_easy_strerror(rc);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Ends the transfer early once the client is going away.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::optional<std::string> Fetch(const std::string& url, long connectTimeoutMs, long totalTimeoutMs,
                                 const std::atomic<bool>* closing, std::string& error) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "no request could be made";
        return std::nullopt;
    }
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (closing) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(closing));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    CURLcode rc = curl_easy_perform(curl);
    bool haveLine = body.find('\n') != std::string::npos;
    // A transfer we cut short after the first line is a success.
    const bool failed = rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && haveLine);
    error = failed ? Describe(rc, curl) : std::string();
    curl_easy_cleanup(curl);
    if (failed) return std::nullopt;
    std::string line = body.substr(0, body.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

CurlHttp::CurlHttp(long connectTimeoutMs, long totalTimeoutMs)
    : connectTimeoutMs_(connectTimeoutMs),
      totalTimeoutMs_(totalTimeoutMs),
      closing_(std::make_shared<std::atomic<bool>>(false)),
      pool_(std::make_unique<QThreadPool>()),
      home_(std::make_unique<QObject>()) {
    // A few at once: each NetLink has at most one of these out.
    pool_->setMaxThreadCount(4);
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlHttp::~CurlHttp() {
    // Running requests end at their next progress call; their `done`s go
    // with the object they were posted to.
    closing_->store(true);
    pool_->waitForDone();
    home_.reset();
}

std::optional<std::string> CurlHttp::GetFirstLine(const std::string& url) {
    return Fetch(url, connectTimeoutMs_, totalTimeoutMs_, nullptr, lastError_);
}

void CurlHttp::GetFirstLineAsync(const std::string& url, LineDone done) {
    QObject* home = home_.get();
    ++*pending_;
    pool_->start([home, url, done = std::move(done), closing = closing_, pending = pending_,
                  connect = connectTimeoutMs_, total = totalTimeoutMs_]() mutable {
        std::string error;
        std::optional<std::string> line = Fetch(url, connect, total, closing.get(), error);
        if (closing->load()) return;
        QMetaObject::invokeMethod(
            home,
            [done = std::move(done), line = std::move(line), pending = std::move(pending)]() mutable {
                --*pending;
                done(std::move(line));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace gin::qt
