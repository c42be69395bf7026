#pragma once
// IceMeeting: the platform side of meeting through the lobby with ICE.
//
// It stands between NetLink and the real HTTP client and socket factory, so
// that NetLink runs unchanged over the path an ICE agent found:
// - A pairing request (start.asp) goes out with "&ice=1" (and the invite
//   code). An answer with the ability starts a signalling session; NetLink
//   gets the answer as a lobby without the ability would have given it
//   ("Server", or "Client/ADDR/PORT/ID").
// - The sockets it makes are the real ones, plus the agent's path: a
//   datagram for the peer (on the client the ADDR/PORT of the answer, on the
//   server the address the checks found it at) goes over the agent, and the
//   peer's datagrams come in as from that address. Everything else uses the
//   real socket as before.
// - The session (docs/SIGNALLING.md) runs on the event loop with requests of
//   its own (QNetworkAccessManager), each with a deadline: each side reads
//   the STUN/TURN servers, gathers, offers and polls for the other's
//   description (a waiting server from the start: the lobby offers its entry
//   only once it has offered). The checks then have MeetingTimes::checksMs.
// Direct joins, the UDP matchmaker and lobbies or peers without the ability
// see exactly what they saw before.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Signalling.h"
#include "platform/HttpClient.h"
#include "platform/Meeting.h"
#include "platform/Timers.h"
#include "platform/UdpSocket.h"

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace gin::qt {

class IceAgent;
class IceSocket;

// How long each step may take.
struct MeetingTimes {
    uint32_t requestMs = 5000;     // config and offer requests (each try)
    uint32_t pollMs = 35000;       // one long poll (the lobby answers within about 25 s)
    uint32_t gatherMs = 5000;      // STUN and TURN answers
    uint32_t peerMs = 15000;       // client: from the pairing to the server's description
    uint32_t checksMs = 10000;     // from both descriptions to a path
    uint32_t waitErrorMs = 60000;  // waiting server: lobby errors in a row before giving up
};

struct MeetingOptions {
    bool enabled = true;  // GIN_ICE=0 turns the ability off
    // GIN_ICE_ADDRESSES: the local addresses to gather on (comma-separated
    // literals); empty: every interface but loopback.
    std::vector<std::string> localAddresses;
    // GIN_ICE_FORCE_RELAY=1: only relayed pairs (to test the relay on one computer).
    bool forceRelay = false;
    MeetingTimes times;
    static MeetingOptions FromEnvironment();
};

class IceMeeting : public HttpClient, public SocketFactory, public Meeting {
  public:
    IceMeeting(HttpClient& http, SocketFactory& sockets,
               MeetingOptions options = MeetingOptions::FromEnvironment());
    ~IceMeeting() override;
    IceMeeting(const IceMeeting&) = delete;
    IceMeeting& operator=(const IceMeeting&) = delete;

    // HttpClient: NetLink's dispatcher requests.
    std::optional<std::string> GetFirstLine(const std::string& url) override;
    // Only the requests to come back through the lobby go out without
    // blocking (through the real client's asynchronous form); every other
    // request is answered as GetFirstLine answers it, before this returns.
    void GetFirstLineAsync(const std::string& url, LineDone done) override;
    std::string LastError() const override;
    // SocketFactory: NetLink's socket.
    std::unique_ptr<UdpSocket> CreateUdpSocket() override;
    // Meeting
    void SetInvite(const std::string& invite) override;
    std::string InviteCode() const override { return inviteCode_; }
    const MeetingFailureReport& Failure() const override { return failure_; }
    void SetFailureHandler(std::function<void()> handler) override { failureHandler_ = std::move(handler); }
    std::string Route() const override;

    const MeetingOptions& Options() const { return options_; }
    // A session is under way and has not failed.
    bool SessionActive() const;
    // Tests: the path of the present meeting goes dead both ways, as when a
    // router on it restarts and forgets its mappings.
    void LosePathForTest();

    // --- used by IceSocket ---
    void SocketGone(IceSocket* socket);
    // Takes a datagram of `socket` for the peer: true when it went to (or
    // waits for) the agent of a session of that socket, with `sent` set.
    bool SendToPeer(const IceSocket* socket, const uint8_t* data, size_t size, const std::string& host,
                    uint16_t port, long& sent);

    struct Session;

  private:
    void StartSession(bool server, const std::string& base, const StartAnswer& answer);
    // Coming back through the lobby (rejoin.asp): a meeting of its own for a
    // NetLink session whose path was lost, beside the old one, which carries
    // on until the new path is there; its failure ends it quietly.
    std::optional<std::string> RejoinRequest(const std::string& url, size_t page);
    // Whether ICE can run here (checked once).
    bool IceUsable();
    // The answer of a meeting to come back that is under way for this side,
    // if there is one: then the lobby is not asked.
    std::optional<std::string> HeldRejoinAnswer(bool server) const;
    // Reads the lobby's answer to url + "&ice=1": one with the ability
    // starts the meeting, and NetLink gets it as a plain answer.
    std::optional<std::string> TakeRejoinAnswer(const std::string& url, size_t page,
                                                std::optional<std::string> line);
    void EndPrevious(bool tellLobby);
    bool Live(const Session* s) const { return s && (s == session_.get() || s == previous_.get()); }
    void EndSession(bool tellLobby);
    void TellEnd(const std::string& url, int tries);
    void Fail(MeetingFailureReport report);
    void Request(const std::string& path, uint32_t timeoutMs,
                 std::function<void(int status, std::optional<std::string> line, std::string error)> done);
    // A signalling request answered, or refused for a passing reason (then
    // `step` again after a pause), or given up (the lobby's last error).
    void Answered();
    void Again(int status, const std::string& error, void (IceMeeting::*step)());
    void FailOnLobbyError();
    void FetchConfig();
    void OnConfig(const IceServers& servers);
    void MaybeOffer();  // the offer goes once what the servers can give is there
    void Offer();
    void SendOffer();
    void Poll();
    void OnPeer(const std::string& desc);
    void OnConnected();
    void OnChecksFailed();
    void StartChecksDeadline();

    HttpClient& http_;
    SocketFactory& sockets_;
    MeetingOptions options_;
    std::string invite_;
    std::string inviteCode_;
    MeetingFailureReport failure_;
    std::string lastError_;
    std::function<void()> failureHandler_;
    IceSocket* socket_ = nullptr;  // NetLink's socket, the latest made
    int liveSockets_ = 0;          // sockets made and not yet gone
    std::unique_ptr<Session> session_;
    // While a meeting to come back runs: the session before it, whose path
    // the NetLink session still uses.
    std::unique_ptr<Session> previous_;
    std::vector<std::unique_ptr<Session>> retired_;  // ended, deleted from the event loop
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::string glibProblem_;  // why ICE cannot run here; empty when it can
    bool glibChecked_ = false;
    std::string route_;
    // Gone with this object: answers that come after it are dropped.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace gin::qt
