// The table's session: what opens it, runs it and ends it. The start-up
// sequence (timer 1: the start dialogs, then NetLink opened in the chosen
// mode), the return to the start dialogs after a failure, the client's
// 30 s wait for its server (timer 2) and its Cancel button, the invite
// code shown while a game hosted online waits, the online autocheck
// (timer 3), NetLink's notifications and hooks, the computer opponent
// started beside the table, and the match flow that plays over the link.
//
// On the screen the session changes only its own two widgets on the table
// and the status bar's first pane (the waiting texts and the notice of a
// silent opponent); the window around it presents the flow (the
// MatchObserver given here) and does what the Hooks ask.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "cards/GameState.h"
#include "match/MatchFlow.h"
#include "net/NetLink.h"
#include "platform/Background.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Meeting.h"
#include "platform/NetNotify.h"
#include "platform/Timers.h"

class QLabel;
class QPushButton;
class QWidget;

namespace gin {

class ClientSettings;
class MatchRecorder;
class TableStatusBar;
struct TableOptions;
struct TablePrompts;

// The objects that live for the whole run, built by main() (or a test) and
// lent to the window.
struct TableServices {
    NetLink& link;
    GameState& game;
    DeckTable& deck;
    Timers& timers;
    EventLoop& loop;
    ClientSettings& settings;
    // Meeting through the lobby with ICE and invite codes; none where the
    // platform cannot (the simulated one).
    Meeting* meeting = nullptr;
    // Where the hints' searches run; inside the call without one (the
    // simulated platform, where runs must repeat).
    Background* background = nullptr;
    // The clock NetLink runs on, for the countdown while a lost opponent is
    // waited for; without it the window counts the seconds itself.
    const Clock* clock = nullptr;
};

// Quick-start orders from the command line. They only fill in what the start
// dialog would ask; with none of them set the start dialog is shown.
struct QuickStart {
    QString name;           // --name
    int mode = -1;          // --serve 0, --join 1, --lookup 2, --host-online 3, --invite 4; -1 none
    QString address;        // --join HOST, --lookup ADDRESS, the lobby of --host-online and --invite
    QString invite;         // --invite CODE
    bool computer = false;  // --computer: serve and launch the computer opponent
    int level = -1;         // --level: the computer opponent's level for this run; -1 the stored one
    bool Active() const { return mode >= 0 || computer; }
};

class TableSession {
  public:
    // What the session asks of the window around it.
    struct Hooks {
        // Before the start dialogs: the settings and the card pictures read;
        // `level` is the command line's computer level (-1: the stored one).
        std::function<void(int level)> loadSettings;
        std::function<void(const QString&)> title;  // the window's title
        std::function<void()> close;                // the window closes (Exit, the opponent gone)
        std::function<void()> attention;            // the player is called to the table
    };

    // The widgets go onto `table` (the view); the flow presents through
    // `observer`. The start-up timer starts at once (100 ms).
    TableSession(const TableServices& services, MatchObserver& observer, TablePrompts& prompts,
                 TableStatusBar& status, const TableOptions& options, MatchRecorder& recorder, QWidget* table,
                 QuickStart quick, Hooks hooks);
    ~TableSession();
    TableSession(const TableSession&) = delete;
    TableSession& operator=(const TableSession&) = delete;

    // ---- start-up ----
    // The start-up sequence of timer 1: the start dialogs, then the session
    // opened in the chosen mode; false when the player chose "Exit" there.
    bool RunStartup();
    // A network error while the session is being opened: the attempt is
    // given up, the box shows `errorText` (none when it is empty, as for
    // Cancel), and its OK leads back to the start dialogs, every question
    // asked again with the last choices filled in, so that the player can
    // correct them and try again. Not from inside NetLink's notifications.
    void ReturnToStart(const QString& errorText);
    // How many times the start dialogs were asked for.
    int StartsAsked() const { return startsAsked_; }
    // The Cancel button shown while a client waits for its server's answer
    // (at most 30 s): it does what ReturnToStart does, without a box.
    QPushButton* CancelButton() const { return cancelButton_; }
    // The invite code shown on the table while a game hosted online waits.
    QLabel* InviteLabel() const { return inviteLabel_; }

