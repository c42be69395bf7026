#include "net/NetLink.h"

#include "net/Rejoin.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>

namespace gin {

namespace {

// Accepts one to five decimal digits with a value from 1 to 65535, and leaves `port` untouched
// otherwise. The length limit keeps the sum at 99999 or less, so it cannot overflow: "65536" is
// added up in full and then refused by the range test.
bool ParsePort(std::string_view text, uint16_t& port) {
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// An unset variable and one that does not parse, such as "80a", both give the fallback.
uint16_t PortFromEnvironment(const char* name, uint16_t fallback) {
    const char* value = std::getenv(name);
    uint16_t port = 0;
    if (value && ParsePort(value, port)) return port;
    return fallback;
}

}  // namespace

NetPorts NetPorts::FromEnvironment() {
    NetPorts ports;
    ports.game = PortFromEnvironment("GIN_GAME_PORT", kDefaultGamePort);
    ports.matchmaker = PortFromEnvironment("GIN_MATCHMAKER_PORT", kDefaultMatchmakerPort);
    return ports;
}

std::string PercentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned because isalnum is undefined for negative values and the shift
    // must give an index from 0 to 15. A slash, 0x2F, becomes "%2F".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Splits a line of the form first/address/port/session. "Client/host/5000x/abc" gives "Client",
// "host", 5000 and "abc"; an absent field comes out empty, or as 0 for the port.
DispatcherAnswer ParseDispatcherAnswer(std::string_view line) {
    DispatcherAnswer answer;
    answer.first = std::string(line.substr(0, line.find('/')));
    std::string_view rest = line;
    auto nextField = [&rest]() {
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            // With no slash left the remainder is emptied, so later calls return empty text too.
            rest = {};
            return std::string();
        }
        rest.remove_prefix(slash + 1);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('/')));
    };
    answer.serverAddress = nextField();
    std::string port = nextField();
    // The port's decimal value: its leading digits; 0 if there are none or
    // the number is not a UDP port.
    size_t digits = 0;
    while (digits < port.size() && std::isdigit(static_cast<unsigned char>(port[digits]))) ++digits;
    // The digits are cut out first because ParsePort refuses any other character. No digits, 0 or
    // a number above 65535 end as port 0, to which SendFrame does not send.
    if (!ParsePort(std::string_view(port).substr(0, digits), answer.serverPort)) answer.serverPort = 0;
    answer.sessionId = nextField();
    return answer;
}

NetLink::NetLink(const Platform& platform, NetPorts ports)
    : platform_(platform),
      ports_(ports),
      echoTotal_(echoLimits_.total, echoLimits_.total, platform.clock.NowMs()),
      resumeTotal_(resumeLimits_.total, resumeLimits_.total, platform.clock.NowMs()) {
    Reset();
}

void NetLink::SetResumeLimits(ResumeLimits limits) {
    resumeLimits_ = limits;
    resumeTotal_ = TokenBucket(limits.total, limits.total, platform_.clock.NowMs());
    resumeSources_.clear();
}

// The source buckets were built with the old limit, so they are dropped and each source starts
// afresh with the new one.
void NetLink::SetEchoLimits(EchoLimits limits) {
    echoLimits_ = limits;
    echoTotal_ = TokenBucket(limits.total, limits.total, platform_.clock.NowMs());
    echoSources_.clear();
}

NetLink::~NetLink() {
    // Timer callbacks hold `this`, so the timers are killed before the object goes. The socket,
    // whose ready handler holds it as well, is released next.
    Reset();
    socket_.reset();
}

void NetLink::Reset() {
    for (PeerSlot& slot : slots_)
        if (slot.resendTimer != kNoTimer) platform_.timers.Kill(slot.resendTimer);
    for (TimerId id : pollTimers_) platform_.timers.Kill(id);
    for (TimerId id : probeTimers_) platform_.timers.Kill(id);
    if (idleTimer_ != kNoTimer) platform_.timers.Kill(idleTimer_);
    idleTimer_ = kNoTimer;
    if (suspendTimer_ != kNoTimer) platform_.timers.Kill(suspendTimer_);
    suspendTimer_ = kNoTimer;
    if (resumeTimer_ != kNoTimer) platform_.timers.Kill(resumeTimer_);
    resumeTimer_ = kNoTimer;
    resumeSocket_.reset();
    resumeEarly_.clear();
    StopRejoin();
    rejoinWaits_ = 0;
    rejoinLookupDueMs_ = 0;
    rejoinAddress_.clear();
    rejoinPort_ = 0;
    rejoinStats_ = {};
    resumeAgreed_ = false;
    resumeOffered_ = false;
    resumeToken_.fill(0);
    suspended_ = false;
    suspendDeadlineMs_ = 0;
    resumeAttempt_ = 0;
    lastResumeAttempt_ = 0;
    resumeSources_.clear();
    resumeStats_ = {};
    linkLost_ = false;
    left_ = false;
    pollTimers_.clear();
    probeTimers_.clear();
    slots_.assign(2, PeerSlot{});
    deliveryQueue_.clear();
    role_ = ROLE_NONE;
    peerCount_ = 1;
    admittedCount_ = 1;
    lookupPort_ = 0;
    joinSent_ = false;
    probeAnswered_ = false;
    serverAddress_.clear();
    serverPort_ = 0;
    sessionId_.clear();
    usingDispatcher_ = false;
    nextDelivery_ = 0;
    largestSendQueue_ = 0;
}

void NetLink::Notify(NotifyCode code) {
    if (notify_) {
        NetNotify notify = notify_;  // the handler may replace itself
        notify(code);
    }
}

uint16_t NetLink::LocalPort() const {
    return socket_ ? socket_->LocalPort() : 0;
}

// Returns what the socket reports, or -1 without trying when there is no socket or the port is 0.
long NetLink::SendFrame(const NetFrame& frame, const std::string& host, uint16_t port) {
    if (!socket_ || port == 0) return -1;
    return socket_->SendTo(frame.Raw().data(), kFrameSize, host, port);
}

long NetLink::SendControl(uint8_t kind, const std::string& host, uint16_t port, uint8_t byte1) {
    // Control frames are built apart from the application's outgoing
    // buffer: they carry no leftovers of its messages, and a frame being
    // composed there is never disturbed.
    NetFrame frame;
    frame.SetKind(kind);
    frame.Set(1, byte1);
    return SendFrame(frame, host, port);
}

void NetLink::SendJoinRequest() {
    joinSent_ = true;
    NetFrame join;
    join.SetKind(FRAME_JOIN);
    join.Set(1, gameType_);
    // The ability to resume, in bytes a server without it never reads.
    resumeOffered_ = resumeGrace_ > 0;
    if (resumeOffered_) join.Write(kJoinMarkOffset, kResumeMark);
    if (SendFrame(join, slots_[0].address, slots_[0].port) < 0)
        FailedSendTo(slots_[0].address, slots_[0].port);
}

