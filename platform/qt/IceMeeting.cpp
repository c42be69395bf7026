#include "platform/qt/IceMeeting.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/IceAgent.h"

namespace gin::qt {

namespace {

constexpr size_t kMaxHeld = 16;    // datagrams for the peer held until the path is there
constexpr size_t kMaxInbox = 256;  // the peer's datagrams not yet read
// A signalling request refused for a passing reason is asked again after a
// pause that doubles up to kLastRetryMs and stays there, for as long as the
// wait it serves lasts: a side that retries is never more than that late to
// an answer the other side waits for.
constexpr uint32_t kFirstRetryMs = 250;
constexpr uint32_t kLastRetryMs = 1000;

bool Transient(int status) {
    return status == 0 || status == 429 || status >= 500;
}

// A STUN Binding request (RFC 5389), sent beside libnice's own so that a
// silent STUN server can be named: libnice drops a reflexive candidate equal
// to a host one, so a missing candidate alone does not show it.
class StunProbe {
  public:
    StunProbe(const HostPort& server, QObject* context) {
        QHostAddress address(QString::fromStdString(server.host));
        if (address.isNull()) return;
        address_ = address;
        port_ = server.port;
        socket_.bind(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                         : QHostAddress::AnyIPv4,
                     0);
        for (int i = 0; i < 12; ++i) transaction_[i] = char(QRandomGenerator::global()->generate() & 0xff);
        QObject::connect(&socket_, &QUdpSocket::readyRead, context, [this] { Read(); });
        for (int delay : {0, 500, 1500}) QTimer::singleShot(delay, context, [this] { Send(); });
    }
    bool Answered() const { return answered_; }

  private:
    void Send() {
        if (answered_ || address_.isNull()) return;
        char request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, char(0xa4), 0x42};
        std::memcpy(request + 8, transaction_, 12);
        socket_.writeDatagram(request, sizeof request, address_, port_);
    }
    void Read() {
        while (socket_.hasPendingDatagrams()) {
            char answer[64] = {};
            QHostAddress from;
            quint16 fromPort = 0;
            qint64 size = socket_.readDatagram(answer, sizeof answer, &from, &fromPort);
            // A Binding success or error response to our own transaction.
            if (size >= 20 && fromPort == port_ && answer[0] == 0x01 &&
                (answer[1] == 0x01 || answer[1] == 0x11) && std::memcmp(answer + 8, transaction_, 12) == 0)
                answered_ = true;
        }
    }

    QUdpSocket socket_;
    QHostAddress address_;
    quint16 port_ = 0;
    char transaction_[12] = {};
    bool answered_ = false;
};

// A STUN or TURN server's address as libnice takes it: a literal. A name is
// looked up now (the lobby names its servers by address as a rule).
std::optional<HostPort> Literal(const std::optional<HostPort>& server) {
    if (!server) return std::nullopt;
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(server->host))) return server;
    const QHostInfo info = QHostInfo::fromName(QString::fromStdString(server->host));
    if (info.addresses().isEmpty()) return std::nullopt;
    return HostPort{info.addresses().first().toString().toStdString(), server->port};
}

// GIN_ICE_TRACE=1: each step of a meeting on standard error, with the
// wall-clock time in milliseconds (to see where a meeting's time goes).
void Trace(bool server, const std::string& what) {
    static const bool on = [] {
        const char* trace = std::getenv("GIN_ICE_TRACE");
        return trace && std::strcmp(trace, "1") == 0;
    }();
    if (!on) return;
    std::fprintf(stderr, "ice %lld %s %s\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                 server ? "server" : "client", what.c_str());
    std::fflush(stderr);
}

// The path of a signalling request without its query (which holds the token).
std::string PathOnly(const std::string& path) {
    return path.substr(0, path.find('?'));
}

std::string QueryValue(const std::string& url, const std::string& key) {
    size_t query = url.find('?');
    if (query == std::string::npos) return {};
    std::string rest = url.substr(query + 1);
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find('&', at);
        std::string part = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.compare(0, key.size() + 1, key + "=") == 0) return part.substr(key.size() + 1);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

}  // namespace

// --- The socket NetLink holds ------------------------------------------------------

class IceSocket : public UdpSocket {
  public:
    IceSocket(std::unique_ptr<UdpSocket> plain, IceMeeting& meeting)
        : plain_(std::move(plain)), meeting_(meeting) {}
    ~IceSocket() override { meeting_.SocketGone(this); }

