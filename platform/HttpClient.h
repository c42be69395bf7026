#pragma once
// Blocking HTTP GET that keeps only the first line of the body.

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
};

}  // namespace gin