void NetLink::Fail(LinkFailure kind, const std::string& host, uint16_t port, std::string detail) {
    failure_ = LinkFailureReport{kind, host, port, std::move(detail)};
}

// Judges by the look of the host alone: digits with exactly three dots count as a numeric address,
// so a name with letters is reported as HostNotFound even if it has three dots.
void NetLink::FailedSendTo(const std::string& host, uint16_t port) {
    // A dotted address needs no look-up: the send itself was refused.
    bool dotted = !host.empty();
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            dotted = false;
    }
    Fail(dotted && dots == 3 ? LinkFailure::SendFailed : LinkFailure::HostNotFound, host, port);
}

// While a dispatcher's server is being probed slot 0 is still empty, so the host comes from
// serverAddress_. FRAME_ADMIT then copies it into the slot.
std::string NetLink::WaitingHost() const {
    if (!slots_.empty() && !slots_[0].address.empty()) return slots_[0].address;
    return serverAddress_;
}

uint16_t NetLink::WaitingPort() const {
    if (!slots_.empty() && !slots_[0].address.empty()) return slots_[0].port;
    return serverPort_;
}

// --- Session ------------------------------------------------------------

bool NetLink::Connect(int expectedClients, const std::string& address, ConnectMode mode, uint8_t gameType) {
    Reset();
    socket_.reset();
    baseAddress_ = address;
    gameType_ = gameType;
    expectedClients_ = std::clamp(expectedClients, 1, kMaxExpectedClients);
    // One slot more than there are clients: with expectedClients_ at 3 there are slots 0 to 3.
    slots_.assign(size_t(expectedClients_) + 1, PeerSlot{});
    failure_ = {};

    socket_ = platform_.sockets.CreateUdpSocket();
    if (!socket_) {
        Fail(LinkFailure::SocketFailed, "", 0);
        return false;
    }
    socket_->SetReadyHandler([this] { OnReadable(); });

    switch (mode) {
        case CONNECT_SERVE:
            if (!socket_->Bind(ports_.game)) {
                Fail(LinkFailure::PortInUse, "", ports_.game);
                socket_.reset();
                return false;
            }
            role_ = ROLE_SERVER;
            Notify(NOTIFY_SERVING);
            return true;
        case CONNECT_JOIN:
            slots_[0].address = address;
            slots_[0].port = ports_.game;
            if (!socket_->Bind(0)) {
                Fail(LinkFailure::SocketFailed, "", 0);
                socket_.reset();
                return false;
            }
            // True means only that the search has begun. role_ stays ROLE_NONE until the server's
            // FRAME_JOIN arrives, and a failed send shows in failure_, not in the result.
            SendJoinRequest();
            return true;
        case CONNECT_LOOKUP:
            break;
        default:
            socket_.reset();
            return false;
    }

    if (address.substr(0, address.find('/')) == "http:") {
        usingDispatcher_ = true;
        if (!socket_->Bind(0)) {
            Fail(LinkFailure::SocketFailed, "", 0);
            socket_.reset();
            return false;
        }
        // The port is read after Bind has assigned it. serverPort_ holds it until a "Client"
        // answer puts the server's port there, while ownPortText_ keeps it for later requests.
        serverPort_ = socket_->LocalPort();
        gameTypeText_ = std::to_string(gameType_);
        ownPortText_ = std::to_string(serverPort_);
        return DispatcherRequest("WANT_CONNECT");
    }
    slots_[0].address = address;
    slots_[0].port = ports_.matchmaker;
    // A nonzero lookupPort_ marks that a matchmaker's answer is awaited; Process takes
    // FRAME_BECOME_SERVER and FRAME_REDIRECT from that port only.
    lookupPort_ = ports_.matchmaker;
    if (!socket_->Bind(0)) {
        Fail(LinkFailure::SocketFailed, "", 0);
        socket_.reset();
        return false;
    }
    if (SendControl(FRAME_LOOKUP, slots_[0].address, slots_[0].port, gameType_) < 0)
        FailedSendTo(slots_[0].address, slots_[0].port);
    return true;
}

void NetLink::Leave() {
    if (role_ == ROLE_NONE) return;
    std::vector<size_t> peers;
    PeerSlots(peers);
    NetFrame quit;
    quit.SetKind(FRAME_QUIT);
    for (size_t slot : peers) {
        // Queued, for a side that goes on running a while; and at once, with
        // what is queued before it, for one that ends now.
        Queue(slot, quit);
        SendQuitNow(slot);
    }
    // Nothing is queued or probed after the quit.
    left_ = true;
    EndResumeRound();
    StopRejoin();
    if (suspendTimer_ != kNoTimer) platform_.timers.Kill(suspendTimer_);
    suspendTimer_ = kNoTimer;
    suspended_ = false;
    if (idleTimer_ != kNoTimer) platform_.timers.Kill(idleTimer_);
    idleTimer_ = kNoTimer;
    if (usingDispatcher_) DispatcherEnd();
}

void NetLink::PeerSlots(std::vector<size_t>& out) const {
    out.clear();
    if (role_ == ROLE_CLIENT) {
        out.push_back(0);
    } else if (role_ == ROLE_SERVER) {
        for (int slot = 1; slot < peerCount_ && size_t(slot) < slots_.size(); ++slot)
            out.push_back(size_t(slot));
    }
}

void NetLink::SendQuitNow(size_t slot) {
    const PeerSlot& peer = slots_[slot];
    if (!socket_ || peer.port == 0) return;
    // The peer accepts only the number it expects next, so what is still
    // queued goes first, in order, then the quit numbered after it: what
    // was sent before leaving arrives before the quit. A quit numbered as
    // a frame still queued would take that frame's place, so none is sent.
    const size_t flush = std::min(peer.sendQueue.size(), kQuitFlushFrames);
    const bool quitQueued = flush > 0 && peer.sendQueue[flush - 1].frame.Kind() == FRAME_QUIT;
    NetFrame quit;
    quit.SetKind(FRAME_QUIT);
    quit.SetSequence(peer.nextSend);
    for (int copy = 0; copy < kQuitCopies; ++copy) {
        for (size_t i = 0; i < flush; ++i) SendFrame(peer.sendQueue[i].frame, peer.address, peer.port);
        if (!quitQueued && flush == peer.sendQueue.size()) SendFrame(quit, peer.address, peer.port);
    }
}

void NetLink::Close() {
    Reset();
    socket_.reset();
}

