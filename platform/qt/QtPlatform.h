#pragma once
// The real platform: Qt's event loop, timers and UDP sockets, and libcurl
// for HTTP. Needs a QCoreApplication (or QApplication) to exist while used,
// and must be used from the thread that runs its event loop.

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/Background.h"
#include "platform/Platform.h"
#include "platform/qt/IceMeeting.h"

class QHostAddress;
class QObject;
class QThreadPool;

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

// Work on a thread of its own, one piece at a time in the order given; each
// `done` is posted to the thread that made this object (the event loop's).
// Destroying it waits for the piece that runs and drops the `done`s not yet
// called: whoever started long work should have told it to stop first.
class QtBackground : public Background {
  public:
    QtBackground();
    ~QtBackground() override;
    void Run(Work work, Done done) override;

  private:
    std::unique_ptr<QThreadPool> pool_;
    std::unique_ptr<QObject> home_;  // where the `done`s are posted
};

// The address a datagram for `host` goes to: an IPv4 literal, an IPv4-mapped
// IPv6 literal as its IPv4 address, other IPv6 literals when `ipv6`; a name
// by its IPv4 address, else (when `ipv6`) its IPv6 one. Null when there is
// none. Looks names up now (blocking).
QHostAddress ResolveDatagramAddress(const std::string& host, bool ipv6);
// A datagram's source as NetLink compares it: IPv4 (also when it came
// IPv4-mapped through a socket of both families) dotted, IPv6 in its text
// form, with its scope where it has one.
std::string DatagramSourceText(const QHostAddress& from);

// The system's random bytes (getrandom).
class QtRandom : public RandomSource {
  public:
    void Fill(uint8_t* out, size_t size) override;
};

class QtSocketFactory : public SocketFactory {
  public:
    std::unique_ptr<UdpSocket> CreateUdpSocket() override;
};

// libcurl GET with a connect timeout and a total timeout, so that a dead
// server holds the caller for a few seconds at most. The asynchronous form
// runs the same request on a thread of its own pool and posts `done` back to
// the thread that made this object (the event loop's); requests still
// running when it goes are cut short, and their `done`s are never called.
class CurlHttp : public HttpClient {
  public:
    explicit CurlHttp(long connectTimeoutMs = 3000, long totalTimeoutMs = 5000);
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;
    std::optional<std::string> GetFirstLine(const std::string& url) override;
    void GetFirstLineAsync(const std::string& url, LineDone done) override;
    std::string LastError() const override { return lastError_; }
    // Asynchronous requests whose `done` has not been called yet.
    int Pending() const { return *pending_; }

  private:
    long connectTimeoutMs_;
    long totalTimeoutMs_;
    std::string lastError_;
    std::shared_ptr<std::atomic<bool>> closing_;
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);  // touched on the loop's thread only
    std::unique_ptr<QThreadPool> pool_;
    std::unique_ptr<QObject> home_;  // where the `done`s are posted
};

// Everything of the real platform in one object; `platform` is what NetLink
// takes. Its HTTP client and sockets are the meeting's, which adds ICE
// through a lobby that can do it and is the plain `http` and `sockets`
// otherwise.
struct QtPlatform {
    QtClock clock;
    QtTimers timers;
    QtEventLoop loop;
    QtBackground background;
    QtSocketFactory sockets;
    CurlHttp http;
    IceMeeting meeting{http, sockets};
    QtRandom random;
    Platform platform{clock, timers, meeting, meeting, &random};
};

}  // namespace gin::qt
