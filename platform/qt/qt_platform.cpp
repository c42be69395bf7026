/*
 * Provides a clock, timers, a wait and IPv4 UDP sockets on top of Qt. Timer ids given to callers
 * are Qt's own, and the map in the timer host ties each to its callback: Start adds an entry,
 * timerEvent looks it up, Kill removes it. Sockets keep no queue of their own; reads go straight
 * to the QUdpSocket. Timer callbacks and ready handlers are run by the event loop, so they can
 * also run inside PumpWait.
 */
#include "platform/qt/qt_platform.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QTimer>
#include <QTimerEvent>
#include <QUdpSocket>

#include <chrono>

namespace gin::qt {

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

QtClock::QtClock() : startNs_(SteadyNs()) {}

// Built on the steady clock, so setting the system time does not move it. The division rounds
// down: 1,999,999 ns after construction still reads as 1.
uint64_t QtClock::NowMs() const { return static_cast<uint64_t>((SteadyNs() - startNs_) / 1000000); }

// Owns the Qt timers; a QObject's own timers are the lightest Qt offers.
class TimerHost : public QObject {
public:
    struct Entry {
        bool repeating;
        Timers::Callback callback;
    };
    std::map<int, Entry> entries;

protected:
    void timerEvent(QTimerEvent* event) override {
        int id = event->timerId();
        auto it = entries.find(id);
        if (it == entries.end()) {
            killTimer(id);
            return;
        }
        Timers::Callback callback = it->second.callback; // may be killed inside
        // A one-shot leaves the map before its callback runs. Kill on its id then finds nothing,
        // and if the callback starts a timer that gets the same id from Qt, the new entry is not
        // erased here.
        if (!it->second.repeating) {
            killTimer(id);
            entries.erase(it);
        }
        callback(static_cast<TimerId>(id));
    }
};

QtTimers::QtTimers() : host_(std::make_unique<TimerHost>()) {}

QtTimers::~QtTimers() {
    for (auto& [id, entry] : host_->entries) host_->killTimer(id);
}

TimerId QtTimers::Start(uint32_t intervalMs, bool repeating, Callback callback) {
    int id = host_->startTimer(std::chrono::milliseconds(intervalMs), Qt::PreciseTimer);
    // Qt reports a timer it could not start with 0; no entry is stored for it.
    if (id <= 0) return kNoTimer;
    host_->entries[id] = TimerHost::Entry{repeating, std::move(callback)};
    return static_cast<TimerId>(id);
}

void QtTimers::Kill(TimerId id) {
    auto it = host_->entries.find(static_cast<int>(id));
    if (it == host_->entries.end()) return;
    host_->killTimer(it->first);
    host_->entries.erase(it);
}

void QtEventLoop::PumpWait(uint32_t ms) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

class QtUdpSocket : public UdpSocket {
public:
    QtUdpSocket() {
        // Queued, so that the handler runs as an ordinary event: Qt does not
        // announce new datagrams again while a readyRead handler is still
        // running, but the handler may run a nested loop that must go on
        // reading.
        QObject::connect(&socket_, &QUdpSocket::readyRead, &socket_,
                         [this] {
                             if (ready_) {
                                 // Runs a copy, since the handler may call SetReadyHandler and so
                                 // replace ready_ while it is still executing.
                                 auto handler = ready_;
                                 handler();
                             }
                         },
                         Qt::QueuedConnection);
    }

    bool Bind(uint16_t port) override {
        // DontShareAddress: a second server on a taken port must fail.
        return socket_.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress);
    }
    uint16_t LocalPort() const override { return socket_.localPort(); }
    void SetReadyHandler(std::function<void()> handler) override { ready_ = std::move(handler); }
    bool HasPending() const override { return socket_.hasPendingDatagrams(); }

    long SendTo(const uint8_t* data, size_t size, const std::string& host, uint16_t port) override {
        QHostAddress address;
        // A literal IPv4 address needs no lookup. Anything else, an IPv6 literal included, goes
        // through QHostInfo::fromName, which blocks until the lookup ends; the first IPv4 result
        // is used.
        if (!address.setAddress(QString::fromStdString(host)) ||
            address.protocol() != QAbstractSocket::IPv4Protocol) {
            address = QHostAddress();
            QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
            for (const QHostAddress& a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    address = a;
                    break;
                }
            }
            if (address.isNull()) return -1;
        }
        qint64 sent = socket_.writeDatagram(reinterpret_cast<const char*>(data),
                                            static_cast<qint64>(size), address, port);
        return static_cast<long>(sent);
    }

    long ReceiveFrom(uint8_t* buffer, size_t capacity, std::string& sourceAddress,
                     uint16_t& sourcePort) override {
        // Asked before the read, because readDatagram removes the datagram and discards what does
        // not fit. With 700 bytes waiting and a capacity of 512, got is 512 and size 700;
        // returning 700 lets the caller notice the cut.
        qint64 size = socket_.pendingDatagramSize();
        QHostAddress from;
        quint16 fromPort = 0;
        qint64 got = socket_.readDatagram(reinterpret_cast<char*>(buffer),
                                          static_cast<qint64>(capacity), &from, &fromPort);
        if (got < 0) return -1;
        sourceAddress = from.toString().toStdString();
        sourcePort = fromPort;
        return static_cast<long>(size > got ? size : got);
    }

private:
    QUdpSocket socket_;
    std::function<void()> ready_;
};

} // namespace

std::unique_ptr<UdpSocket> QtSocketFactory::CreateUdpSocket() { return std::make_unique<QtUdpSocket>(); }

} // namespace gin::qt