// --- Reliable sending ---------------------------------------------------

bool NetLink::SendReliable(uint8_t slot) {
    if (slot >= slots_.size()) return false;
    Queue(slot, outgoing_);
    return true;
}

void NetLink::Queue(size_t slot, const NetFrame& frame) {
    PeerSlot& peer = slots_[slot];
    if (left_) return;
    if (frame.Kind() == FRAME_KEEPALIVE && !peer.sendQueue.empty()) return;
    QueuedFrame queued{frame, peer.nextSend};
    queued.frame.SetSequence(peer.nextSend);
    peer.sendQueue.push_back(queued);
    ++peer.nextSend;
    largestSendQueue_ = std::max(largestSendQueue_, peer.sendQueue.size());
    if (peer.sendQueue.size() == 1) {
        TransmitHead(slot);
        peer.attempts = 1;
        peer.silentSends = 1;
        StartResendTimer(slot);
    }
}

void NetLink::Heard(size_t slot) {
    PeerSlot& peer = slots_[slot];
    peer.lastHeardMs = platform_.clock.NowMs();
    peer.silentSends = 0;
    EndSuspension();
    if (peer.waiting) {
        peer.waiting = false;
        if (waitingHook_) {
            auto hook = waitingHook_;
            hook(static_cast<uint8_t>(slot), false);
        }
    }
}

void NetLink::SetIdleProbe(uint32_t ms, std::function<bool()> awaiting) {
    idleProbeMs_ = ms;
    idleAwaiting_ = std::move(awaiting);
    if (idleTimer_ != kNoTimer) platform_.timers.Kill(idleTimer_);
    idleTimer_ = kNoTimer;
    if (ms > 0 && role_ != ROLE_NONE) StartIdleProbe(ms);
}

void NetLink::StartIdleProbe(uint32_t ms) {
    if (idleProbeMs_ == 0 || left_ || linkLost_) return;
    if (idleTimer_ != kNoTimer) platform_.timers.Kill(idleTimer_);
    idleTimer_ = platform_.timers.Start(ms, false, [this](TimerId id) { OnIdleProbe(id); });
}

void NetLink::OnIdleProbe(TimerId id) {
    if (id != idleTimer_) return;
    idleTimer_ = kNoTimer;
    if (idleProbeMs_ == 0 || left_ || linkLost_) return;
    std::vector<size_t> peers;
    PeerSlots(peers);
    const uint64_t now = platform_.clock.NowMs();
    uint32_t next = idleProbeMs_;
    bool awaiting = false;
    bool asked = false;
    for (size_t slot : peers) {
        const PeerSlot& peer = slots_[slot];
        if (peer.port == 0) continue;
        const uint64_t silent = now - std::min(now, peer.lastHeardMs);
        if (silent < idleProbeMs_) {
            next = std::min<uint32_t>(next, uint32_t(idleProbeMs_ - silent));
            continue;
        }
        if (!asked) {
            awaiting = !idleAwaiting_ || idleAwaiting_();
            asked = true;
        }
        if (awaiting && peer.sendQueue.empty()) {
            NetFrame keepAlive;
            keepAlive.SetKind(FRAME_KEEPALIVE);
            Queue(slot, keepAlive);
        }
    }
    StartIdleProbe(std::max<uint32_t>(next, 1));
}

bool NetLink::SendChat(std::string_view text) {
    // outgoing_ is wiped here, so a message composed there has to be sent before a chat line is.
    outgoing_.Clear();
    outgoing_.SetKind(FRAME_CHAT);
    outgoing_.WriteText(kPayloadBegin, text);
    if (role_ == ROLE_SERVER) {
        for (int slot = 1; slot < peerCount_; ++slot) SendReliable(static_cast<uint8_t>(slot));
        // False when no client has joined, since nothing was queued.
        return peerCount_ > 1;
    }
    if (role_ == ROLE_CLIENT) return SendReliable(0);
    return false;
}

void NetLink::TransmitHead(size_t slot) {
    PeerSlot& peer = slots_[slot];
    if (!socket_ || peer.sendQueue.empty() || peer.port == 0) return;
    // The queued copy goes out as it is; the outgoing buffer is not touched.
    socket_->SendTo(peer.sendQueue.front().frame.Raw().data(), kFrameSize, peer.address, peer.port);
}

void NetLink::StartResendTimer(size_t slot) {
    PeerSlot& peer = slots_[slot];
    if (peer.resendTimer != kNoTimer) platform_.timers.Kill(peer.resendTimer);
    // Suspended, nothing counts towards a limit: the head goes no more
    // often than kSuspendedResendMinMs, whatever the interval says.
    const uint32_t ms = suspended_ ? std::max(resendInterval_, kSuspendedResendMinMs) : resendInterval_;
    peer.resendTimer = platform_.timers.Start(ms, false, [this](TimerId id) { OnResendTimer(id); });
}

void NetLink::OnResendTimer(TimerId id) {
    auto it =
        std::find_if(slots_.begin(), slots_.end(), [id](const PeerSlot& s) { return s.resendTimer == id; });
    if (it == slots_.end()) return;
    size_t slot = size_t(it - slots_.begin());
    slots_[slot].resendTimer = kNoTimer;
    if (slots_[slot].silentSends >= attemptLimit_) {
        if (!CanSuspend(slot)) {
            LoseLink(slot);
            return;
        }
        // Suspended: the head still goes out at the interval, without
        // counting, so that a path that comes back by itself is found.
        if (!suspended_) Suspend();
    }
    PeerSlot& peer = slots_[slot];
    if (!peer.sendQueue.empty()) {
        TransmitHead(slot);
        ++peer.attempts;
        if (!suspended_) ++peer.silentSends;
        StartResendTimer(slot);
        if (peer.silentSends == kWaitingAfterResends + 1 && !peer.waiting) {
            peer.waiting = true;
            // A client that hears nothing of its server tries to come back
            // from a fresh socket at once: its own address may have changed.
            if (role_ == ROLE_CLIENT) StartResumeRound();
            if (role_ == ROLE_SERVER) StartRejoinWait();
            if (waitingHook_) {
                auto hook = waitingHook_;
                hook(static_cast<uint8_t>(slot), true);
            }
        }
    }
}

void NetLink::LoseLink(size_t slot) {
    // Lost: the queue keeps its frames and no timer runs for the slot.
    // The peer is told at once, in case only its side of the path failed.
    linkLost_ = true;
    suspended_ = false;
    if (suspendTimer_ != kNoTimer) platform_.timers.Kill(suspendTimer_);
    suspendTimer_ = kNoTimer;
    EndResumeRound();
    StopRejoin();
    if (slots_[slot].resendTimer != kNoTimer) platform_.timers.Kill(slots_[slot].resendTimer);
    slots_[slot].resendTimer = kNoTimer;
    if (idleTimer_ != kNoTimer) platform_.timers.Kill(idleTimer_);
    idleTimer_ = kNoTimer;
    SendQuitNow(slot);
    if (lostLinkHook_) {
        auto hook = lostLinkHook_;
        hook();
    }
    Notify(NOTIFY_CLOSED);
}