    bool Bind(uint16_t port) override { return plain_->Bind(port); }
    uint16_t LocalPort() const override { return plain_->LocalPort(); }
    void SetReadyHandler(std::function<void()> handler) override {
        ready_ = std::move(handler);
        plain_->SetReadyHandler([this] {
            if (ready_) {
                auto handler = ready_;
                handler();
            }
        });
        Post();
    }
    bool HasPending() const override { return !inbox_.empty() || plain_->HasPending(); }
    long SendTo(const uint8_t* data, size_t size, const std::string& host, uint16_t port) override {
        long sent = -1;
        if (meeting_.SendToPeer(this, data, size, host, port, sent)) return sent;
        return plain_->SendTo(data, size, host, port);
    }
    long ReceiveFrom(uint8_t* buffer, size_t capacity, std::string& sourceAddress,
                     uint16_t& sourcePort) override {
        if (inbox_.empty()) return plain_->ReceiveFrom(buffer, capacity, sourceAddress, sourcePort);
        Datagram d = std::move(inbox_.front());
        inbox_.pop_front();
        std::memcpy(buffer, d.bytes.data(), std::min(capacity, d.bytes.size()));
        sourceAddress = d.from;
        sourcePort = d.port;
        return long(d.bytes.size());
    }

    void SetPeer(const std::string& host, uint16_t port) override { plain_->SetPeer(host, port); }
    // While a meeting carries the session the peer may come by the agent's
    // path: the plain socket only prefers it.
    bool ConnectTo(const std::string& host, uint16_t port) override {
        if (meeting_.SessionActive()) {
            plain_->SetPeer(host, port);
            return false;
        }
        return plain_->ConnectTo(host, port);
    }

    // A datagram of the peer, from the agent.
    void Deliver(const uint8_t* data, size_t size, const std::string& from, uint16_t port) {
        if (inbox_.size() >= kMaxInbox) return;
        inbox_.push_back(Datagram{
            std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512)), from, port});
        Post();
    }

  private:
    struct Datagram {
        std::string bytes;
        std::string from;
        uint16_t port;
    };
    void Post() {
        if (inbox_.empty() || posted_ || !ready_) return;
        posted_ = true;
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                posted_ = false;
                size_t before = inbox_.size();
                if (ready_ && !inbox_.empty()) {
                    auto handler = ready_;
                    handler();
                }
                if (inbox_.size() < before) Post();
            },
            Qt::QueuedConnection);
    }

    std::unique_ptr<UdpSocket> plain_;
    IceMeeting& meeting_;
    std::function<void()> ready_;
    std::deque<Datagram> inbox_;
    bool posted_ = false;
    QObject context_;
};

// --- The session --------------------------------------------------------------