    // ---- the link ----
    NetLink& Link() { return link_; }
    // The slot NetLink sends to: 1 on the game server, 0 on a client.
    std::uint8_t OpponentSlot() const;
    // Sends what the codec wrote into NetLink's outgoing buffer to the opponent.
    void Send();
    // NetLink's notification of the session (tests may feed one).
    void OnNetNotify(NotifyCode code);
    // The opponent has answered: both sides play.
    bool Connected() const { return connected_ == FLAG_YES; }
    // A session has been asked for (a server started with F2, a client's
    // attempt): the computer opponent can no longer be started.
    bool ConnectStarted() const { return connectStarted_ == FLAG_YES; }
    // The opponent quit or the link was lost.
    bool OpponentLeft() const { return opponentLeft_ != 0; }
    // The player's name as the start dialog gave it.
    const QString& PlayerName() const { return playerName_; }
    // The keep-alive every `TableOptions::autocheck` ms while connected;
    // restarted when the choice changes.
    void StartAutocheck();
    bool AutocheckRunning() const { return timer3_ != kNoTimer; }
    // The session is left (once): the opponent is told unless it left first.
    void Shutdown();
    // Whether the session may end now: a match in progress is asked about
    // first (with `ask`; No is the default) and, left, recorded as abandoned.
    bool ConfirmLeave(bool ask);

    // ---- the match ----
    MatchFlow& Flow() { return *flow_; }
    const MatchFlow& Flow() const { return *flow_; }
    // Which end of the link this side is, as NetLink says.
    void SyncSide();
    // From the first hand of a match dealt to the question after its end.
    void SetMatchUnderway(bool underway) { matchUnderway_ = underway; }
    // A match has been dealt and is not over: closing the window asks first
    // and records the match as abandoned.
    bool MatchInProgress() const;

    // ---- the computer opponent ----
    // Where the computer opponent's program lies; empty when it is not found.
    static QString ComputerOpponentPath();
    // Whether F2 may start it now: installed, and no session asked for yet.
    bool ComputerMayStart() const;
    void LaunchComputerOpponent();

  private:
    // The pane-0 text while a server waits for its opponent (with the hint
    // of F2 where the computer opponent is installed).
    QString WaitingText() const;
    void OnTimer1();
    void OnTimer2();
    void OnTimer3();
    void OnMeetingFailed();
    // NetLink's waiting hook: the opponent has not answered two repetitions,
    // or (false) has been heard again.
    void OnOpponentSilent(bool waiting);
    void SendBare(std::uint8_t kind);
    void KillTimer(TimerId& timer);

    NetLink& link_;
    Meeting* meeting_ = nullptr;
    GameState& game_;
    Timers& timers_;
    TablePrompts& prompts_;
    TableStatusBar& status_;
    const TableOptions& options_;
    MatchRecorder& recorder_;
    QuickStart quick_;
    Hooks hooks_;

    std::unique_ptr<MatchFlow> flow_;
    std::uint8_t connected_ = FLAG_NO;
    int opponentLeft_ = 0;
    std::uint8_t connectStarted_ = FLAG_NO;
    QString playerName_;
    bool left_ = false;
    bool matchUnderway_ = false;
    bool computerPending_ = false;
    int startsAsked_ = 0;

    TimerId timer1_ = kNoTimer;
    TimerId timer2_ = kNoTimer;
    TimerId timer3_ = kNoTimer;

    QPushButton* cancelButton_ = nullptr;
    QLabel* inviteLabel_ = nullptr;
    // What the widgets' signals are connected to: the connections end with
    // the session, before the widgets do.
    QObject receiver_;
};

}  // namespace gin
