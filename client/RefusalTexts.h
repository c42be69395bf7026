// What the status bar says when the rules refuse a move of the player: one
// text per reason (and, where the words differ, per kind of move).
#pragma once

#include <QString>

#include "cards/GameState.h"
#include "match/Move.h"

namespace gin {

// The text for `move` refused for `why` in `game`; empty for a refusal the
// player is not told about (nothing is in play, a movement is shown).
QString LocalRefusalText(LocalRefusal why, const Move& move, const GameState& game);

}  // namespace gin