struct IceMeeting::Session {
    bool server = false;
    bool rejoin = false;          // a meeting to come back (rejoin.asp)
    bool dead = false;            // tests: its path carries nothing any more
    IceSocket* socket = nullptr;  // the NetLink socket it carries; null once that is gone
    std::string base;             // the lobby's address, in front of every request
    std::string token;            // this seat's
    std::string plainLine;
    // The peer as NetLink names it: the client's from the pairing answer,
    // the server's from the path the checks found.
    std::string peerAddress;
    uint16_t peerPort = 0;
    IceServers servers;
    std::unique_ptr<IceAgent> agent;
    std::unique_ptr<StunProbe> stunProbe;
    std::unique_ptr<StunProbe> turnProbe;
    std::shared_ptr<QTimer> earlyOffer;
    bool offered = false;
    bool offerTaken = false;  // the lobby took the offer
    bool polling = false;     // a poll of peer is out
    bool remoteSet = false;
    bool connected = false;
    bool ended = false;
    std::string desc;               // this side's, as offered
    std::deque<std::string> held;   // for the peer, until the path is there
    std::deque<std::string> early;  // from the peer, until the path is reported
    // Signalling errors that pass (no answer, 429, 5xx): the pause before
    // the next try, when the errors in a row began (0: none), and the last
    // one, which a deadline that strikes meanwhile reports.
    uint32_t backoffMs = kFirstRetryMs;
    uint64_t firstErrorMs = 0;
    int errorStatus = 0;
    std::string error;
    uint32_t checksMs = 0;  // how long the checks may take, once they run
    uint64_t gatherStartedMs = 0;
    bool failWhenGathered = false;  // nothing to check: the cause is told once gathering is done
    std::vector<QNetworkReply*> replies;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    ~Session() {
        for (QNetworkReply* reply : replies) {
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }
};

MeetingOptions MeetingOptions::FromEnvironment() {
    MeetingOptions options;
    const char* ice = std::getenv("GIN_ICE");
    if (ice && std::strcmp(ice, "0") == 0) options.enabled = false;
    const char* relay = std::getenv("GIN_ICE_FORCE_RELAY");
    if (relay && std::strcmp(relay, "1") == 0) options.forceRelay = true;
    // Shorter deadlines, for the tests and the test bed.
    auto ms = [](const char* name, uint32_t& value) {
        const char* text = std::getenv(name);
        if (!text || *text < '0' || *text > '9') return;
        char* end = nullptr;
        unsigned long v = std::strtoul(text, &end, 10);
        if (*end == '\0' && v >= 100 && v <= 600000) value = uint32_t(v);
    };
    ms("GIN_ICE_CHECKS_MS", options.times.checksMs);
    ms("GIN_ICE_PEER_MS", options.times.peerMs);
    ms("GIN_ICE_GATHER_MS", options.times.gatherMs);
    if (const char* addresses = std::getenv("GIN_ICE_ADDRESSES")) {
        std::string text = addresses;
        size_t at = 0;
        while (at <= text.size()) {
            size_t comma = text.find(',', at);
            std::string one = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (!one.empty()) options.localAddresses.push_back(one);
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    return options;
}

IceMeeting::IceMeeting(HttpClient& http, SocketFactory& sockets, MeetingOptions options)
    : http_(http), sockets_(sockets), options_(std::move(options)), context_(std::make_unique<QObject>()) {}

IceMeeting::~IceMeeting() {
    session_.reset();
    previous_.reset();
    retired_.clear();
    network_.reset();
}

std::unique_ptr<UdpSocket> IceMeeting::CreateUdpSocket() {
    auto plain = sockets_.CreateUdpSocket();
    if (!plain) return nullptr;
    // A new socket is a new NetLink session: the old meeting is over. A
    // second one while the first lives is a returning client's: the first
    // keeps its path until the session moves.
    if (liveSockets_ == 0) {
        EndSession(false);
        EndPrevious(false);
        failure_ = {};
        route_.clear();
    }
    ++liveSockets_;
    auto socket = std::make_unique<IceSocket>(std::move(plain), *this);
    socket_ = socket.get();
    return socket;
}

void IceMeeting::SocketGone(IceSocket* socket) {
    // The sessions of a socket that is given up (a new attempt, Cancel, the
    // program's end, a returning client's old or spare socket) end: the
    // lobby is told, so that the other seat hears "Gone".
    if (previous_ && previous_->socket == socket) {
        previous_->socket = nullptr;
        EndPrevious(true);
    }
    if (session_ && session_->socket == socket) {
        session_->socket = nullptr;
        EndSession(true);
        session_ = std::move(previous_);  // a returning client's spare socket: the old path goes on
    }
    if (socket_ == socket) socket_ = nullptr;
    --liveSockets_;
}

void IceMeeting::EndPrevious(bool tellLobby) {
    if (!previous_) return;
    // Retired as EndSession retires the session: through it.
    std::unique_ptr<Session> current = std::move(session_);
    session_ = std::move(previous_);
    EndSession(tellLobby);
    session_ = std::move(current);
}

void IceMeeting::SetInvite(const std::string& invite) {
    invite_ = invite;
    inviteCode_.clear();
}

std::string IceMeeting::Route() const {
    return route_;
}

void IceMeeting::LosePathForTest() {
    if (session_) session_->dead = true;
}

bool IceMeeting::SessionActive() const {
    return session_ && !session_->ended;
}

std::string IceMeeting::LastError() const {
    return lastError_.empty() ? http_.LastError() : lastError_;
}

void IceMeeting::Fail(MeetingFailureReport report) {
    Trace(session_ && session_->server, "failed " + std::to_string(int(report.kind)) + " " + report.detail);
    if (session_ && session_->rejoin) {
        // Only this try to come back failed: the session before it goes on,
        // and NetLink asks the lobby again in a while. Nothing is reported.
        EndSession(true);
        session_ = std::move(previous_);
        return;
    }
    failure_ = std::move(report);
    EndSession(true);
    EndPrevious(true);
    if (failureHandler_) {
        // Reported from the event loop, never from inside a request of NetLink's.
        QMetaObject::invokeMethod(
            context_.get(),
            [this] {
                if (failureHandler_) {
                    auto handler = failureHandler_;
                    handler();
                }
            },
            Qt::QueuedConnection);
    }
}

std::optional<std::string> IceMeeting::GetFirstLine(const std::string& url) {
    lastError_.clear();
    const size_t start = url.find("/start.asp?");
    if (const size_t rejoin = url.find("/rejoin.asp?");
        start == std::string::npos && rejoin != std::string::npos)
        return RejoinRequest(url, rejoin);
    if (start == std::string::npos) {
        // end.asp ends the lobby's side of the signalling too; the path
        // stays until the socket goes, so that the quit and its copies after
        // it still travel over it.
        return http_.GetFirstLine(url);
    }
    const std::string mode = QueryValue(url, "mode");
    if (mode == "SERVER_NORESPONSE") {
        // The probe waits for a path that the checks are still looking for:
        // the pairing stands. After a failed meeting nothing more is asked.
        if (session_ && !session_->server) return session_->plainLine;
        if (failure_.kind != MeetingFailure::None) {
            lastError_ = "the meeting failed";
            return std::nullopt;
        }
    }
    EndSession(mode == "SERVER_BUSY");
    EndPrevious(mode == "SERVER_BUSY");

    if (!glibChecked_) {
        glibChecked_ = true;
        QtRunsGlibDefaultContext(&glibProblem_);
    }
    const bool canIce = options_.enabled && glibProblem_.empty();
    if (!canIce) {
        if (!invite_.empty()) {
            failure_ = {MeetingFailure::NoIce, "", 0, options_.enabled ? glibProblem_ : "GIN_ICE=0 is set",
                        0};
            lastError_ = "an invite code needs ICE";
            return std::nullopt;
        }
        return http_.GetFirstLine(url);
    }

    // The servers come with the pairing; a lobby that does not know
    // "servers" ignores it, and they are asked for apart then.
    std::string request = url + "&ice=1&servers=1";
    if (invite_ == "new") {
        request += "&invite=new";
    } else if (!invite_.empty()) {
        auto code = NormalizeInviteCode(invite_);
        if (!code) {
            failure_ = {MeetingFailure::InviteUnknown, "", 0, invite_, 0};
            lastError_ = "not an invite code";
            return std::nullopt;
        }
        request += "&invite=" + *code;  // letters, digits and one dash only
    }
    const std::string base = url.substr(0, start);
    // The session's requests go out on a connection opened while the
    // pairing is asked for (the pairing's own goes through NetLink's client).
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    const QUrl lobby(QString::fromStdString(base));
    if (lobby.isValid() && lobby.scheme() == "http")
        network_->connectToHost(lobby.host(), quint16(lobby.port(80)));
    std::optional<std::string> line = http_.GetFirstLine(request);
    if (!line) return line;
    const StartAnswer answer = ParseStartAnswer(*line);
    switch (answer.kind) {
        case StartAnswerKind::InviteUnknown:
        case StartAnswerKind::InviteLimit:
            failure_ = {answer.kind == StartAnswerKind::InviteUnknown ? MeetingFailure::InviteUnknown
                                                                      : MeetingFailure::InviteLimit,
                        "", 0, invite_, 0};
            lastError_ = answer.kind == StartAnswerKind::InviteUnknown ? "unknown invite code"
                                                                       : "too many codes tried";
            return std::nullopt;
        case StartAnswerKind::Server:
        case StartAnswerKind::Client:
            if (answer.ice) {
                if (answer.kind == StartAnswerKind::Server) inviteCode_ = answer.inviteCode;
                StartSession(answer.kind == StartAnswerKind::Server, base, answer);
                return answer.plainLine;
            }
            if (!invite_.empty()) {
                failure_ = {MeetingFailure::LobbyNoInvites, base, 0, "", 0};
                lastError_ = "the lobby does not know invite codes";
                return std::nullopt;
            }
            return line;
        case StartAnswerKind::Other:
            break;
    }
    return line;
}

bool IceMeeting::IceUsable() {
    if (!glibChecked_) {
        glibChecked_ = true;
        QtRunsGlibDefaultContext(&glibProblem_);
    }
    return options_.enabled && glibProblem_.empty();
}

std::optional<std::string> IceMeeting::HeldRejoinAnswer(bool server) const {
    // A meeting to come back that is under way answers for itself: the wait
    // it holds at the lobby stands (its seat keeps it), and a client's
    // meeting knows its server.
    if (session_ && session_->rejoin && !session_->ended && session_->server == server)
        return session_->plainLine;
    return std::nullopt;
}

std::optional<std::string> IceMeeting::RejoinRequest(const std::string& url, size_t page) {
    if (!IceUsable()) return http_.GetFirstLine(url);
    const bool server = url.find("&lock=") != std::string::npos;
    if (auto held = HeldRejoinAnswer(server)) return held;
    return TakeRejoinAnswer(url, page, http_.GetFirstLine(url + "&ice=1"));
}

void IceMeeting::GetFirstLineAsync(const std::string& url, LineDone done) {
    const size_t rejoin = url.find("/rejoin.asp?");
    if (url.find("/start.asp?") != std::string::npos || rejoin == std::string::npos) {
        done(GetFirstLine(url));
        return;
    }
    lastError_.clear();
    if (!IceUsable()) {
        http_.GetFirstLineAsync(url, std::move(done));
        return;
    }
    if (auto held = HeldRejoinAnswer(url.find("&lock=") != std::string::npos)) {
        done(std::move(held));
        return;
    }
    std::weak_ptr<char> alive = alive_;
    http_.GetFirstLineAsync(
        url + "&ice=1", [this, alive, url, rejoin, done = std::move(done)](std::optional<std::string> line) {
            if (alive.expired()) return;
            done(TakeRejoinAnswer(url, rejoin, std::move(line)));
        });
}

std::optional<std::string> IceMeeting::TakeRejoinAnswer(const std::string& url, size_t page,
                                                        std::optional<std::string> line) {
    if (!line) return line;
    const bool server = url.find("&lock=") != std::string::npos;
    const StartAnswer answer = ParseStartAnswer(*line);
    if (!answer.ice || (answer.kind != StartAnswerKind::Server && answer.kind != StartAnswerKind::Client) ||
        (answer.kind == StartAnswerKind::Server) != server)
        return line;  // as the lobby answered, for NetLink to read
    // The session before it keeps its path meanwhile (an older try that is
    // still the session is simply replaced).
    if (session_ && session_->rejoin) EndSession(true);
    if (session_) {
        EndPrevious(true);
        previous_ = std::move(session_);
    }
    StartSession(server, url.substr(0, page), answer);
    session_->rejoin = true;
    return answer.plainLine;
}

void IceMeeting::StartSession(bool server, const std::string& base, const StartAnswer& answer) {
    auto s = std::make_unique<Session>();
    s->server = server;
    s->socket = socket_;
    s->base = base;
    s->token = answer.token;
    s->plainLine = answer.plainLine;
    if (!server) {
        s->peerAddress = answer.serverAddress;
        s->peerPort = answer.serverPort;
    }
    session_ = std::move(s);
    Trace(server, std::string("paired") + (answer.servers ? " with servers" : ""));
    Session* raw = session_.get();
    if (answer.servers)
        OnConfig(*answer.servers);
    else
        FetchConfig();
    if (server || session_.get() != raw) return;  // a server polls once it has offered
    // The client waits this long for the server's description.
    QTimer::singleShot(std::chrono::milliseconds(options_.times.peerMs), raw->context.get(), [this, raw] {
        if (session_.get() != raw || raw->ended || raw->remoteSet) return;
        // Still trying a request the lobby refused: that is what kept the
        // description away.
        if (raw->firstErrorMs != 0) return FailOnLobbyError();
        Fail({MeetingFailure::PeerSilent, "", 0, "", options_.times.peerMs / 1000});
    });
}

void IceMeeting::EndSession(bool tellLobby) {
    if (!session_) return;
    std::unique_ptr<Session> old = std::move(session_);
    old->ended = true;
    if (tellLobby && !old->token.empty() && network_) TellEnd(old->base + "/ice/end?token=" + old->token, 3);
    // Destroyed from the event loop: this may run inside one of its own
    // callbacks (a reply's, the agent's).
    retired_.push_back(std::move(old));
    if (retired_.size() == 1)
        QMetaObject::invokeMethod(
            context_.get(),
            [this] {
                // Taken out first: a session's end may end nothing more, but
                // the list must not change while it is cleared.
                auto done = std::move(retired_);
                retired_.clear();
            },
            Qt::QueuedConnection);
}

void IceMeeting::TellEnd(const std::string& url, int tries) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setTransferTimeout(int(options_.times.requestMs));
    QNetworkReply* reply = network_->get(request);
    // Asked again when refused for a passing reason: the other side hears
    // that this one left, and need not wait out its deadline.
    QObject::connect(reply, &QNetworkReply::finished, context_.get(), [this, reply, url, tries] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!Transient(status) || tries <= 1) return;
        QTimer::singleShot(std::chrono::milliseconds(kFirstRetryMs), context_.get(),
                           [this, url, tries] { TellEnd(url, tries - 1); });
    });
}

