#include "autoplayer/BotWindow.h"

namespace gin {

namespace {

std::string_view DropLeadingBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    return s;
}

// The text up to the next "/" (or the end), and the rest after that "/".
std::string_view TakePart(std::string_view& rest) {
    const std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    return part;
}

}  // namespace

BotCommandLine ParseBotCommandLine(std::string_view line) {
    BotCommandLine out;
    std::string_view rest = line;
    TakePart(rest);  // whatever precedes the first "/"
    rest = DropLeadingBlanks(rest);
    out.host = std::string(TakePart(rest));
    rest = DropLeadingBlanks(rest);
    out.modeWord = std::string(TakePart(rest));
    rest = DropLeadingBlanks(rest);
    out.levelWord = std::string(TakePart(rest));
    if (!out.levelWord.empty() && !ParseBotLevel(out.levelWord, out.level)) {
        out.level = BotLevel::Standard;
        out.levelKnown = false;
    }
    return out;
}

BotWindow::BotWindow(NetLink& link, Timers& timers, EventLoop& loop, BotGameState& state,
                     CloseHandler onClose)
    : link_(link),
      timers_(timers),
      loop_(loop),
      state_(state),
      onClose_(std::move(onClose)),
      player_(state, *this) {
    link_.SetNotify([this](NotifyCode code) { OnNetNotify(code); });
}

BotWindow::~BotWindow() {
    link_.SetNotify(nullptr);
    for (TimerId id : {timer1_, timer2_, timer3_})
        if (id != kNoTimer) timers_.Kill(id);
}

void BotWindow::Create() {
    connected_ = FLAG_NO;
    StartTimer(timer1_, kJoinDelayMs, &BotWindow::OnJoinTimer);
}

void BotWindow::StartTimer(TimerId& id, std::uint32_t ms, void (BotWindow::*handler)()) {
    if (id != kNoTimer) timers_.Kill(id);
    id = timers_.Start(ms, false, [this, &id, handler](TimerId fired) {
        if (fired != id) return;
        id = kNoTimer;  // every timer runs once unless it is started again
        (this->*handler)();
    });
}

void BotWindow::OnJoinTimer() {
    if (closed_) return;
    if (modeWord_ == kJoinModeWord && !link_.Connect(1, serverHost_, CONNECT_JOIN, kGameType)) {
        Close(BotEnd::ConnectFailed);
        return;
    }
    if (!closed_) StartTimer(timer2_, kJoinTimeoutMs, &BotWindow::OnJoinTimeout);
}

void BotWindow::OnJoinTimeout() {
    if (closed_ || link_.GetRole() != ROLE_NONE) return;
    Close(modeWord_ == kJoinModeWord ? BotEnd::NotAccepted : BotEnd::NoJoinMode);
}

void BotWindow::OnKeepAliveTimer() {
    if (closed_) return;
    if (connected_ == FLAG_YES) {
        ComposeBare(Outgoing(), FRAME_KEEPALIVE);
        link_.SendReliable(0);
    }
    StartTimer(timer3_, kKeepAliveMs, &BotWindow::OnKeepAliveTimer);
}

void BotWindow::OnNetNotify(NotifyCode code) {
    if (closed_) return;
    switch (code) {
        case NOTIFY_FRAME:
            HandleFrame();
            return;
        case NOTIFY_SERVING:  // the computer opponent never serves
        case NOTIFY_CLOSED:
            Close(BotEnd::LinkEnded);
            return;
        case NOTIFY_CONNECTED:
            connected_ = FLAG_YES;
            ComposePlayerName(Outgoing(), state_.players[0].name);
            link_.SendReliable(0);
            StartTimer(timer3_, kKeepAliveMs, &BotWindow::OnKeepAliveTimer);
            return;
        default:
            return;  // sent only to a game server
    }
}

void BotWindow::HandleFrame() {
    // A copy: the next frame may be delivered into the incoming buffer
    // during the waits of the turn or of a chat answer. The match flow
    // releases the frame: a chat line before its answer's wait, any other
    // message after the whole turn it starts; a message that does not fit is
    // dropped but released all the same.
    const NetFrame in = link_.Incoming();
    player_.HandleMessage(in);
}

void BotWindow::ChatReceived(const std::string&) {
    PumpWait(kChatReplyDelayMs);
    if (!closed_) link_.SendChat(ChatReplyLine(state_.players[0].name));
}

void BotWindow::Close(BotEnd why) {
    if (closed_) return;
    closed_ = true;
    player_.GetStrategy().Cancel();  // a move found after this is never played
    for (TimerId* id : {&timer1_, &timer2_, &timer3_}) {
        if (*id != kNoTimer) timers_.Kill(*id);
        *id = kNoTimer;
    }
    if (onClose_) onClose_(why);
}

}  // namespace gin