// --- Resume -------------------------------------------------------------

bool NetLink::CanSuspend(size_t slot) const {
    return resumeAgreed_ && resumeGrace_ > 0 && !left_ && !linkLost_ && !slots_[slot].quitReceived;
}

void NetLink::Suspend() {
    suspended_ = true;
    suspendDeadlineMs_ = platform_.clock.NowMs() + resumeGrace_;
    if (suspendTimer_ != kNoTimer) platform_.timers.Kill(suspendTimer_);
    suspendTimer_ = platform_.timers.Start(resumeGrace_, false, [this](TimerId t) { OnSuspendDeadline(t); });
    if (role_ == ROLE_CLIENT) StartResumeRound();
    if (role_ == ROLE_SERVER) StartRejoinWait();
    if (suspendHook_) {
        auto hook = suspendHook_;
        hook(true);
    }
}

void NetLink::EndSuspension() {
    if (!suspended_) return;
    suspended_ = false;
    if (suspendTimer_ != kNoTimer) platform_.timers.Kill(suspendTimer_);
    suspendTimer_ = kNoTimer;
    if (suspendHook_) {
        auto hook = suspendHook_;
        hook(false);
    }
}

void NetLink::OnSuspendDeadline(TimerId id) {
    if (id != suspendTimer_) return;
    suspendTimer_ = kNoTimer;
    if (!suspended_ || linkLost_) return;
    LoseLink(role_ == ROLE_CLIENT ? 0 : 1);
}

void NetLink::GiveUp() {
    if (linkLost_ || left_) return;
    if (role_ == ROLE_CLIENT) {
        LoseLink(0);
    } else if (role_ == ROLE_SERVER && peerCount_ > 1) {
        LoseLink(1);
    }
}

void NetLink::ComposeResume(NetFrame& frame, uint8_t kind, uint32_t attempt, uint32_t expect) const {
    frame.Clear();
    frame.SetKind(kind);
    frame.Write(kResumeTokenOffset, resumeToken_);
    frame.SetU32(kResumeAttemptOffset, attempt);
    frame.SetU32(kResumeExpectOffset, expect);
}

bool NetLink::TokenMatches(const NetFrame& frame, size_t offset) const {
    // Every byte is looked at, whatever differs first.
    uint8_t diff = 0;
    for (size_t i = 0; i < kResumeTokenSize; ++i) diff |= uint8_t(frame.Get(offset + i) ^ resumeToken_[i]);
    return diff == 0;
}

bool NetLink::TakeExpected(size_t slot, uint32_t expect) {
    PeerSlot& peer = slots_[slot];
    // The peer cannot expect a frame that was never sent. A number below the
    // head is an older request overtaken by an acknowledgement: the peer has
    // those frames, and nothing is dropped for it.
    if (expect > peer.nextSend) return false;
    while (!peer.sendQueue.empty() && peer.sendQueue.front().sequence < expect) peer.sendQueue.pop_front();
    return true;
}

void NetLink::RestartHead(size_t slot) {
    PeerSlot& peer = slots_[slot];
    if (peer.resendTimer != kNoTimer) platform_.timers.Kill(peer.resendTimer);
    peer.resendTimer = kNoTimer;
    peer.attempts = 0;
    peer.silentSends = 0;
    if (peer.sendQueue.empty()) return;
    TransmitHead(slot);
    peer.attempts = 1;
    peer.silentSends = 1;
    StartResendTimer(slot);
}

void NetLink::StartResumeRound() {
    if (role_ != ROLE_CLIENT || !resumeAgreed_ || left_ || linkLost_ || resumeTimer_ != kNoTimer) return;
    ++resumeAttempt_;
    resumeSocket_.reset();
    resumeEarly_.clear();
    rejoinAddress_.clear();
    rejoinPort_ = 0;
    SendResume();
    RejoinLookup();
    resumeTimer_ =
        platform_.timers.Start(kResumeFirstRetryMs, false, [this](TimerId t) { OnResumeTimer(t); });
}

void NetLink::SendResume() {
    if (!resumeSocket_) {
        // A fresh socket: a new local port, and no source address fixed by
        // the old socket's connection to the server.
        resumeSocket_ = platform_.sockets.CreateUdpSocket();
        if (!resumeSocket_ || !resumeSocket_->Bind(0)) {
            resumeSocket_.reset();
            return;
        }
        UdpSocket* raw = resumeSocket_.get();
        resumeSocket_->SetReadyHandler([this, raw] {
            if (raw == socket_.get())
                OnReadable();
            else if (raw == resumeSocket_.get())
                OnResumeReadable(raw);
        });
    }
    SendResumeTo(slots_[0].address, slots_[0].port);
    if (resumeSocket_ && rejoinPort_ != 0 &&
        (rejoinPort_ != slots_[0].port || rejoinAddress_ != slots_[0].address))
        SendResumeTo(rejoinAddress_, rejoinPort_);
}

void NetLink::SendResumeTo(const std::string& host, uint16_t port) {
    if (!resumeSocket_) return;
    NetFrame ask;
    ComposeResume(ask, FRAME_RESUME, resumeAttempt_, slots_[0].expectedReceive);
    if (resumeSocket_->SendTo(ask.Raw().data(), kFrameSize, host, port) < 0 && host == slots_[0].address &&
        port == slots_[0].port) {
        // The next try goes from another socket, under a new number: the
        // server may have taken this one's.
        resumeSocket_.reset();
        ++resumeAttempt_;
    }
}

void NetLink::OnResumeTimer(TimerId id) {
    if (id != resumeTimer_) return;
    resumeTimer_ = kNoTimer;
    if (role_ != ROLE_CLIENT || left_ || linkLost_) return;
    SendResume();
    if (platform_.clock.NowMs() >= rejoinLookupDueMs_) RejoinLookup();
    resumeTimer_ = platform_.timers.Start(kResumeRetryMs, false, [this](TimerId t) { OnResumeTimer(t); });
}

void NetLink::EndResumeRound() {
    if (resumeTimer_ != kNoTimer) platform_.timers.Kill(resumeTimer_);
    resumeTimer_ = kNoTimer;
    resumeSocket_.reset();
    resumeEarly_.clear();
    if (role_ == ROLE_CLIENT) DropRejoinAnswer();  // the round's lookup
}

