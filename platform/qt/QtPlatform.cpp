#include "platform/qt/QtPlatform.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <QTimerEvent>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>

namespace gin::qt {

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

QtClock::QtClock() : startNs_(SteadyNs()) {}

void QtRandom::Fill(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got > 0) {
            done += size_t(got);
        } else if (got < 0 && errno != EINTR) {
            // No system source at all: the standard library's, which on
            // this system reads the same kernel pool another way.
            std::random_device device;
            for (; done < size; ++done) out[done] = static_cast<uint8_t>(device());
        }
    }
}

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

QtBackground::QtBackground() : pool_(std::make_unique<QThreadPool>()), home_(std::make_unique<QObject>()) {
    pool_->setMaxThreadCount(1);
}

QtBackground::~QtBackground() {
    // The running piece may still post its `done`: wait for it before the
    // object it posts to goes, which takes the posted calls with it.
    pool_->waitForDone();
    home_.reset();
}

void QtBackground::Run(Work work, Done done) {
    QObject* home = home_.get();
    pool_->start([home, work = std::move(work), done = std::move(done)]() mutable {
        work();
        QMetaObject::invokeMethod(home, std::move(done), Qt::QueuedConnection);
    });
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

// A datagram's source as the system gives it, without text: IPv4 (also
// when it came over IPv6 as mapped) or IPv6, and the port.
struct SourceKey {
    std::array<uint8_t, 16> bytes{};
    uint16_t port = 0;
    bool v4 = false;
    bool operator==(const SourceKey& o) const { return port == o.port && v4 == o.v4 && bytes == o.bytes; }
};

bool KeyOf(const sockaddr_storage& from, SourceKey& key) {
    key = SourceKey{};
    if (from.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&from);
        key.v4 = true;
        std::memcpy(key.bytes.data(), &a->sin_addr, 4);
        key.port = ntohs(a->sin_port);
        return true;
    }
    if (from.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&from);
        key.port = ntohs(a->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
            key.v4 = true;
            std::memcpy(key.bytes.data(), a->sin6_addr.s6_addr + 12, 4);
        } else {
            std::memcpy(key.bytes.data(), a->sin6_addr.s6_addr, 16);
        }
        return true;
    }
    return false;
}

// `host` (a literal address) as a socket address of `family`: an IPv4
// address on an IPv6 socket becomes its mapped form.
bool SocketAddressOf(const QHostAddress& host, uint16_t port, int family, sockaddr_storage& out,
                     socklen_t& length) {
    out = sockaddr_storage{};
    bool mapped = false;
    const quint32 v4 = host.toIPv4Address(&mapped);
    const bool isV4 = host.protocol() == QAbstractSocket::IPv4Protocol || mapped;
    if (family == AF_INET) {
        if (!isV4) return false;
        auto* a = reinterpret_cast<sockaddr_in*>(&out);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(v4);
        length = sizeof(sockaddr_in);
        return true;
    }
    if (family != AF_INET6) return false;
    auto* a = reinterpret_cast<sockaddr_in6*>(&out);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    if (isV4) {
        a->sin6_addr.s6_addr[10] = 0xff;
        a->sin6_addr.s6_addr[11] = 0xff;
        const uint32_t n = htonl(v4);
        std::memcpy(a->sin6_addr.s6_addr + 12, &n, 4);
    } else {
        const Q_IPV6ADDR v6 = host.toIPv6Address();
        std::memcpy(a->sin6_addr.s6_addr, v6.c, 16);
        a->sin6_scope_id =
            host.scopeId().isEmpty() ? 0 : if_nametoindex(host.scopeId().toLatin1().constData());
    }
    length = sizeof(sockaddr_in6);
    return true;
}

class QtUdpSocket : public UdpSocket {
  public:
    QtUdpSocket() : peer_(kPeerRing), strangers_(kStrangerRing) {
        // Datagrams are taken from the system as soon as it has them and
        // handed to the handler from a posted event, so that a handler
        // running a nested event loop goes on receiving.
        QObject::connect(&socket_, &QUdpSocket::readyRead, &socket_, [this] { Drain(); });
        for (size_t i = 0; i < kBatch; ++i) {
            vectors_[i] = iovec{batch_[i].data(), batch_[i].size()};
            headers_[i] = mmsghdr{};
            headers_[i].msg_hdr.msg_iov = &vectors_[i];
            headers_[i].msg_hdr.msg_iovlen = 1;
            headers_[i].msg_hdr.msg_name = &names_[i];
        }
    }
    ~QtUdpSocket() override {
        notifier_.reset();
        if (readFd_ >= 0) ::close(readFd_);
    }

