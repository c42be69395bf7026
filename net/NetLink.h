#pragma once
// NetLink: the one transport object of a program.
//
// It exchanges 350-byte frames over UDP with one game server or one client:
// a join handshake (directly, through the UDP matchmaker, or through the HTTP
// dispatcher), a reliable stop-and-wait channel per peer with repetition and
// loss detection, and delivery to the application gated by the
// next-delivery number, which only the application moves. Everything runs on
// the event loop's thread; link events reach the application through the
// NetNotify handler, called synchronously.
//
// The application composes a frame in Outgoing() and sends it with
// SendReliable; NetLink builds its own control frames elsewhere, so nothing
// but SendChat and Leave writes there. The application reads a delivered
// frame from Incoming() while it handles NOTIFY_FRAME (or the NOTIFY_CLOSED
// of a delivered quit).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/NetFrame.h"
#include "net/TokenBucket.h"
#include "platform/Platform.h"

namespace gin {

enum Role : uint8_t { ROLE_NONE = 0, ROLE_SERVER = 1, ROLE_CLIENT = 2 };
enum ConnectMode : uint8_t { CONNECT_LOOKUP = 0, CONNECT_SERVE = 1, CONNECT_JOIN = 2 };

constexpr uint8_t kGameType = 9;
constexpr uint16_t kDefaultGamePort = 8000;
constexpr uint16_t kDefaultMatchmakerPort = 8100;
constexpr uint32_t kDeliveryPollMs = 100;
constexpr uint32_t kProbeTimeoutMs = 15000;
// A peer cannot make us hold more than this many undelivered frames; an
// in-order frame beyond it is not acknowledged, so its sender repeats it.
constexpr size_t kDeliveryQueueCap = 64;
// At most this many delivery poll timers run at once.
constexpr size_t kMaxPollTimers = 8;
// Longest request address sent to the dispatcher; a longer one counts as a
// failed request.
constexpr size_t kMaxRequestLength = 2048;
constexpr int kMaxExpectedClients = 8;
// Bytes 1..8 of every echo answer; an echo that carries them is not answered.
constexpr std::array<uint8_t, 8> kEchoAnswerMark = {'g', 'i', 'n', '-', 'e', 'c', 'h', 'o'};

// Echo answers: at most this many per second to one source (address and
// port), and in all; requests beyond that are dropped without an answer, so
// that a flood neither starves the game nor turns the program into a
// reflector. 0 lifts a limit.
struct EchoLimits {
    uint32_t perSource = 20;
    uint32_t total = 200;
};
// Sources with an answer bucket that is not yet full again; a request from
// a further source waits until some are.
constexpr size_t kMaxEchoSources = 1024;
// Copies of the quit frame a side sends when it leaves or gives the link up:
// sent at once, beside the stop-and-wait queue, so that neither a frame in
// flight nor the loss of one datagram keeps the peer waiting.
constexpr int kQuitCopies = 3;
// With the quit go the first frames still queued, so that what was sent
// before leaving arrives before it when the path allows.
constexpr size_t kQuitFlushFrames = 8;
// gin's idle probe: waiting for the opponent's move with nothing heard from
// it for this long, it asks with a keep-alive whether it is still there.
constexpr uint32_t kSilenceProbeMs = 60000;
// After this many repetitions of a frame without a word from the peer, the
// application is told that the peer is silent (the waiting hook).
constexpr uint32_t kWaitingAfterResends = 2;

// Resume after a lost link. A client that can resume says so in bytes of its
// join request that a side without the ability never reads; a server that
// can too answers, only to such a client, with a token in bytes of its
// acceptance that such a client never reads. Nothing else differs on the
// wire until a link is lost between two such sides.
constexpr std::array<uint8_t, 8> kResumeMark = {'g', 'i', 'n', '-', 'r', 's', 'm', '1'};
constexpr size_t kJoinMarkOffset = 2;    // join request: bytes 2..9 (byte 1 is the game type)
constexpr size_t kAdmitMarkOffset = 1;   // acceptance: bytes 1..8
constexpr size_t kAdmitTokenOffset = 9;  // acceptance: bytes 9..24
constexpr size_t kResumeTokenSize = 16;
// FRAME_RESUME and FRAME_RESUMED: bytes 1..16 the token, 17..20 the
// client's attempt number (the answer repeats it), 21..24 the sequence
// number the sender expects next from the other side.
constexpr size_t kResumeTokenOffset = 1;
constexpr size_t kResumeAttemptOffset = 17;
constexpr size_t kResumeExpectOffset = 21;
// A client that lost its server asks again after the first second, then
// every kResumeRetryMs.
constexpr uint32_t kResumeFirstRetryMs = 1000;
constexpr uint32_t kResumeRetryMs = 2000;
// Frames of the server that reach a returning client's new socket before
// the server's answer does, kept for when the answer comes.
constexpr size_t kResumeEarlyFrames = 8;
// While suspended the frame in flight is repeated at the resend interval,
// but never more often than this.
constexpr uint32_t kSuspendedResendMinMs = 1000;
// Resume requests a server looks at: per second from one address, and in
// all; the rest are dropped unread. Sources are remembered up to a number.
struct ResumeLimits {
    uint32_t perSource = 5;
    uint32_t total = 50;
};
constexpr size_t kMaxResumeSources = 256;

// What became of resume requests (server) and answers (client).
struct ResumeCounters {
    uint64_t accepted = 0;        // a client came back (first answer of an attempt)
    uint64_t repeated = 0;        // a repeated request of the attempt already taken, answered again
    uint64_t wrongToken = 0;      // refused: not the seat's token
    uint64_t replayed = 0;        // refused: an attempt number already used (from another source) or older
    uint64_t finished = 0;        // refused: the session is over (left, quit, lost)
    uint64_t noSession = 0;       // refused: no client that can resume
    uint64_t inconsistent = 0;    // refused: sequence numbers that cannot belong to this session
    uint64_t dropped = 0;         // over the budget, not looked at
    uint64_t answersRefused = 0;  // client: an answer that was not the server's to this attempt
    uint64_t Refused() const { return wrongToken + replayed + finished + noSession + inconsistent; }
};

// Coming back through the lobby, for a match made through the dispatcher
// (net/Rejoin.h): the requests each side made and what became of them.
struct RejoinCounters {
    uint64_t waits = 0;        // server: waits asked for
    uint64_t waitsTaken = 0;   // ...that the lobby registered
    uint64_t lookups = 0;      // client: lookups asked for
    uint64_t found = 0;        // ...that named the server
    uint64_t answered = 0;     // client: resumes that the server answered from the address the lobby named
    bool lobbyCannot = false;  // the lobby does not know the requests: nothing more is asked of it
};

// The UDP ports of the game server and of the matchmaker. FromEnvironment
// reads GIN_GAME_PORT and GIN_MATCHMAKER_PORT (decimal, 1..65535) and keeps
// the default for a missing or invalid value.
struct NetPorts {
    uint16_t game = kDefaultGamePort;
    uint16_t matchmaker = kDefaultMatchmakerPort;
    static NetPorts FromEnvironment();
};

// Why the session could not be opened or found no peer, for the
// application to tell its user. NetLink only records it; nothing of it
// travels.
enum class LinkFailure : uint8_t {
    None,
    PortInUse,       // the game port is taken on this computer (serve)
    SocketFailed,    // no UDP socket could be made
    HostNotFound,    // the host name could not be resolved
    SendFailed,      // the system refused to send to the address
    LobbyNoAnswer,   // the dispatcher's address gave no answer (detail: why)
    LobbyBadAnswer,  // the dispatcher answered with something else
};
struct LinkFailureReport {
    LinkFailure kind = LinkFailure::None;
    std::string host;    // the host, server address or dispatcher address concerned
    uint16_t port = 0;   // its UDP port, 0 for the dispatcher
    std::string detail;  // the platform's own words, when it gave any
};

struct QueuedFrame {
    NetFrame frame;
    uint32_t sequence = 0;
};

class NetLink {
  public:
    explicit NetLink(const Platform& platform, NetPorts ports = {});
    ~NetLink();
    NetLink(const NetLink&) = delete;
    NetLink& operator=(const NetLink&) = delete;