void NetLink::OnResumeReadable(UdpSocket* socket) {
    for (int i = 0; i < 64 && socket == resumeSocket_.get() && socket->HasPending(); ++i) {
        NetFrame frame;
        std::string from;
        uint16_t fromPort = 0;
        if (socket->ReceiveFrom(frame.Raw().data(), kFrameSize, from, fromPort) != long(kFrameSize)) continue;
        // Only the server's datagrams count here: from where it was, or
        // from where the lobby says it is now.
        const bool named = rejoinPort_ != 0 && fromPort == rejoinPort_ && from == rejoinAddress_;
        if ((fromPort != slots_[0].port || from != slots_[0].address) && !named) continue;
        if (frame.Kind() != FRAME_RESUMED) {
            // The server has taken this socket and its frames come before
            // its answer: kept for then.
            if (IsReliableKind(frame.Kind()) || frame.Kind() == FRAME_ACK)
                if (resumeEarly_.size() < kResumeEarlyFrames) resumeEarly_.push_back(frame);
            continue;
        }
        if (named && frame.Kind() == FRAME_RESUMED && TokenMatches(frame, kResumeTokenOffset) &&
            frame.GetU32(kResumeAttemptOffset) == resumeAttempt_) {
            // The server answers from its new address: the session's from now on.
            slots_[0].address = from;
            slots_[0].port = fromPort;
            ++rejoinStats_.answered;
        }
        if (OnResumed(frame)) {
            // This socket is the session's now; what else waits on it is
            // read as the session's.
            std::vector<NetFrame> early;
            early.swap(resumeEarly_);
            const std::string server = slots_[0].address;
            const uint16_t serverPort = slots_[0].port;
            for (const NetFrame& f : early) Process(f, server, serverPort);
            OnReadable();
            return;
        }
    }
}

bool NetLink::OnResumed(const NetFrame& frame) {
    if (!TokenMatches(frame, kResumeTokenOffset) || frame.GetU32(kResumeAttemptOffset) != resumeAttempt_ ||
        !TakeExpected(0, frame.GetU32(kResumeExpectOffset))) {
        ++resumeStats_.answersRefused;
        return false;
    }
    ++resumeStats_.accepted;
    if (resumeTimer_ != kNoTimer) platform_.timers.Kill(resumeTimer_);
    resumeTimer_ = kNoTimer;
    DropRejoinAnswer();  // back: what the lobby says now is of no use
    socket_ = std::move(resumeSocket_);
    socket_->ConnectTo(slots_[0].address, slots_[0].port);
    Heard(0);
    RestartHead(0);
    if (idleProbeMs_ > 0) StartIdleProbe(idleProbeMs_);
    if (resumedHook_) {
        auto hook = resumedHook_;
        hook();
    }
    return true;
}

bool NetLink::ResumeAllowed(const std::string& from) {
    const uint64_t now = platform_.clock.NowMs();
    if (resumeLimits_.total != 0 && !resumeTotal_.Ready(now)) return false;
    if (resumeLimits_.perSource != 0) {
        auto it = resumeSources_.find(from);
        if (it == resumeSources_.end()) {
            if (resumeSources_.size() >= kMaxResumeSources) {
                for (auto at = resumeSources_.begin(); at != resumeSources_.end();)
                    at = at->second.Full(now) ? resumeSources_.erase(at) : std::next(at);
                if (resumeSources_.size() >= kMaxResumeSources) return false;
            }
            it = resumeSources_
                     .emplace(from, TokenBucket(resumeLimits_.perSource, resumeLimits_.perSource, now))
                     .first;
        }
        if (!it->second.Take(now)) return false;
    }
    if (resumeLimits_.total != 0) resumeTotal_.Take(now);
    return true;
}

void NetLink::OnResume(const NetFrame& frame, const std::string& from, uint16_t fromPort) {
    if (!ResumeAllowed(from)) {
        ++resumeStats_.dropped;
        return;
    }
    if (role_ != ROLE_SERVER || peerCount_ < 2 || !resumeAgreed_) {
        ++resumeStats_.noSession;
        return;
    }
    const size_t slot = 1;
    PeerSlot& peer = slots_[slot];
    if (left_ || linkLost_ || peer.quitReceived) {
        ++resumeStats_.finished;
        return;
    }
    if (!TokenMatches(frame, kResumeTokenOffset)) {
        ++resumeStats_.wrongToken;
        return;
    }
    // Each attempt has a number above the last one taken; only the socket
    // that the last one came from may repeat it (its answer was lost).
    const uint32_t attempt = frame.GetU32(kResumeAttemptOffset);
    const bool sameSource = from == peer.address && fromPort == peer.port;
    const bool repeat = attempt == lastResumeAttempt_ && sameSource;
    if (attempt == 0 || attempt < lastResumeAttempt_ || (attempt == lastResumeAttempt_ && !sameSource)) {
        ++resumeStats_.replayed;
        return;
    }
    if (!TakeExpected(slot, frame.GetU32(kResumeExpectOffset))) {
        ++resumeStats_.inconsistent;
        return;
    }
    lastResumeAttempt_ = attempt;
    StopRejoin();
    peer.address = from;
    peer.port = fromPort;
    socket_->SetPeer(from, fromPort);
    Heard(slot);
    EndSuspension();
    NetFrame answer;
    ComposeResume(answer, FRAME_RESUMED, attempt, peer.expectedReceive);
    SendFrame(answer, from, fromPort);
    RestartHead(slot);
    if (repeat) {
        ++resumeStats_.repeated;
        return;
    }
    ++resumeStats_.accepted;
    if (resumedHook_) {
        auto hook = resumedHook_;
        hook();
    }
}

// --- Through the lobby -----------------------------------------------------

bool NetLink::CanRejoin() const {
    return usingDispatcher_ && resumeAgreed_ && resumeGrace_ > 0 && !left_ && !linkLost_ &&
           !rejoinStats_.lobbyCannot;
}

void NetLink::StartRejoinWait() {
    if (role_ != ROLE_SERVER || !CanRejoin() || rejoinTimer_ != kNoTimer) return;
    RejoinWait();
    if (!CanRejoin()) return;
    rejoinTimer_ = platform_.timers.Start(kRejoinRenewMs, false, [this](TimerId t) { OnRejoinTimer(t); });
}

void NetLink::OnRejoinTimer(TimerId id) {
    if (id != rejoinTimer_) return;
    rejoinTimer_ = kNoTimer;
    // Only while the client is still missing.
    if (role_ != ROLE_SERVER || slots_.size() < 2 || (!suspended_ && !slots_[1].waiting)) return;
    StartRejoinWait();
}

