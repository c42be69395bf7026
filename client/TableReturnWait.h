// The table while a lost opponent is waited for: NetLink holds the match for
// the grace time when both sides can come back to it; meanwhile the status
// bar counts the time down (on NetLink's clock, or by its own steps without
// one), moves are ignored and the Stop waiting button (or Escape) gives the
// wait up: the lost link then ends the match as it always did. The grace
// time is a setting of the Internet play menu (client/TableMenus.h).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "client/TableLayout.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

class QPushButton;
class QWidget;

namespace gin {

class GameState;
class NetLink;
class TableStatusBar;

// "Connection lost: waiting for NAME to come back (2:41)", the time left in
// whole seconds rounded up.
QString ReturnCountdownText(const QString& name, std::uint64_t remainingMs);

class TableReturnWait {
  public:
    // What the wait asks of the window around it.
    struct Hooks {
        std::function<void()> began;  // the wait began: nothing is played now
        std::function<void()> ended;  // the opponent is back
    };
    // Stop waiting: right of the piles, in table units, where nothing else
    // lies while a hand is played.
    static constexpr Rect kGiveUpRect{462, 180, 582, 202};

    // The Stop waiting button goes onto `table`, hidden; the wait follows
    // NetLink's suspend hook from now on.
    TableReturnWait(NetLink& link, Timers& timers, const Clock* clock, const GameState& game,
                    TableStatusBar& status, QWidget& table, Hooks hooks);
    ~TableReturnWait();
    TableReturnWait(const TableReturnWait&) = delete;
    TableReturnWait& operator=(const TableReturnWait&) = delete;

    // NetLink holds the match for the lost opponent.
    bool Waiting() const;
    QPushButton* GiveUpButton() const { return giveUpButton_; }
    // The wait given up (the button, Escape): as a lost link, its box, then
    // the end of the match.
    void GiveUp();

  private:
    void OnSuspended(bool suspended);
    void ShowCountdown();
    void Stop();

    NetLink& link_;
    Timers& timers_;
    const Clock* clock_;
    const GameState& game_;
    TableStatusBar& status_;
    Hooks hooks_;
    QPushButton* giveUpButton_ = nullptr;
    TimerId countdownTimer_ = kNoTimer;
    // Where the countdown stands when it counts by itself.
    std::uint64_t countdownLeftMs_ = 0;
};

}  // namespace gin
