// Two-character card notation: rank A 2 3 4 5 6 7 8 9 T J Q K and suit S C D H,
// case-insensitive, for tools, tests and logs.
#pragma once

#include <string>
#include <string_view>

#include "cards/CardCode.h"

namespace gin {

// The code of a card written as two characters, or 0 when the text is not a card.
CardCode ParseCard(std::string_view text);

// The two-character name of a card 1..52 ("AS", "TD", "KH"); "--" for anything else.
std::string CardName(CardCode code);

}  // namespace gin