    // --- Application set-up ---------------------------------------------
    void SetNotify(NetNotify notify) { notify_ = std::move(notify); }
    // Called just before NOTIFY_CLOSED when the link is found lost (the
    // client shows its "Network error" box here). NetLink shows nothing.
    void SetLostLinkHook(std::function<void()> hook) { lostLinkHook_ = std::move(hook); }
    // Transmissions of one frame before the link counts as lost; read at each
    // expiry of a resend timer. Only transmissions with no datagram at all
    // from the peer since the previous one count: a peer that is heard
    // (its own frames, acknowledgements of anything) is alive, and the count
    // starts again.
    void SetAttemptLimit(uint32_t limit) { attemptLimit_ = limit; }
    uint32_t AttemptLimit() const { return attemptLimit_; }
    // Milliseconds between transmissions; read each time a resend timer starts.
    void SetResendInterval(uint32_t ms) { resendInterval_ = ms; }
    uint32_t ResendInterval() const { return resendInterval_; }
    // Told when a peer's frame has gone kWaitingAfterResends repetitions
    // without a word from it (waiting true), and when the peer is heard again
    // after that (false). For the application's status, nothing else.
    void SetWaitingHook(std::function<void(uint8_t slot, bool waiting)> hook) {
        waitingHook_ = std::move(hook);
    }
    // When `ms` is above 0: while `awaiting()` holds (the application waits
    // for its peer) and nothing has arrived from a peer for `ms`, and nothing
    // is in flight to it, a keep-alive goes to that peer, so that a vanished
    // peer is found by the attempt limit even when the application sends
    // nothing on its own. 0 (the default) sends none.
    void SetIdleProbe(uint32_t ms, std::function<bool()> awaiting);
    void SetPorts(NetPorts ports) { ports_ = ports; }

