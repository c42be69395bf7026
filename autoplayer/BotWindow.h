// The computer opponent's event-handling object: its timers, the link
// events and the delivered game messages. It has no picture: it is built on
// the platform's timers and event loop, so that the same object runs under
// Qt in the program and in virtual time in the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "autoplayer/Strategy.h"
#include "net/NetLink.h"

namespace gin {

// The parts of the command line that the computer opponent acts on.
struct BotCommandLine {
    std::string host;
    std::string modeWord;
    // The fourth part: "standard" or "expert"; without it, standard.
    std::string levelWord;
    BotLevel level = BotLevel::Standard;
    bool levelKnown = true;  // false: a fourth part that names no level (played as standard)
};
// "/", host, "/", mode word, "/", level: each part ends at the next "/" or
// at the end; the text before the first "/" is dropped; leading blanks of
// the host, the mode word and the level are removed. A missing part is empty.
BotCommandLine ParseBotCommandLine(std::string_view line);

inline constexpr const char* kJoinModeWord = "GameServer";
inline constexpr std::uint32_t kJoinDelayMs = 100;      // timer 1
inline constexpr std::uint32_t kJoinTimeoutMs = 30000;  // timer 2
inline constexpr std::uint32_t kKeepAliveMs = 10000;    // timer 3
inline constexpr std::uint32_t kChatReplyDelayMs = 500;
inline constexpr std::uint32_t kBotAttemptLimit = 5;  // as gin's default
inline constexpr std::uint32_t kBotResendIntervalMs = 10000;
// How long a lost link is waited for (and come back to) by default, as gin's.
inline constexpr std::uint32_t kBotResumeGraceMs = 180000;

// Why the computer opponent ended.
enum class BotEnd : std::uint8_t {
    LinkEnded,      // the link closed, or NetLink reported serving: a normal end
    ConnectFailed,  // the socket could not be set up
    NotAccepted,    // no game server accepted the join in time
    NoJoinMode,     // the mode word was not "GameServer"
};

class BotWindow : public BotIo {
  public:
    using CloseHandler = std::function<void(BotEnd)>;

    // The link must already have the computer opponent's attempt limit and
    // resend interval; the window becomes its notify handler.
    BotWindow(NetLink& link, Timers& timers, EventLoop& loop, BotGameState& state, CloseHandler onClose);
    ~BotWindow() override;
    BotWindow(const BotWindow&) = delete;
    BotWindow& operator=(const BotWindow&) = delete;

    // The game server to join and the mode word of the command line; set
    // before Create.
    void SetServer(std::string host, std::string modeWord) {
        serverHost_ = std::move(host);
        modeWord_ = std::move(modeWord);
    }
    // Window creation: not connected, timer 1 started.
    void Create();
    void OnNetNotify(NotifyCode code);

    std::uint8_t Connected() const { return connected_; }
    bool Closed() const { return closed_; }
    BotPlayer& Player() { return player_; }

    // BotIo
    NetFrame& Outgoing() override { return link_.Outgoing(); }
    void Send() override { link_.SendReliable(0); }
    void HoldDelivery() override { link_.HoldDelivery(); }
    void AdvanceDelivery() override { link_.AdvanceDelivery(); }
    bool ResumeAgreed() const override { return link_.ResumeAgreed(); }
    void PumpWait(std::uint32_t ms) override { loop_.PumpWait(ms); }
    bool Stopped() const override { return closed_; }
    // Every chat line gets the same answer, half a second later.
    void ChatReceived(const std::string& text) override;

  private:
    void OnJoinTimer();
    void OnJoinTimeout();
    void OnKeepAliveTimer();
    void StartTimer(TimerId& id, std::uint32_t ms, void (BotWindow::*handler)());
    void HandleFrame();
    void Close(BotEnd why);

    NetLink& link_;
    Timers& timers_;
    EventLoop& loop_;
    BotGameState& state_;
    CloseHandler onClose_;
    BotPlayer player_;
    std::string serverHost_;
    std::string modeWord_;
    std::uint8_t connected_ = FLAG_NO;
    bool closed_ = false;
    TimerId timer1_ = kNoTimer;
    TimerId timer2_ = kNoTimer;
    TimerId timer3_ = kNoTimer;
};

}  // namespace gin
