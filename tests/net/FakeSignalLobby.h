#pragma once
// A small lobby of the signalling design (docs/SIGNALLING.md) inside the
// test process, on a free loopback port: pairing with "ice=1" and invite
// codes, and the /ice/ endpoints with a long poll. It serves from the test's
// event loop, so the test must keep the loop turning (PumpWait) while the
// programs it serves wait for answers. Faults can be switched on: a share of
// answers 503, STUN and TURN servers named in the config, no answers at all.

#include <QByteArray>
#include <QCryptographicHash>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gin::test {

class FakeSignalLobby {
  public:
    FakeSignalLobby() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) Accept(socket);
        });
    }
    ~FakeSignalLobby() {
        for (auto& poll : polls_)
            if (poll.socket) poll.socket->abort();
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    uint16_t Port() const { return server_.serverPort(); }

    // --- faults and options ---
    std::string configLine = "Ice";  // the /ice/config answer
    int holdMs = 25000;              // the long poll's deadline
    int every503 = 0;                // answer 503 to every Nth signalling request (0: never)
    // Answers 503 to a signalling request of this page ("config", "offer",
    // "peer", "end") from this seat (0 server, 1 client) when it says so.
    std::function<bool(const std::string& page, int seat)> refuse;
    std::map<std::string, int> refused;  // "page seat" -> how many were refused so
    bool knowsIce = true;                // false: answers as a lobby without the ability
    bool knowsRejoin = true;             // false: rejoin.asp is a page it does not have
    bool silentRejoin = false;           // true: rejoin.asp is taken and never answered
    std::vector<std::string> requests;

    // --- what the tests look at ---
    int Offers() const { return offers_; }
    std::string LastCode() const { return lastCode_; }

  private:
    struct Seat {
        std::string desc;
        bool gone = false;
        int session = -1;
        int seat = 0;  // 0 server, 1 client
    };
    struct Waiting {
        std::string token;
        std::string port;
        std::string code;  // empty: offered to anyone without a code
    };
    struct Poll {
        QPointer<QTcpSocket> socket;
        std::string token;
    };

    void Accept(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            QByteArray line = buffer->left(buffer->indexOf("\r\n"));
            QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2) {
                socket->abort();
                return;
            }
            Handle(socket, parts[1].toStdString());
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static void Answer(QTcpSocket* socket, int status, const std::string& body) {
        if (!socket) return;
        QByteArray text = QByteArray::fromStdString(body + "\n");
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/plain\r\n" +
                          "Content-Length: " + QByteArray::number(text.size()) +
                          "\r\nConnection: close\r\n\r\n";
        socket->write(head + text);
        socket->disconnectFromHost();
    }

    std::string NewToken() {
        char text[33];
        std::snprintf(text, sizeof text, "%032x", ++tokens_);
        return text;
    }

    Seat* Find(const std::string& token) {
        auto it = seats_.find(token);
        return it == seats_.end() ? nullptr : &it->second;
    }
    Seat* Other(const Seat& seat) {
        for (auto& [token, s] : seats_)
            if (s.session == seat.session && s.seat != seat.seat) return &s;
        return nullptr;
    }

    void Handle(QTcpSocket* socket, const std::string& target) {
        requests.push_back(target);
        QUrl url(QString::fromStdString("http://x" + target));
        QUrlQuery query(url);
        const std::string path = url.path().toStdString();
        auto value = [&](const char* key) {
            return query.queryItemValue(key, QUrl::FullyDecoded).toStdString();
        };
        if (path == "/start.asp")
            return Start(socket, value("mode"), value("port"), value("ID"),
                         query.hasQueryItem("ice") && knowsIce, value("invite"));
        if (path == "/end.asp") return Answer(socket, 200, "OK");
        if (path == "/rejoin.asp" && silentRejoin) return;  // held open until the lobby goes
        if (path == "/rejoin.asp" && knowsRejoin)
            return Rejoin(socket, value("port"), value("lock"), value("key"),
                          query.hasQueryItem("ice") && knowsIce);
        if (path.rfind("/ice/", 0) != 0) return Answer(socket, 404, "Not found");
        if (every503 && ++signalCount_ % every503 == 0) return Answer(socket, 503, "Busy");
        Seat* seat = Find(value("token"));
        if (!seat) return Answer(socket, 403, "Forbidden");
        if (refuse && refuse(path.substr(5), seat->seat)) {
            ++refused[path.substr(5) + " " + std::to_string(seat->seat)];
            return Answer(socket, 503, "Busy");
        }
        if (path == "/ice/config") return Answer(socket, 200, configLine);
        if (path == "/ice/offer") {
            if (!seat->desc.empty()) return Answer(socket, 409, "Conflict");
            seat->desc = value("desc");
            ++offers_;
            Answer(socket, 200, "OK");
            WakePolls();
            return;
        }
        if (path == "/ice/end") {
            seat->gone = true;
            Answer(socket, 200, "OK");
            WakePolls();
            return;
        }
        if (path == "/ice/peer") {
            polls_.push_back(Poll{socket, value("token")});
            QPointer<QTcpSocket> held(socket);
            QTimer::singleShot(holdMs, socket, [this, held] {
                for (auto it = polls_.begin(); it != polls_.end(); ++it) {
                    if (it->socket == held) {
                        polls_.erase(it);
                        Answer(held, 200, "Wait");
                        return;
                    }
                }
            });
            WakePolls();
            return;
        }
        Answer(socket, 404, "Not found");
    }

    // A server that waits for its one client under a lock, and the client
    // that finds it with the key whose SHA-256 is the lock (no claims, no
    // budgets: the lobby's own tests have those). The server's address is
    // given as one nobody serves, as behind a router that filters: only a
    // path of the agents reaches it.
    void Rejoin(QTcpSocket* socket, const std::string& port, const std::string& lock, const std::string& key,
                bool ice) {
        if (!lock.empty()) {
            const std::string code = "r" + lock;
            for (auto it = waiting_.begin(); it != waiting_.end();)
                it = it->code == code ? waiting_.erase(it) : std::next(it);
            (void)port;
            if (!ice) {
                waiting_.push_back(Waiting{"", "9", code});
                return Answer(socket, 200, "Server");
            }
            const std::string token = NewToken();
            seats_[token] = Seat{};
            waiting_.push_back(Waiting{token, "9", code});
            return Answer(socket, 200, "Server/ice/" + token);
        }
        const std::string code =
            "r" + QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256)
                      .toHex()
                      .toStdString();
        for (const Waiting& w : waiting_)
            if (w.code == code) return Start(socket, "WANT_CONNECT", port, "", ice, code);
        Answer(socket, 404, "Rejoin unknown");
    }

    void WakePolls() {
        for (auto it = polls_.begin(); it != polls_.end();) {
            Seat* seat = Find(it->token);
            Seat* other = seat && seat->session >= 0 ? Other(*seat) : nullptr;
            if (seat && other && other->gone) {
                Answer(it->socket, 410, "Gone");
                it = polls_.erase(it);
            } else if (seat && other && !other->desc.empty()) {
                Answer(it->socket, 200, "Peer desc=" + other->desc);
                it = polls_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Start(QTcpSocket* socket, const std::string&, const std::string& port, const std::string& id,
               bool ice, const std::string& invite) {
        const bool wantsCode = !invite.empty() && invite != "new";
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->code != (wantsCode ? invite : std::string())) continue;
            const int session = sessions_++;
            seats_[it->token].session = session;
            const std::string token = NewToken();
            seats_[token] = Seat{{}, false, session, 1};
            // With the ability the address is only the fallback of a direct
            // probe; it names a port nobody serves, so that whatever reaches
            // the server came over the agents' path.
            std::string line =
                "Client/127.0.0.1/" + (ice ? std::string("9") : it->port) + "/" + (id.empty() ? "7" : id);
            if (ice) line += "/ice/" + token;
            waiting_.erase(it);
            WakePolls();
            return Answer(socket, 200, line);
        }
        if (wantsCode) return Answer(socket, 404, "Invite unknown");
        if (!ice) {
            waiting_.push_back(Waiting{"", port, ""});
            return Answer(socket, 200, "Server");
        }
        const std::string token = NewToken();
        seats_[token] = Seat{};
        std::string code;
        if (invite == "new") {
            code = "K7X-" + std::to_string(100 + tokens_).substr(0, 3);
            lastCode_ = code;
        }
        waiting_.push_back(Waiting{token, port, code});
        Answer(socket, 200, "Server/ice/" + token + (code.empty() ? "" : "/" + code));
    }

    QTcpServer server_;
    std::map<std::string, Seat> seats_;
    std::vector<Waiting> waiting_;
    std::vector<Poll> polls_;
    unsigned tokens_ = 0;
    int sessions_ = 0;
    int offers_ = 0;
    int signalCount_ = 0;
    std::string lastCode_;
};

}  // namespace gin::test