    // --- Resume after a lost link --------------------------------------
    // 0 (the default): a lost link ends the session as it always has. Above
    // 0: when the peer also can resume, a lost link suspends the session for
    // this long instead. Read when the join is sent (client) or taken
    // (server), and when a link is found lost.
    void SetResumeGrace(uint32_t ms) { resumeGrace_ = ms; }
    uint32_t ResumeGrace() const { return resumeGrace_; }
    // Both sides said at the join that they can resume.
    bool ResumeAgreed() const { return resumeAgreed_; }
    bool Suspended() const { return suspended_; }
    // Platform clock ms at which the suspension ends (0 when not suspended).
    uint64_t SuspendDeadlineMs() const { return suspended_ ? suspendDeadlineMs_ : 0; }
    // Called with true when the session is suspended (the link was lost and
    // both can resume), with false when the peer is back and play goes on.
    // At the deadline (or GiveUp) the lost-link hook and NOTIFY_CLOSED
    // follow exactly as without resume, and this hook is not called again.
    void SetSuspendHook(std::function<void(bool suspended)> hook) { suspendHook_ = std::move(hook); }
    // Called when a resume exchange has completed: on the server when it
    // took its client back (possibly at a new address), on the client when
    // its server took it back (on a new socket). The match goes on from
    // the frames both still hold; the application may check its copy then.
    void SetResumedHook(std::function<void()> hook) { resumedHook_ = std::move(hook); }
    // The player gives up waiting: the link counts as lost now, as it does
    // without resume (the lost-link hook, then NOTIFY_CLOSED). Nothing
    // happens without a peer or once the session has ended.
    void GiveUp();
    void SetResumeLimits(ResumeLimits limits);
    const ResumeCounters& ResumeStats() const { return resumeStats_; }
    // A client's resume attempts in this session (each from a fresh socket).
    uint32_t ResumeAttempts() const { return resumeAttempt_; }
    bool Resuming() const { return resumeTimer_ != kNoTimer; }
    // Where the match was made through the dispatcher, a server that lost its
    // client also waits for it at the lobby (from the waiting point on, again
    // every kRejoinRenewMs), and a returning client also asks the lobby where
    // its server is now (every kRejoinLookupMs of its round) and asks to
    // come back there too. Lobbies that do not know the requests are asked
    // once. These requests never hold the event loop: one at a time, its
    // answer taken on the loop only while the wait or round it was for lasts.
    const RejoinCounters& RejoinStats() const { return rejoinStats_; }
    // A request to the lobby to come back is out and not yet answered.
    bool RejoinAsking() const { return rejoinAsking_; }
    void SetEchoLimits(EchoLimits limits);
    const NetPorts& Ports() const { return ports_; }

