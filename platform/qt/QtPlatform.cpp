#include "platform/qt/QtPlatform.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QTimer>
#include <QTimerEvent>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

namespace gin::qt {

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

QtClock::QtClock() : startNs_(SteadyNs()) {}

uint64_t QtClock::NowMs() const {
    return static_cast<uint64_t>((SteadyNs() - startNs_) / 1000000);
}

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
        Timers::Callback callback = it->second.callback;  // may be killed inside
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

QHostAddress ResolveDatagramAddress(const std::string& host, bool ipv6) {
    const QString text = QString::fromStdString(host);
    QHostAddress address;
    if (address.setAddress(text)) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) return address;
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        if (mapped) return QHostAddress(v4);
        return ipv6 ? address : QHostAddress();
    }
    // A name: its IPv4 address as before, else (a name with only an IPv6
    // address) its first IPv6 address.
    const QHostInfo info = QHostInfo::fromName(text);
    QHostAddress six;
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a;
        if (six.isNull() && a.protocol() == QAbstractSocket::IPv6Protocol) six = a;
    }
    return ipv6 ? six : QHostAddress();
}

std::string DatagramSourceText(const QHostAddress& from) {
    bool mapped = false;
    const quint32 v4 = from.toIPv4Address(&mapped);
    if (mapped) return QHostAddress(v4).toString().toStdString();
    return from.toString().toStdString();
}

namespace {

class QtUdpSocket : public UdpSocket {
  public:
    QtUdpSocket() {
        // Datagrams are taken from the system as soon as Qt announces them
        // and handed to the handler from a posted event. Qt does not announce
        // again while a readyRead handler runs, and the handler may run a
        // nested event loop that must go on receiving.
        QObject::connect(&socket_, &QUdpSocket::readyRead, &socket_, [this] { Drain(); });
    }

    bool Bind(uint16_t port) override {
        // Both families on one socket where the system has IPv6, IPv4 alone
        // where it has not. DontShareAddress: a second server on a taken port
        // must fail, whichever family took it.
        if (socket_.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress)) {
            dualStack_ = true;
            return true;
        }
        if (socket_.error() == QAbstractSocket::AddressInUseError) return false;
        socket_.abort();
        return socket_.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress);
    }
    uint16_t LocalPort() const override { return socket_.localPort(); }
    void SetReadyHandler(std::function<void()> handler) override {
        ready_ = std::move(handler);
        Post();
    }
    bool HasPending() const override { return !inbox_.empty(); }

    long SendTo(const uint8_t* data, size_t size, const std::string& host, uint16_t port) override {
        QHostAddress address = ResolveDatagramAddress(host, dualStack_);
        if (address.isNull()) return -1;
        qint64 sent = socket_.writeDatagram(reinterpret_cast<const char*>(data), static_cast<qint64>(size),
                                            address, port);
        return static_cast<long>(sent);
    }

    long ReceiveFrom(uint8_t* buffer, size_t capacity, std::string& sourceAddress,
                     uint16_t& sourcePort) override {
        if (inbox_.empty()) return -1;
        Datagram d = std::move(inbox_.front());
        inbox_.pop_front();
        if (d.size < 0) return -1;
        std::memcpy(buffer, d.bytes.constData(), std::min<size_t>(capacity, size_t(d.bytes.size())));
        sourceAddress = d.from;
        sourcePort = d.port;
        return static_cast<long>(d.size);
    }

  private:
    struct Datagram {
        QByteArray bytes;  // at most the first kKeep bytes
        long size;         // the real length, -1 for a failed read
        std::string from;
        uint16_t port;
    };
    static constexpr qint64 kKeep = 512;       // more than any frame
    static constexpr size_t kMaxInbox = 4096;  // beyond this, datagrams are dropped

    void Drain() {
        // Bounded, in case a read keeps failing without taking its datagram.
        for (size_t reads = 0; reads < kMaxInbox && socket_.hasPendingDatagrams(); ++reads) {
            qint64 size = socket_.pendingDatagramSize();
            Datagram d{QByteArray(int(kKeep), 0), -1, {}, 0};
            QHostAddress from;
            quint16 fromPort = 0;
            qint64 got = socket_.readDatagram(d.bytes.data(), kKeep, &from, &fromPort);
            if (got >= 0) {
                d.bytes.resize(int(std::min(got, kKeep)));
                d.size = long(std::max(size, got));
                d.from = DatagramSourceText(from);
                d.port = fromPort;
            } else if (size < 0) {
                break;  // nothing was there after all
            }
            if (inbox_.size() < kMaxInbox) inbox_.push_back(std::move(d));
        }
        Post();
    }

    // Hands the waiting datagrams to the handler from a posted event; what
    // the handler leaves is handed over again.
    void Post() {
        if (inbox_.empty() || posted_ || !ready_) return;
        posted_ = true;
        QMetaObject::invokeMethod(
            &socket_,
            [this] {
                posted_ = false;
                size_t before = inbox_.size();
                if (ready_ && !inbox_.empty()) {
                    auto handler = ready_;
                    handler();
                }
                if (inbox_.size() < before) Post();  // it reads, but left some
            },
            Qt::QueuedConnection);
    }

    QUdpSocket socket_;
    std::function<void()> ready_;
    std::deque<Datagram> inbox_;
    bool posted_ = false;
    bool dualStack_ = false;
};

}  // namespace

std::unique_ptr<UdpSocket> QtSocketFactory::CreateUdpSocket() {
    return std::make_unique<QtUdpSocket>();
}

}  // namespace gin::qt