void IceMeeting::Request(const std::string& path, uint32_t timeoutMs,
                         std::function<void(int, std::optional<std::string>, std::string)> done) {
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    Session* s = session_.get();
    QNetworkRequest request(QUrl(QString::fromStdString(s->base + path)));
    request.setTransferTimeout(int(timeoutMs));
    QNetworkReply* reply = network_->get(request);
    s->replies.push_back(reply);
    Trace(s->server, "ask " + PathOnly(path));
    QObject::connect(reply, &QNetworkReply::finished, s->context.get(), [this, s, reply, done, path] {
        s->replies.erase(std::remove(s->replies.begin(), s->replies.end(), reply), s->replies.end());
        reply->deleteLater();
        if (session_.get() != s || s->ended) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Trace(s->server, "answer " + PathOnly(path) + " " + std::to_string(status));
        std::optional<std::string> line;
        std::string error;
        if (status != 0) {
            QByteArray body = reply->read(2 * kMaxDescriptionBytes + 512);
            int end = body.indexOf('\n');
            if (end >= 0) body.truncate(end);
            if (body.endsWith('\r')) body.chop(1);
            line = body.toStdString();
        } else {
            error = reply->errorString().toStdString();
        }
        done(status, std::move(line), std::move(error));
    });
}

void IceMeeting::Answered() {
    Session* s = session_.get();
    s->backoffMs = kFirstRetryMs;
    s->firstErrorMs = 0;
    s->errorStatus = 0;
    s->error.clear();
}