    // --- Session ----------------------------------------------------------
    // Opens the session: CONNECT_SERVE waits on the game port; CONNECT_JOIN
    // joins the server at `address`; CONNECT_LOOKUP asks the dispatcher when
    // `address` begins with "http:", else the matchmaker at `address`.
    // Returns false when the socket cannot be made or the first dispatcher
    // request fails. NOTIFY_SERVING may arrive before it returns.
    bool Connect(int expectedClients, const std::string& address, ConnectMode mode, uint8_t gameType);
    // Sends the quit frame to the peer and ends a dispatcher session. The
    // quit is queued behind what is still unacknowledged and also sent at
    // once, kQuitCopies times, each time after the frames queued before it,
    // so that the peer learns of it even if this side ends right away.
    // Nothing more is queued afterwards.
    void Leave();
    // Gives the session up without a word to the peer (Leave is the word):
    // timers stopped, the socket closed, no role. Connect opens a new one.
    // Not to be called from inside NetLink's own notifications.
    void Close();
    // True once a frame went unanswered up to the attempt limit: the
    // NOTIFY_CLOSED that followed (or follows) is a lost link, not a quit.
    bool LinkLost() const { return linkLost_; }
    Role GetRole() const { return role_; }
    // What went wrong last while opening the session (kind None when nothing
    // did); cleared by Connect.
    const LinkFailureReport& LastFailure() const { return failure_; }
    // Where a session without a role is waiting for an answer from: the
    // server joined, the matchmaker, or the server the dispatcher named.
    std::string WaitingHost() const;
    uint16_t WaitingPort() const;
    // True while that is the UDP matchmaker (a lookup it has not answered).
    bool WaitingForMatchmaker() const { return lookupPort_ != 0; }

    // --- Sending ----------------------------------------------------------
    // The frame to compose before SendReliable.
    NetFrame& Outgoing() { return outgoing_; }
    // Queues the outgoing frame for `slot` (1 on a server, 0 on a client).
    // False only for a slot that does not exist. A keep-alive is dropped
    // (and reported sent) while any frame to that peer waits in its send
    // queue: the frame in flight already proves the link, and keep-alives
    // queued behind a slow path would only pile up ahead of the game.
    bool SendReliable(uint8_t slot);
    // Sends a chat line to the peer, cut to 344 characters. False when there
    // is no peer to send it to.
    bool SendChat(std::string_view text);

    // --- Receiving --------------------------------------------------------
    const NetFrame& Incoming() const { return incoming_; }
    // The next frame handed over is the queued one whose number equals this.
    uint32_t NextDelivery() const { return nextDelivery_; }
    void SetNextDelivery(uint32_t n) { nextDelivery_ = n; }
    // Done with a delivered frame: lets the next one through.
    void AdvanceDelivery() { ++nextDelivery_; }
    // Holds delivery while a sequence of the application's own runs; undo
    // with AdvanceDelivery.
    void HoldDelivery() { --nextDelivery_; }
    uint8_t CurrentSlot() const { return currentSlot_; }

    // --- Dispatcher -------------------------------------------------------
    bool DispatcherRequest(std::string_view modeWord);
    void DispatcherEnd();

    // --- Inspection (tests, diagnostics) ----------------------------------
    uint16_t LocalPort() const;
    int PeerCount() const { return peerCount_; }
    int AdmittedCount() const { return admittedCount_; }
    size_t SlotCount() const { return slots_.size(); }
    std::string PeerAddress(size_t slot) const { return slot < slots_.size() ? slots_[slot].address : ""; }
    uint16_t PeerPort(size_t slot) const { return slot < slots_.size() ? slots_[slot].port : 0; }
    size_t SendQueueSize(size_t slot) const {
        return slot < slots_.size() ? slots_[slot].sendQueue.size() : 0;
    }
    uint32_t Attempts(size_t slot) const { return slot < slots_.size() ? slots_[slot].attempts : 0; }
    // Transmissions of the frame in flight since the peer was last heard.
    uint32_t SilentSends(size_t slot) const { return slot < slots_.size() ? slots_[slot].silentSends : 0; }
    // When a datagram from the peer in `slot` last arrived (clock ms), or
    // when the peer entered the slot.
    uint64_t LastHeardMs(size_t slot) const { return slot < slots_.size() ? slots_[slot].lastHeardMs : 0; }
    bool Waiting(size_t slot) const { return slot < slots_.size() && slots_[slot].waiting; }
    uint32_t ExpectedReceive(size_t slot) const {
        return slot < slots_.size() ? slots_[slot].expectedReceive : 0;
    }
    uint32_t NextSend(size_t slot) const { return slot < slots_.size() ? slots_[slot].nextSend : 0; }
    // The longest any send queue has been since Connect.
    size_t LargestSendQueue() const { return largestSendQueue_; }
    size_t DeliveryQueueSize() const { return deliveryQueue_.size(); }
    uint64_t EchoesAnswered() const { return echoesAnswered_; }
    uint64_t EchoesDropped() const { return echoesDropped_; }
    size_t EchoSourceCount() const { return echoSources_.size(); }
    size_t PollTimerCount() const { return pollTimers_.size(); }
    bool UsingDispatcher() const { return usingDispatcher_; }
    const std::string& SessionId() const { return sessionId_; }
    const std::string& ServerAddress() const { return serverAddress_; }
    uint16_t ServerPort() const { return serverPort_; }

