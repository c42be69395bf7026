#pragma once
// The real platform: Qt's event loop, timers and UDP sockets, and libcurl
// for HTTP. Needs a QCoreApplication (or QApplication) to exist while used,
// and must be used from the thread that runs its event loop.

#include <map>
#include <memory>

#include "platform/Platform.h"

namespace gin::qt {

class TimerHost;

class QtClock : public Clock {
  public:
    QtClock();
    uint64_t NowMs() const override;

  private:
    int64_t startNs_;
};

class QtTimers : public Timers {
  public:
    QtTimers();
    ~QtTimers() override;
    TimerId Start(uint32_t intervalMs, bool repeating, Callback callback) override;
    void Kill(TimerId id) override;

  private:
    std::unique_ptr<TimerHost> host_;
};

class QtEventLoop : public EventLoop {
  public:
    void PumpWait(uint32_t ms) override;
};

class QtSocketFactory : public SocketFactory {
  public:
    std::unique_ptr<UdpSocket> CreateUdpSocket() override;
};

// libcurl GET with a connect timeout and a total timeout, so that a dead
// server holds the caller for a few seconds at most.
class CurlHttp : public HttpClient {
  public:
    explicit CurlHttp(long connectTimeoutMs = 3000, long totalTimeoutMs = 5000);
    std::optional<std::string> GetFirstLine(const std::string& url) override;
    std::string LastError() const override { return lastError_; }

  private:
    long connectTimeoutMs_;
    long totalTimeoutMs_;
    std::string lastError_;
};

// Everything of the real platform in one object; `platform` is what NetLink takes.
struct QtPlatform {
    QtClock clock;
    QtTimers timers;
    QtEventLoop loop;
    QtSocketFactory sockets;
    CurlHttp http;
    Platform platform{clock, timers, sockets, http};
};

}  // namespace gin::qt