    bool Bind(uint16_t port) override {
        // Both families on one socket where the system has IPv6, IPv4 alone
        // where it has not. DontShareAddress: a second server on a taken port
        // must fail, whichever family took it.
        if (socket_.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress)) {
            dualStack_ = true;
            StartReading();
            return true;
        }
        if (socket_.error() == QAbstractSocket::AddressInUseError) return false;
        socket_.abort();
        if (!socket_.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) return false;
        StartReading();
        return true;
    }
    uint16_t LocalPort() const override { return socket_.localPort(); }
    void SetReadyHandler(std::function<void()> handler) override {
        ready_ = std::move(handler);
        Post();
    }
    bool HasPending() const override { return !peer_.Empty() || !strangers_.Empty(); }

    long SendTo(const uint8_t* data, size_t size, const std::string& host, uint16_t port) override {
        QHostAddress address = ResolveDatagramAddress(host, dualStack_);
        if (address.isNull()) return -1;
        qint64 sent = socket_.writeDatagram(reinterpret_cast<const char*>(data), static_cast<qint64>(size),
                                            address, port);
        return static_cast<long>(sent);
    }

    long ReceiveFrom(uint8_t* buffer, size_t capacity, std::string& sourceAddress,
                     uint16_t& sourcePort) override {
        Ring& ring = !peer_.Empty() ? peer_ : strangers_;
        if (ring.Empty()) return -1;
        const Slot& slot = ring.Front();
        std::memcpy(buffer, slot.bytes.data(), std::min<size_t>(capacity, slot.copied));
        if (&ring == &peer_) {
            sourceAddress = peerText_;
            sourcePort = peerKey_.port;
        } else {
            // Text only for the few strangers the budget lets through.
            sourceAddress = DatagramSourceText(QHostAddress(reinterpret_cast<const sockaddr*>(&slot.from)));
            SourceKey key;
            KeyOf(slot.from, key);
            sourcePort = key.port;
        }
        const long size = slot.size;
        ring.PopFront();
        return size;
    }

    void SetPeer(const std::string& host, uint16_t port) override {
        const QHostAddress address(QString::fromStdString(host));
        if (address.isNull()) return;
        sockaddr_storage s;
        socklen_t length = 0;
        if (!SocketAddressOf(address, port,
                             address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET, s,
                             length))
            return;
        KeyOf(s, peerKey_);
        peerText_ = host;
        havePeer_ = true;
    }

    bool ConnectTo(const std::string& host, uint16_t port) override {
        SetPeer(host, port);
        if (readFd_ < 0 || !havePeer_) return false;
        sockaddr_storage own{};
        socklen_t ownLength = sizeof own;
        if (::getsockname(readFd_, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0) return false;
        sockaddr_storage to;
        socklen_t length = 0;
        if (!SocketAddressOf(QHostAddress(QString::fromStdString(host)), port, own.ss_family, to, length))
            return false;
        return ::connect(readFd_, reinterpret_cast<const sockaddr*>(&to), length) == 0;
    }

  private:
    static constexpr size_t kKeep = 512;  // more than any frame
    static constexpr size_t kBatch = 64;  // datagrams per system call
    // System calls per wake-up: the socket announces the rest again.
    static constexpr int kRoundsPerWake = 64;
    static constexpr size_t kPeerRing = 256;
    static constexpr size_t kStrangerRing = 256;
    // Datagrams of others than the peer taken on per window; the rest are
    // dropped as they are read, before anything is copied or written out.
    // Ten times what the echo limits answer in all.
    static constexpr int kStrangerWindowMs = 100;
    static constexpr int kStrangersPerWindow = 200;
    static constexpr int kReceiveBuffer = 4 << 20;  // asked for; the system may give less

    struct Slot {
        std::array<uint8_t, kKeep> bytes;
        size_t copied = 0;
        long size = 0;  // the real length
        sockaddr_storage from;
    };
    // A fixed ring of datagrams: nothing is allocated per datagram.
    class Ring {
      public:
        explicit Ring(size_t capacity) : slots_(capacity) {}
        bool Empty() const { return count_ == 0; }
        bool Full() const { return count_ == slots_.size(); }
        Slot& Back() { return slots_[(head_ + count_) % slots_.size()]; }
        void Push() { ++count_; }
        const Slot& Front() const { return slots_[head_]; }
        void PopFront() {
            head_ = (head_ + 1) % slots_.size();
            --count_;
        }

      private:
        std::vector<Slot> slots_;
        size_t head_ = 0;
        size_t count_ = 0;
    };

    void StartReading() {
        // Reads go through a descriptor of our own for the same socket, in
        // batches (recvmmsg), with a notifier of our own; Qt's socket sends.
        readFd_ = ::fcntl(int(socket_.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
        if (readFd_ < 0) return;
        int size = kReceiveBuffer;
        ::setsockopt(readFd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &socket_, [this] { Drain(); });
    }

    void Drain() {
        if (readFd_ < 0) {
            DrainQt();
            Post();
            return;
        }
        for (int round = 0; round < kRoundsPerWake; ++round) {
            for (size_t i = 0; i < kBatch; ++i) headers_[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
            const int n =
                ::recvmmsg(readFd_, headers_.data(), unsigned(kBatch), MSG_DONTWAIT | MSG_TRUNC, nullptr);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                continue;  // an error the system reported for an earlier send; it is taken now
            }
            NewWindow();
            for (int i = 0; i < n; ++i)
                Sort(batch_[size_t(i)].data(), headers_[size_t(i)].msg_len, names_[size_t(i)]);
            if (size_t(n) < kBatch) break;
        }
        Post();
    }

    // Without a descriptor of our own: Qt reads, one datagram at a time.
    void DrainQt() {
        for (size_t reads = 0; reads < kPeerRing + kStrangerRing && socket_.hasPendingDatagrams(); ++reads) {
            const qint64 size = socket_.pendingDatagramSize();
            QHostAddress from;
            quint16 fromPort = 0;
            const qint64 got = socket_.readDatagram(reinterpret_cast<char*>(batch_[0].data()), qint64(kKeep),
                                                    &from, &fromPort);
            if (got < 0) {
                if (size < 0) break;
                continue;
            }
            sockaddr_storage name;
            socklen_t length = 0;
            if (!SocketAddressOf(from, fromPort,
                                 from.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET, name,
                                 length))
                continue;
            NewWindow();
            Sort(batch_[0].data(), size_t(std::max(size, got)), name);
        }
    }

    void NewWindow() {
        const qint64 now = clock_.elapsed();
        if (now - windowStart_ >= kStrangerWindowMs) {
            windowStart_ = now;
            strangersInWindow_ = 0;
        }
    }

    // The peer's datagrams into their own ring; others within the budget
    // into theirs; the rest dropped.
    void Sort(const uint8_t* data, size_t size, const sockaddr_storage& from) {
        SourceKey key;
        const bool known = KeyOf(from, key);
        const bool fromPeer = havePeer_ && known && key == peerKey_;
        Ring& ring = fromPeer ? peer_ : strangers_;
        if (!fromPeer && strangersInWindow_ >= kStrangersPerWindow) return;
        if (ring.Full()) return;
        if (!fromPeer) ++strangersInWindow_;
        Slot& slot = ring.Back();
        slot.copied = std::min(size, kKeep);
        std::memcpy(slot.bytes.data(), data, slot.copied);
        slot.size = long(size);
        slot.from = from;
        ring.Push();
    }

    // Hands the waiting datagrams to the handler from a posted event; what
    // the handler leaves is handed over again.
    void Post() {
        if (!HasPending() || posted_ || !ready_) return;
        posted_ = true;
        QMetaObject::invokeMethod(
            &socket_,
            [this] {
                posted_ = false;
                if (ready_ && HasPending()) {
                    auto handler = ready_;
                    handler();
                }
                if (HasPending()) Post();  // it left some
            },
            Qt::QueuedConnection);
    }

    QUdpSocket socket_;
    std::function<void()> ready_;
    bool posted_ = false;
    bool dualStack_ = false;

    int readFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<std::array<uint8_t, kKeep>, kBatch> batch_{};
    std::array<iovec, kBatch> vectors_{};
    std::array<mmsghdr, kBatch> headers_{};
    std::array<sockaddr_storage, kBatch> names_{};
    Ring peer_;
    Ring strangers_;
    bool havePeer_ = false;
    SourceKey peerKey_;
    std::string peerText_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    qint64 windowStart_ = 0;
    int strangersInWindow_ = 0;
};

}  // namespace

std::unique_ptr<UdpSocket> QtSocketFactory::CreateUdpSocket() {
    return std::make_unique<QtUdpSocket>();
}

}  // namespace gin::qt