void IceMeeting::Again(int status, const std::string& error, void (IceMeeting::*step)()) {
    Session* s = session_.get();
    const uint64_t now = uint64_t(QDateTime::currentMSecsSinceEpoch());
    if (s->firstErrorMs == 0) s->firstErrorMs = now;
    s->errorStatus = status;
    s->error = error;
    // The client's own deadline (the other side's description) ends its
    // tries; a waiting server, which has none, gives up after a long run.
    if (s->server && now - s->firstErrorMs > options_.times.waitErrorMs) return FailOnLobbyError();
    const uint32_t wait = s->backoffMs;
    s->backoffMs = std::min(s->backoffMs * 2, kLastRetryMs);
    QTimer::singleShot(std::chrono::milliseconds(wait), s->context.get(), [this, s, step] {
        if (session_.get() == s && !s->ended) (this->*step)();
    });
}

void IceMeeting::FailOnLobbyError() {
    Session* s = session_.get();
    if (s->errorStatus == 0)
        Fail({MeetingFailure::LobbyUnreachable, s->base, 0, s->error, 0});
    else
        Fail({MeetingFailure::LobbyRefused, s->base, 0, s->error, 0});
}

void IceMeeting::FetchConfig() {
    Session* s = session_.get();
    Request("/ice/config?token=" + s->token, options_.times.requestMs,
            [this, s](int status, std::optional<std::string> line, std::string error) {
                if (status == 200 && line) {
                    Answered();
                    OnConfig(ParseIceConfig(*line).value_or(IceServers{}));
                    return;
                }
                if (Transient(status)) return Again(status, line ? *line : error, &IceMeeting::FetchConfig);
                s->errorStatus = status;
                s->error = line ? *line : error;
                FailOnLobbyError();
            });
}