void NetLink::StopRejoin() {
    if (rejoinTimer_ != kNoTimer) platform_.timers.Kill(rejoinTimer_);
    rejoinTimer_ = kNoTimer;
    DropRejoinAnswer();
}

void NetLink::DropRejoinAnswer() {
    ++rejoinGeneration_;
    rejoinAsking_ = false;
}

void NetLink::AskRejoin(const std::string& url, void (NetLink::*take)(const std::optional<std::string>&)) {
    rejoinAsking_ = true;
    const uint32_t generation = rejoinGeneration_;
    std::weak_ptr<char> alive = alive_;
    platform_.http.GetFirstLineAsync(url, [this, alive, generation, take](std::optional<std::string> line) {
        if (alive.expired() || generation != rejoinGeneration_) return;
        rejoinAsking_ = false;
        (this->*take)(line);
    });
}

void NetLink::RejoinWait() {
    if (rejoinAsking_) return;  // the request before is still out
    const std::string proof = RejoinProof(resumeToken_, ++rejoinWaits_);
    if (proof.empty()) return;
    // As long as this side will wait: the grace, and before the suspension
    // the repetitions still to come.
    uint64_t ms = resumeGrace_;
    if (suspended_) {
        const uint64_t now = platform_.clock.NowMs();
        ms = suspendDeadlineMs_ > now ? suspendDeadlineMs_ - now : 0;
    } else if (slots_[1].silentSends < attemptLimit_) {
        ms += uint64_t(attemptLimit_ - slots_[1].silentSends) * resendInterval_;
    }
    const uint32_t seconds = uint32_t(std::clamp<uint64_t>((ms + 999) / 1000, 1, 3600));
    const std::string url = RejoinWaitAddress(baseAddress_, gameType_, LocalPort(),
                                              RejoinLock(RejoinKey(resumeToken_)), proof, seconds);
    ++rejoinStats_.waits;
    AskRejoin(url, &NetLink::OnRejoinWaitAnswer);
}

void NetLink::OnRejoinWaitAnswer(const std::optional<std::string>& line) {
    if (!line) return;  // asked again at the next renewal
    switch (ParseRejoinAnswer(*line).kind) {
        case RejoinAnswer::Kind::Waiting:
            ++rejoinStats_.waitsTaken;
            break;
        case RejoinAnswer::Kind::NoAbility:
            rejoinStats_.lobbyCannot = true;
            StopRejoin();
            break;
        default:
            break;
    }
}

void NetLink::RejoinLookup() {
    if (role_ != ROLE_CLIENT || !CanRejoin() || !resumeSocket_ || rejoinAsking_) return;
    rejoinLookupDueMs_ = platform_.clock.NowMs() + kRejoinLookupMs;
    const std::string url =
        RejoinSeekAddress(baseAddress_, gameType_, resumeSocket_->LocalPort(), RejoinKey(resumeToken_));
    ++rejoinStats_.lookups;
    AskRejoin(url, &NetLink::OnRejoinLookupAnswer);
}

void NetLink::OnRejoinLookupAnswer(const std::optional<std::string>& line) {
    if (!line) {
        // Not now: the lobby (or this side's way out) is not there.
        rejoinLookupDueMs_ = platform_.clock.NowMs() + kRejoinQuietMs;
        return;
    }
    const RejoinAnswer answer = ParseRejoinAnswer(*line);
    if (answer.kind == RejoinAnswer::Kind::NoAbility) {
        rejoinStats_.lobbyCannot = true;
        return;
    }
    if (answer.kind != RejoinAnswer::Kind::Found) return;
    ++rejoinStats_.found;
    rejoinAddress_ = answer.address;
    rejoinPort_ = answer.port;
    if (rejoinPort_ != slots_[0].port || rejoinAddress_ != slots_[0].address)
        SendResumeTo(rejoinAddress_, rejoinPort_);
}

// --- Reception ----------------------------------------------------------

void NetLink::OnReadable() {
    // Bounded, so that a flood cannot keep us here; the socket announces the
    // rest again.
    for (int i = 0; i < 256 && socket_ && socket_->HasPending(); ++i) {
        NetFrame frame;
        std::string from;
        uint16_t fromPort = 0;
        long size = socket_->ReceiveFrom(frame.Raw().data(), kFrameSize, from, fromPort);
        // Failed reads and datagrams of any other size than a frame's are dropped.
        if (size != long(kFrameSize)) continue;
        // A handler reached from here may call Connect, which replaces the socket; that is why the
        // loop tests socket_ anew on each turn.
        Process(frame, from, fromPort);
    }
}

int NetLink::FindSlot(const std::string& from, uint16_t fromPort) const {
    // A client's peerCount_ stays 1, so only slot 0 is searched. Port 0 marks a slot without a
    // peer, and both address and port must match.
    int inUse = std::min<int>(peerCount_, int(slots_.size()));
    for (int slot = 0; slot < inUse; ++slot)
        if (slots_[slot].port != 0 && slots_[slot].port == fromPort && slots_[slot].address == from)
            return slot;
    return -1;
}