  private:
    struct PeerSlot {
        std::string address;
        uint16_t port = 0;
        std::deque<QueuedFrame> sendQueue;
        uint32_t nextSend = 0;
        uint32_t expectedReceive = 0;
        uint32_t attempts = 0;
        // Transmissions of the head since a datagram from the peer arrived.
        uint32_t silentSends = 0;
        uint64_t lastHeardMs = 0;
        bool waiting = false;       // the waiting hook was told so
        bool quitReceived = false;  // the peer's quit was accepted: nothing after it is
        TimerId resendTimer = kNoTimer;
    };

    void Reset();
    void Notify(NotifyCode code);
    // The link to `slot` is given up: lost-link hook and NOTIFY_CLOSED.
    void LoseLink(size_t slot);
    bool CanSuspend(size_t slot) const;
    void Suspend();
    void EndSuspension();
    void OnSuspendDeadline(TimerId id);
    void StartResumeRound();
    void SendResume();
    void OnResumeTimer(TimerId id);
    void EndResumeRound();
    void OnResumeReadable(UdpSocket* socket);
    bool OnResumed(const NetFrame& frame);
    void OnResume(const NetFrame& frame, const std::string& from, uint16_t fromPort);
    bool ResumeAllowed(const std::string& from);
    bool TokenMatches(const NetFrame& frame, size_t offset) const;
    // Whether `expect` can be the peer's next expected number for what this
    // side has sent to `slot` (not beyond it); if so, drops the frames the
    // peer already has.
    bool TakeExpected(size_t slot, uint32_t expect);
    // The head goes out again now, with a fresh count of attempts.
    void RestartHead(size_t slot);
    void ComposeResume(NetFrame& frame, uint8_t kind, uint32_t attempt, uint32_t expect) const;
    bool CanRejoin() const;
    void StartRejoinWait();
    void RejoinWait();
    void OnRejoinTimer(TimerId id);
    void StopRejoin();
    void RejoinLookup();
    void OnRejoinWaitAnswer(const std::optional<std::string>& line);
    void OnRejoinLookupAnswer(const std::optional<std::string>& line);
    // Asks the lobby without waiting for it: `take` gets the answer on the
    // event loop, unless the request was dropped before (DropRejoinAnswer)
    // or this link is gone.
    void AskRejoin(const std::string& url, void (NetLink::*take)(const std::optional<std::string>&));
    void DropRejoinAnswer();
    void SendResumeTo(const std::string& host, uint16_t port);
    long SendFrame(const NetFrame& frame, const std::string& host, uint16_t port);
    long SendControl(uint8_t kind, const std::string& host, uint16_t port, uint8_t byte1 = 0);
    void Fail(LinkFailure kind, const std::string& host, uint16_t port, std::string detail = {});
    // Records why a control frame to host:port could not be sent.
    void FailedSendTo(const std::string& host, uint16_t port);
    void SendJoinRequest();
    void TransmitHead(size_t slot);
    void Queue(size_t slot, const NetFrame& frame);
    // A datagram came from the peer in `slot`: it is alive.
    void Heard(size_t slot);
    void SendQuitNow(size_t slot);
    void PeerSlots(std::vector<size_t>& out) const;
    void StartIdleProbe(uint32_t ms);
    void OnIdleProbe(TimerId id);
    void StartResendTimer(size_t slot);
    void OnResendTimer(TimerId id);
    void OnPollTimer(TimerId id);
    void OnProbeTimer(TimerId id);
    void StartPollTimer();

    void OnReadable();
    void Process(const NetFrame& frame, const std::string& from, uint16_t fromPort);
    int FindSlot(const std::string& from, uint16_t fromPort) const;
    void OnAck(size_t slot, uint32_t n);
    void OnReliable(size_t slot, const NetFrame& frame);
    void OnJoinRequest(const NetFrame& frame, const std::string& from, uint16_t fromPort);
    void OnProbe(const std::string& from, uint16_t fromPort);
    void OnRedirect(const NetFrame& frame);
    void OnEcho(const NetFrame& frame, const std::string& from, uint16_t fromPort);
    bool EchoAllowed(const std::string& from, uint16_t fromPort);