void IceMeeting::OnConfig(const IceServers& servers) {
    Session* s = session_.get();
    s->servers = servers;
    IceAgentOptions options;
    options.controlling = !s->server;
    options.stun = Literal(servers.stun);
    options.turn = Literal(servers.turn);
    options.turnUser = servers.user;
    options.turnPass = servers.pass;
    options.localAddresses = options_.localAddresses;
    options.forceRelay = options_.forceRelay;
    if (servers.stun && !options.stun) {
        Fail({MeetingFailure::StunNoAnswer, servers.stun->host, servers.stun->port, "name not found", 0});
        return;
    }
    IceAgent::Handlers handlers;
    handlers.gathered = [this, s] {
        if (session_.get() == s) Trace(s->server, "gathered");
        if (session_.get() != s || s->ended) return;
        if (!s->offered) Offer();
        if (s->failWhenGathered) OnChecksFailed();
    };
    handlers.connected = [this, s] {
        if (session_.get() == s && !s->ended) OnConnected();
    };
    handlers.candidate = [this, s] {
        if (session_.get() == s) MaybeOffer();
    };
    // libnice reports the component failed whenever its list of pairs has
    // run out, but a later check of the peer's (a triggered check, a
    // peer-reflexive pair, a relayed pair checked last) still connects it:
    // only the deadline ends the checks.
    handlers.failed = [] {};
    handlers.datagram = [this, s](const uint8_t* data, size_t size) {
        if (!Live(s) || s->dead) return;
        if (!s->connected) {
            // Ahead of libnice's report of the path (it comes through the
            // event loop): kept for it, since NetLink's probe and join go
            // out once only.
            if (s->early.size() < kMaxHeld) s->early.emplace_back(reinterpret_cast<const char*>(data), size);
            return;
        }
        if (s->socket) s->socket->Deliver(data, size, s->peerAddress, s->peerPort);
    };
    std::string why;
    s->agent = IceAgent::Create(options, handlers, &why);
    if (!s->agent || !s->agent->Gather()) {
        Fail({MeetingFailure::NoIce, "", 0, why.empty() ? "libnice could not gather" : why, 0});
        return;
    }
    Trace(s->server, "gathering");
    if (options.stun) s->stunProbe = std::make_unique<StunProbe>(*options.stun, s->context.get());
    if (options.turn) s->turnProbe = std::make_unique<StunProbe>(*options.turn, s->context.get());
    QTimer::singleShot(std::chrono::milliseconds(options_.times.gatherMs), s->context.get(), [this, s] {
        if (session_.get() != s || s->ended) return;
        if (!s->offered) Offer();  // what there is by now
        if (s->failWhenGathered) OnChecksFailed();
    });
    // libnice calls gathering done only when every server has answered or
    // timed out, also for addresses that cannot reach them; the offer goes
    // as soon as what the servers can give is there: a relay when TURN is
    // named, a reflexive candidate (or STUN's answer to the probe, which a
    // public address gets without one) when STUN is.
    // Looked at on each new candidate and every 50 ms (for the probe's answer).
    s->gatherStartedMs = uint64_t(QDateTime::currentMSecsSinceEpoch());
    auto early = std::make_shared<QTimer>();
    early->setInterval(50);
    QObject::connect(early.get(), &QTimer::timeout, s->context.get(), [this, s, early] {
        if (session_.get() != s || s->ended || s->offered || !s->agent)
            early->stop();
        else
            MaybeOffer();
    });
    early->start();
    s->earlyOffer = early;
    MaybeOffer();
    if (session_.get() != s) return;
    // The client asks for the server's description at once, beside its own
    // gathering: the checks start as soon as it is there.
    if (!s->server) Poll();
}