void NetLink::Process(const NetFrame& frame, const std::string& from, uint16_t fromPort) {
    const uint8_t kind = frame.Kind();
    // Whatever a peer sends shows that it is there.
    const int peer = FindSlot(from, fromPort);
    if (peer >= 0) Heard(size_t(peer));
    switch (kind) {
        case FRAME_ECHO:
            OnEcho(frame, from, fromPort);
            return;
        case FRAME_JOIN:
            if (role_ == ROLE_SERVER) {
                OnJoinRequest(frame, from, fromPort);
            } else if (role_ == ROLE_NONE && joinSent_ && fromPort == slots_[0].port) {
                // Acceptance: from now on the server is known by the address it answered from.
                slots_[0].address = from;
                slots_[0].lastHeardMs = platform_.clock.NowMs();
                // One peer from now on: the system drops everyone else's
                // datagrams, so that a flood cannot crowd the server's out.
                socket_->ConnectTo(from, slots_[0].port);
                if (resumeOffered_ && std::equal(kResumeMark.begin(), kResumeMark.end(),
                                                 frame.Raw().begin() + kAdmitMarkOffset)) {
                    std::copy_n(frame.Raw().begin() + kAdmitTokenOffset, kResumeTokenSize,
                                resumeToken_.begin());
                    resumeAgreed_ = true;
                }
                role_ = ROLE_CLIENT;
                lookupPort_ = 0;
                if (idleProbeMs_ > 0) StartIdleProbe(idleProbeMs_);
                Notify(NOTIFY_CONNECTED);
            }
            return;
        case FRAME_LOOKUP:
            return;  // for the matchmaker, not for us
        case FRAME_RESUME:
        case FRAME_RESUMED:
            // Resume frames where this side can resume; from a peer that
            // cannot, they are what they always were (reliable frames).
            if (resumeGrace_ == 0 || (peer >= 0 && !resumeAgreed_)) break;
            if (kind == FRAME_RESUME && role_ == ROLE_SERVER) OnResume(frame, from, fromPort);
            return;
        case FRAME_PROBE:
            if (role_ == ROLE_SERVER) OnProbe(from, fromPort);
            return;
        case FRAME_BUSY:
        case FRAME_ADMIT:
            // One answer per probe, from the port the probe went to.
            if (role_ != ROLE_NONE || !usingDispatcher_ || probeAnswered_ || fromPort != serverPort_) return;
            probeAnswered_ = true;
            if (kind == FRAME_ADMIT) {
                slots_[0].address = serverAddress_;
                slots_[0].port = serverPort_;
                SendJoinRequest();
            } else {
                DispatcherRequest("SERVER_BUSY");
            }
            return;
        case FRAME_BECOME_SERVER:
            if (role_ != ROLE_NONE || lookupPort_ == 0 || fromPort != lookupPort_) return;
            role_ = ROLE_SERVER;
            lookupPort_ = 0;
            Notify(NOTIFY_SERVING);
            return;
        case FRAME_REDIRECT:
            if (role_ != ROLE_NONE || lookupPort_ == 0 || fromPort != lookupPort_) return;
            OnRedirect(frame);
            return;
        default:
            break;
    }

    const int slot = peer;
    if (slot < 0) return;  // not a peer of ours
    currentSlot_ = static_cast<uint8_t>(slot);
    if (kind == FRAME_ACK)
        OnAck(size_t(slot), frame.GetU32(1));
    else
        OnReliable(size_t(slot), frame);
}

void NetLink::OnAck(size_t slot, uint32_t n) {
    PeerSlot& peer = slots_[slot];
    if (peer.sendQueue.empty() || peer.sendQueue.front().sequence != n) return;
    if (peer.resendTimer != kNoTimer) platform_.timers.Kill(peer.resendTimer);
    peer.resendTimer = kNoTimer;
    peer.attempts = 0;
    peer.silentSends = 0;
    peer.sendQueue.pop_front();
    if (!peer.sendQueue.empty()) {
        TransmitHead(slot);
        peer.attempts = 1;
        peer.silentSends = 1;
        StartResendTimer(slot);
    }
}

void NetLink::OnReliable(size_t slot, const NetFrame& frame) {
    PeerSlot& peer = slots_[slot];
    const uint32_t n = frame.Sequence();
    auto acknowledge = [&] {
        NetFrame ack;
        ack.SetKind(FRAME_ACK);
        ack.SetU32(1, n);
        SendFrame(ack, peer.address, peer.port);
    };
    if (n < peer.expectedReceive || peer.quitReceived) {
        // A repetition: its acknowledgement was lost, so this one goes
        // twice. Or anything after a quit: acknowledged so that it stops.
        acknowledge();
        acknowledge();
        return;
    }
    if (n > peer.expectedReceive) return;                    // ahead of a lost frame; it comes again
    if (deliveryQueue_.size() >= kDeliveryQueueCap) return;  // full: the sender repeats it later
    acknowledge();
    ++peer.expectedReceive;
    if (frame.Kind() == FRAME_QUIT) peer.quitReceived = true;
    deliveryQueue_.push_back(QueuedFrame{frame, n});
    StartPollTimer();
    if (usingDispatcher_ && frame.Kind() == FRAME_QUIT) DispatcherEnd();
}

void NetLink::StartPollTimer() {
    // Each accepted frame starts a repeating timer up to the cap. Beyond it the running timers
    // drain the queue, since a timer ends only when it finds the queue empty.
    if (pollTimers_.size() >= kMaxPollTimers) return;
    TimerId id = platform_.timers.Start(kDeliveryPollMs, true, [this](TimerId t) { OnPollTimer(t); });
    if (id != kNoTimer) pollTimers_.push_back(id);
}

void NetLink::OnPollTimer(TimerId id) {
    if (deliveryQueue_.empty()) {
        platform_.timers.Kill(id);
        pollTimers_.erase(std::remove(pollTimers_.begin(), pollTimers_.end(), id), pollTimers_.end());
        return;
    }
    // A front frame whose number is not yet due stays queued, and the timer keeps running to try
    // again on a later tick.
    if (deliveryQueue_.front().sequence != nextDelivery_) return;
    // Taken off the queue before the application sees it: its handler may
    // run a nested loop in which further ticks happen.
    incoming_ = deliveryQueue_.front().frame;
    deliveryQueue_.pop_front();
    Notify(incoming_.Kind() == FRAME_QUIT ? NOTIFY_CLOSED : NOTIFY_FRAME);
}

void NetLink::OnJoinRequest(const NetFrame& frame, const std::string& from, uint16_t fromPort) {
    if (peerCount_ > expectedClients_ || frame.Get(1) != gameType_) return;
    size_t slot = size_t(peerCount_);
    slots_[slot].address = from;
    slots_[slot].port = fromPort;
    slots_[slot].lastHeardMs = platform_.clock.NowMs();
    // Its datagrams go first, whatever else arrives.
    socket_->SetPeer(from, fromPort);
    NetFrame accept;
    accept.SetKind(FRAME_JOIN);
    // Only a client that said it can resume gets the mark and a token; any
    // other gets the acceptance as it always was.
    resumeAgreed_ = resumeGrace_ > 0 &&
                    std::equal(kResumeMark.begin(), kResumeMark.end(), frame.Raw().begin() + kJoinMarkOffset);
    if (resumeAgreed_) {
        if (platform_.random) {
            platform_.random->Fill(resumeToken_.data(), resumeToken_.size());
        } else {
            std::random_device device;
            for (uint8_t& b : resumeToken_) b = static_cast<uint8_t>(device());
        }
        accept.Write(kAdmitMarkOffset, kResumeMark);
        accept.Write(kAdmitTokenOffset, resumeToken_);
    }
    SendFrame(accept, from, fromPort);
    ++peerCount_;
    admittedCount_ = peerCount_;
    if (idleProbeMs_ > 0) StartIdleProbe(idleProbeMs_);
    if (int(slot) == expectedClients_) Notify(NOTIFY_CLIENT_JOINED);
}

void NetLink::OnProbe(const std::string& from, uint16_t fromPort) {
    // admittedCount_ runs ahead of peerCount_ to reserve places. With one expected client, the
    // first probe raises it from 1 to 2 and the second is told busy.
    if (admittedCount_ > expectedClients_) {
        SendControl(FRAME_BUSY, from, fromPort);
        return;
    }
    ++admittedCount_;
    SendControl(FRAME_ADMIT, from, fromPort);
}