#include <QThread>

namespace gin::test {

// The fake lobby on a thread of its own, for tests whose programs run in
// the test's own thread and block in their HTTP requests.
class ThreadedLobby {
  public:
    explicit ThreadedLobby(const std::function<void(FakeSignalLobby&)>& setup = {}) {
        thread_.start();
        anchor_.moveToThread(&thread_);
        Run([&](FakeSignalLobby*& lobby) {
            lobby = new FakeSignalLobby;
            if (setup) setup(*lobby);
        });
    }
    ~ThreadedLobby() {
        Run([](FakeSignalLobby*& lobby) {
            delete lobby;
            lobby = nullptr;
        });
        thread_.quit();
        thread_.wait();
    }
    // Runs `f` on the lobby's thread and waits for it.
    void Run(const std::function<void(FakeSignalLobby*&)>& f) {
        QMetaObject::invokeMethod(
            &anchor_, [&] { f(lobby_); }, Qt::BlockingQueuedConnection);
    }
    template <typename T>
    T Get(const std::function<T(FakeSignalLobby&)>& f) {
        T value{};
        Run([&](FakeSignalLobby*& lobby) { value = f(*lobby); });
        return value;
    }
    std::string Base() {
        return Get<std::string>([](FakeSignalLobby& l) { return l.Base(); });
    }

  private:
    QThread thread_;
    QObject anchor_;
    FakeSignalLobby* lobby_ = nullptr;
};

}  // namespace gin::test
