// Game > Hint: the move the expert computer opponent would make in the
// player's place, found by the same search from the player's own view (its
// hand and what both have seen face up, never the opponent's cards or the
// stock's order), written into the status bar and marked on the table until
// the next move. Only against the computer: between two people a hint would
// help one of them unasked.
#pragma once

#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>

#include "autoplayer/ExpertDecider.h"
#include "cards/GameState.h"
#include "client/TableViewport.h"
#include "match/Move.h"

class QPainter;

namespace gin {

class MatchRecorder;
class TableRenderer;
class TableStatusBar;

class TableHint {
  public:
    // What the hint asks of the window around it.
    struct Hooks {
        std::function<bool()> busy;                // a sequence of the flow is shown
        std::function<bool(const Move&)> allowed;  // the flow would play the move now
        std::function<void()> update;              // the view repainted
        std::function<QRect()> passButton;         // the Pass button in the view; empty while hidden
    };

    // The search runs on `background` (inside the call without one).
    TableHint(const GameState& game, const TableRenderer& renderer, const MatchRecorder& recorder,
              TableStatusBar& status, Background* background, Hooks hooks);

    // The command: the search is started for the position as it is, or the
    // status bar says why there is no hint now.
    void Show();
    // The mark of the hint given for this position, over the table as the
    // viewport shows it; a hint of an earlier position goes.
    void Paint(QPainter& p, const TableViewport& viewport);

  private:
    // What the hint was given for: the phase and the cards of the position.
    std::uint64_t Position() const;

    const GameState& game_;
    const TableRenderer& renderer_;
    const MatchRecorder& recorder_;
    TableStatusBar& status_;
    Hooks hooks_;
    struct GivenHint {
        Move move;
        std::uint64_t position = 0;
    };
    std::optional<GivenHint> hint_;
    ExpertDecider search_;
};

}  // namespace gin