void NetLink::OnEcho(const NetFrame& frame, const std::string& from, uint16_t fromPort) {
    // Answered to anyone, in any role, within the limits; nothing else
    // changes. Our answers carry a mark and a marked echo is not answered,
    // so that one forged datagram cannot set two NetLinks echoing each other
    // for ever.
    if (std::equal(kEchoAnswerMark.begin(), kEchoAnswerMark.end(), frame.Raw().begin() + 1)) return;
    if (!EchoAllowed(from, fromPort)) {
        ++echoesDropped_;
        return;
    }
    ++echoesAnswered_;
    NetFrame answer;
    answer.SetKind(FRAME_ECHO);
    answer.Write(1, kEchoAnswerMark);
    SendFrame(answer, from, fromPort);
}

bool NetLink::EchoAllowed(const std::string& from, uint16_t fromPort) {
    const uint64_t now = platform_.clock.NowMs();
    // A source is entered only while the total has room, so the table holds
    // only sources answered lately; and a source over its own limit uses up
    // nothing of the total, so one flooder cannot silence the other probers.
    const bool limitTotal = echoLimits_.total != 0;
    // A limit of 0 means no limit, here and for the single source. The total is only tested at
    // this point and charged at the end, after the source has passed.
    if (limitTotal && !echoTotal_.Ready(now)) return false;
    if (echoLimits_.perSource != 0) {
        std::string key = from;
        key += ':';
        key += std::to_string(fromPort);
        auto it = echoSources_.find(key);
        if (it == echoSources_.end()) {
            // A full table is first cleared of sources whose bucket reads Full. If that frees
            // nothing, the new source is refused while known ones are still served.
            if (echoSources_.size() >= kMaxEchoSources) {
                for (auto at = echoSources_.begin(); at != echoSources_.end();)
                    at = at->second.Full(now) ? echoSources_.erase(at) : std::next(at);
                if (echoSources_.size() >= kMaxEchoSources) return false;
            }
            it = echoSources_
                     .emplace(std::move(key), TokenBucket(echoLimits_.perSource, echoLimits_.perSource, now))
                     .first;
        }
        if (!it->second.Take(now)) return false;
    }
    if (limitTotal) echoTotal_.Take(now);
    return true;
}

void NetLink::OnRedirect(const NetFrame& frame) {
    // Bytes 1 to 4 hold the port and the address starts at byte 5: 0x88 0x13 0 0 reads as 0x1388,
    // port 5000.
    uint32_t port = frame.GetU32(1);
    if (port == 0 || port > 65535) return;
    // The address must end within the payload.
    bool terminated = false;
    for (size_t i = 5; i < kPayloadEnd; ++i) {
        if (frame.Get(i) == 0) {
            terminated = true;
            break;
        }
    }
    // ReadText would return unterminated text as well, so the scan above has to decide whether the
    // address is complete.
    std::string address = frame.ReadText(5);
    if (!terminated || address.empty()) return;
    slots_[0].address = address;
    slots_[0].port = static_cast<uint16_t>(port);
    SendJoinRequest();
}

// --- Dispatcher ---------------------------------------------------------

std::string NetLink::StartRequestAddress(std::string_view modeWord) const {
    std::string url = baseAddress_;
    url += "/start.asp?type=";
    url += gameTypeText_;
    url += "&port=";
    url += ownPortText_;
    url += "&mode=";
    url += modeWord;
    url += "&ID=";
    // The ID is encoded because it came from the dispatcher's answer and could hold characters
    // such as "&" that would split the query. It is empty before the first "Client" answer.
    url += PercentEncode(sessionId_);
    return url;
}

bool NetLink::DispatcherRequest(std::string_view modeWord) {
    // Also serves as the stop for repeated searches: once a role is set, no further request is
    // made.
    if (role_ != ROLE_NONE || !socket_) return false;
    std::string url = StartRequestAddress(modeWord);
    if (url.size() > kMaxRequestLength) {
        Fail(LinkFailure::LobbyNoAnswer, baseAddress_, 0, "the address is too long");
        return false;
    }
    std::optional<std::string> line = platform_.http.GetFirstLine(url);
    if (!line) {
        Fail(LinkFailure::LobbyNoAnswer, baseAddress_, 0, platform_.http.LastError());
        return false;
    }
    // The request blocked; the session may have moved on meanwhile only
    // through this call, so the role is still ours to set.
    DispatcherAnswer answer = ParseDispatcherAnswer(*line);
    if (answer.first == "Server") {
        role_ = ROLE_SERVER;
        Notify(NOTIFY_SERVING);
        return true;
    }
    if (answer.first != "Client") {
        Fail(LinkFailure::LobbyBadAnswer, baseAddress_, 0);
        return false;
    }
    serverAddress_ = answer.serverAddress;
    serverPort_ = answer.serverPort;
    sessionId_ = answer.sessionId;
    probeAnswered_ = false;
    // Started before the probe is sent, so a server that stays silent leads to a SERVER_NORESPONSE
    // request. The answer itself comes later through OnReadable.
    TimerId id = platform_.timers.Start(kProbeTimeoutMs, false, [this](TimerId t) { OnProbeTimer(t); });
    if (id != kNoTimer) probeTimers_.push_back(id);
    if (SendControl(FRAME_PROBE, serverAddress_, serverPort_) == long(kFrameSize)) return true;
    // The probe timer is already running, so even after this failure it can still ask the
    // dispatcher for another server.
    FailedSendTo(serverAddress_, serverPort_);
    return false;
}

void NetLink::OnProbeTimer(TimerId id) {
    // The id is removed first, since DispatcherRequest may add a new timer to the same list.
    probeTimers_.erase(std::remove(probeTimers_.begin(), probeTimers_.end(), id), probeTimers_.end());
    // Every probe timer tests the one flag, so an early timer may cut a later
    // probe's wait short. Once a role is reached the search is over.
    if (!probeAnswered_ && role_ == ROLE_NONE) DispatcherRequest("SERVER_NORESPONSE");
}

void NetLink::DispatcherEnd() {
    std::string url = baseAddress_;
    url += "/end.asp?port=";
    url += ownPortText_;
    url += "&mode=";
    // The mode is read from role_, so this has to run before a Reset clears it.
    url += role_ == ROLE_SERVER ? "Server" : "Client";
    if (url.size() > kMaxRequestLength) return;
    // The answer is not looked at; the session ends on this side whatever the dispatcher replies.
    platform_.http.GetFirstLine(url);
}

}  // namespace gin
