#pragma once
// HTTP GET that keeps only the first line of the body, blocking or not.

#include <functional>
#include <optional>
#include <string>

namespace gin {

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Fetches `url` and returns the first line of the body without its line
    // end (empty for an empty body), or nothing when the request cannot be
    // made or read. Blocks the calling thread; it returns within a few
    // seconds even when the server is silent.
    virtual std::optional<std::string> GetFirstLine(const std::string& url) = 0;
    // Why the last GetFirstLine gave nothing, in a few plain lower-case words
    // ("connection refused", "timed out"); empty when the client cannot tell.
    virtual std::string LastError() const { return {}; }

    using LineDone = std::function<void(std::optional<std::string> line)>;
    // The same request without holding the event loop: `done` gets what
    // GetFirstLine would have returned, on the loop's thread. This default
    // asks GetFirstLine and calls `done` before it returns (the simulated
    // platform's, where the same seed must give the same run); a real client
    // returns at once and calls `done` later from the loop. Whatever `done`
    // refers to may be gone by then: the caller guards it. LastError is not
    // kept for these requests.
    virtual void GetFirstLineAsync(const std::string& url, LineDone done) { done(GetFirstLine(url)); }
};

}  // namespace gin