void IceMeeting::MaybeOffer() {
    Session* s = session_.get();
    if (!s || s->ended || s->offered || !s->agent) return;
    const uint64_t waited = uint64_t(QDateTime::currentMSecsSinceEpoch()) - s->gatherStartedMs;
    // Each side offers its own relay: a waiting server's may be stale (its
    // router forgot the mapping towards the TURN server while it waited).
    const bool relay = !s->servers.turn || s->servers.user.empty() || s->agent->HasLocalCandidate("relay");
    const bool reflexive = !s->servers.stun || s->agent->HasLocalCandidate("srflx") ||
                           (s->stunProbe && s->stunProbe->Answered() && waited >= 300);
    if (relay && reflexive) Offer();
}

void IceMeeting::Offer() {
    Session* s = session_.get();
    if (s->offered) return;
    s->offered = true;
    const IceDescription local = s->agent->LocalDescription();
    Trace(s->server, "offer " + std::to_string(local.candidates.size()) + " candidates" +
                         (s->agent->HasLocalCandidate("srflx") ? " srflx" : "") +
                         (s->agent->HasLocalCandidate("relay") ? " relay" : ""));
    s->desc = Base64UrlEncode(FormatDescription(local));
    SendOffer();
}

void IceMeeting::SendOffer() {
    Session* s = session_.get();
    Request("/ice/offer?token=" + s->token + "&desc=" + s->desc, options_.times.requestMs,
            [this, s](int status, std::optional<std::string> line, std::string error) {
                if (status == 200 || status == 409) {  // 409: an earlier try of ours got through
                    Answered();
                    s->offerTaken = true;
                    Poll();
                    return;
                }
                if (Transient(status)) return Again(status, line ? *line : error, &IceMeeting::SendOffer);
                Fail({MeetingFailure::LobbyRefused, s->base, 0, line.value_or(error), 0});
            });
}

void IceMeeting::Poll() {
    Session* s = session_.get();
    // One poll at a time: the client's starts beside its offer.
    if (s->polling || s->remoteSet) return;
    s->polling = true;
    Request("/ice/peer?token=" + s->token, options_.times.pollMs,
            [this, s](int status, std::optional<std::string> line, std::string error) {
                s->polling = false;
                PeerAnswer answer = line ? ParsePeerAnswer(*line) : PeerAnswer{};
                if (answer.kind == PeerAnswerKind::Peer) {
                    Answered();
                    OnPeer(answer.desc);
                    return;
                }
                if (answer.kind == PeerAnswerKind::Wait && status == 200) {
                    Answered();
                    Poll();
                    return;
                }
                if (answer.kind == PeerAnswerKind::Gone || status == 410) {
                    if (s->server && !s->remoteSet)
                        Fail({MeetingFailure::LobbyRefused, s->base, 0,
                              "the wait ended: it expired, or the other player left", 0});
                    else
                        Fail({MeetingFailure::PeerLeft, "", 0, "", 0});
                    return;
                }
                if (Transient(status)) return Again(status, line ? *line : error, &IceMeeting::Poll);
                Fail({MeetingFailure::LobbyRefused, s->base, 0, line.value_or(error), 0});
            });
}