    std::string StartRequestAddress(std::string_view modeWord) const;

    Platform platform_;
    NetPorts ports_;
    std::unique_ptr<UdpSocket> socket_;
    NetFrame outgoing_;
    NetFrame incoming_;
    uint8_t currentSlot_ = 0;
    Role role_ = ROLE_NONE;
    std::deque<QueuedFrame> deliveryQueue_;
    uint32_t nextDelivery_ = 0;
    uint32_t attemptLimit_ = 5;
    uint32_t resendInterval_ = 10000;
    NetNotify notify_;
    std::function<void()> lostLinkHook_;
    std::function<void(uint8_t, bool)> waitingHook_;
    bool linkLost_ = false;
    bool left_ = false;
    uint32_t idleProbeMs_ = 0;
    std::function<bool()> idleAwaiting_;
    TimerId idleTimer_ = kNoTimer;
    int expectedClients_ = 1;
    int peerCount_ = 1;
    int admittedCount_ = 1;
    uint8_t gameType_ = kGameType;
    std::vector<PeerSlot> slots_;
    std::vector<TimerId> pollTimers_;
    // The matchmaker's port while a UDP lookup runs (0 otherwise): its
    // answers are taken from this port only.
    uint16_t lookupPort_ = 0;
    // A join acceptance is taken only after this side has asked to join.
    bool joinSent_ = false;
    LinkFailureReport failure_;
    size_t largestSendQueue_ = 0;

    // Echo answers, limited per source and in all.
    EchoLimits echoLimits_;
    TokenBucket echoTotal_;
    std::unordered_map<std::string, TokenBucket> echoSources_;
    uint64_t echoesAnswered_ = 0;
    uint64_t echoesDropped_ = 0;

    // Resume.
    uint32_t resumeGrace_ = 0;
    bool resumeAgreed_ = false;
    bool resumeOffered_ = false;  // client: the join request said it can resume
    std::array<uint8_t, kResumeTokenSize> resumeToken_{};
    bool suspended_ = false;
    uint64_t suspendDeadlineMs_ = 0;
    TimerId suspendTimer_ = kNoTimer;
    std::function<void(bool)> suspendHook_;
    std::function<void()> resumedHook_;
    // Client: the socket a resume round asks from, its retry timer, the
    // attempt number, and the server's frames that came before its answer.
    std::unique_ptr<UdpSocket> resumeSocket_;
    TimerId resumeTimer_ = kNoTimer;
    uint32_t resumeAttempt_ = 0;
    std::vector<NetFrame> resumeEarly_;
    // Server: the attempt number last taken.
    uint32_t lastResumeAttempt_ = 0;
    // Through the lobby: the server's renewal timer and the elements of its
    // chain used; the client's next lookup and the address the lobby named.
    TimerId rejoinTimer_ = kNoTimer;
    uint32_t rejoinWaits_ = 0;
    uint64_t rejoinLookupDueMs_ = 0;
    std::string rejoinAddress_;
    uint16_t rejoinPort_ = 0;
    RejoinCounters rejoinStats_;
    // One request to the lobby at a time; an answer of an older number (the
    // wait or round it was for has ended) is dropped.
    bool rejoinAsking_ = false;
    uint32_t rejoinGeneration_ = 0;
    // Gone with this link, so that a late answer finds it gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    ResumeLimits resumeLimits_;
    TokenBucket resumeTotal_;
    std::unordered_map<std::string, TokenBucket> resumeSources_;
    ResumeCounters resumeStats_;

    // Dispatcher.
    bool probeAnswered_ = false;
    std::string serverAddress_;
    uint16_t serverPort_ = 0;
    std::string baseAddress_;
    std::string sessionId_;
    std::string gameTypeText_;
    std::string ownPortText_;
    bool usingDispatcher_ = false;
    std::vector<TimerId> probeTimers_;
};

// Percent-encodes everything but the unreserved characters of a URL.
std::string PercentEncode(std::string_view text);

// Fields of a dispatcher answer line "Client/address/port/id".
struct DispatcherAnswer {
    std::string first;
    std::string serverAddress;
    uint16_t serverPort = 0;  // 0 when missing, not a number or out of range
    std::string sessionId;
};
DispatcherAnswer ParseDispatcherAnswer(std::string_view line);

}  // namespace gin