void IceMeeting::OnPeer(const std::string& desc) {
    Session* s = session_.get();
    std::string why;
    auto remote = DecodeDescription(desc, &why);
    if (!remote) {
        Fail({MeetingFailure::LobbyRefused, s->base, 0,
              "the other player's description is unreadable (" + why + ")", 0});
        return;
    }
    s->remoteSet = true;
    Trace(s->server, "peer " + std::to_string(remote->candidates.size()) + " candidates");
    // No candidate to check (the other side gathered none that it could
    // use): the checks have failed at once; the cause is looked for as then.
    if (!s->agent->SetRemote(*remote)) {
        // The cause is looked for among this side's own servers: once its
        // gathering has told what they gave.
        if (!s->agent->GatheringDone()) {
            s->failWhenGathered = true;
            return;
        }
        OnChecksFailed();
        return;
    }
    StartChecksDeadline();
}

void IceMeeting::StartChecksDeadline() {
    Session* s = session_.get();
    // The client checks once it has both descriptions. The server hears of
    // the client once the client has offered, but the client may still be
    // asking for the server's description then (through refusals, up to
    // its own deadline): the server's checks wait for that too.
    s->checksMs = options_.times.checksMs + (s->server ? options_.times.peerMs : 0);
    QTimer::singleShot(std::chrono::milliseconds(s->checksMs), s->context.get(), [this, s] {
        if (session_.get() == s && !s->ended && !s->connected) OnChecksFailed();
    });
}

void IceMeeting::OnConnected() {
    Session* s = session_.get();
    s->connected = true;
    route_ = s->agent->Path().Route();
    Trace(s->server, "connected " + route_);
    if (s->server) {
        s->peerAddress = s->agent->Path().remoteAddress;
        s->peerPort = s->agent->Path().remotePort;
    }
    for (const std::string& d : s->held) s->agent->Send(reinterpret_cast<const uint8_t*>(d.data()), d.size());
    s->held.clear();
    if (s->socket)
        for (const std::string& d : s->early)
            s->socket->Deliver(reinterpret_cast<const uint8_t*>(d.data()), d.size(), s->peerAddress,
                               s->peerPort);
    s->early.clear();
    // Back on a new path: the old one is given up.
    if (s->rejoin) EndPrevious(true);
}

void IceMeeting::OnChecksFailed() {
    Session* s = session_.get();
    // The other side never got this one's description: the lobby refused it.
    if (s->offered && !s->offerTaken && s->firstErrorMs != 0) return FailOnLobbyError();
    // The most particular cause first.
    const bool relayWanted = s->servers.turn && !s->servers.user.empty();
    if (relayWanted && !s->agent->HasLocalCandidate("relay")) {
        // A TURN server answers a plain Binding request too: one that does
        // refused the credential, one that does not is not there.
        const bool answered = s->turnProbe && s->turnProbe->Answered();
        Fail({MeetingFailure::TurnRefused, s->servers.turn->host, s->servers.turn->port,
              answered ? "" : "no answer", 0});
        return;
    }
    if (s->servers.stun && s->stunProbe && !s->stunProbe->Answered()) {
        Fail({MeetingFailure::StunNoAnswer, s->servers.stun->host, s->servers.stun->port, "", 0});
        return;
    }
    Fail({MeetingFailure::NoPath, "", 0, "", (s->checksMs ? s->checksMs : options_.times.checksMs) / 1000});
}

bool IceMeeting::SendToPeer(const IceSocket* socket, const uint8_t* data, size_t size,
                            const std::string& host, uint16_t port, long& sent) {
    Session* s = nullptr;
    for (Session* each : {session_.get(), previous_.get()})
        if (!s && each && !each->ended && each->socket == socket && each->peerPort != 0 &&
            port == each->peerPort && host == each->peerAddress)
            s = each;
    if (!s) return false;
    if (s->dead) {
        sent = long(size);
        return true;
    }
    if (s->connected) {
        sent = s->agent->Send(data, size);
        return true;
    }
    // Before the path: held for it (NetLink's probe goes out at once).
    if (s->held.size() < kMaxHeld) s->held.emplace_back(reinterpret_cast<const char*>(data), size);
    sent = long(size);
    return true;
}

}  // namespace gin::qt
