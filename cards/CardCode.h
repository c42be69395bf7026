// Card codes, flag bytes and the small constants shared by every part of the game.
#pragma once

#include <cstdint>

namespace gin {

// One byte names a card: 0 is "no card" (and the stock's back), 1..48 are the
// ranks two to king with four codes per rank in the suit order spades, clubs,
// diamonds, hearts, and 49..52 are the aces in the same suit order.
using CardCode = std::uint8_t;

inline constexpr CardCode kNoCard = 0;
inline constexpr int kCardCount = 52;

// Every yes/no byte of the game holds one of these two values; 255 also means
// "none" for slot and pile indices.
inline constexpr std::uint8_t FLAG_YES = 254;
inline constexpr std::uint8_t FLAG_NO = 255;
inline constexpr std::uint8_t kNoSlot = 255;

// Indices of the three piles on the table.
inline constexpr std::uint8_t PILE_KNOCK = 0;
inline constexpr std::uint8_t PILE_STOCK = 1;
inline constexpr std::uint8_t PILE_UPCARD = 2;

// Suit codes as stored in the deck table. Their numeric order (spades,
// diamonds, clubs, hearts) is the order in which the meld finder scans suits.
inline constexpr std::uint8_t SUIT_SPADES = 10;
inline constexpr std::uint8_t SUIT_DIAMONDS = 30;
inline constexpr std::uint8_t SUIT_CLUBS = 50;
inline constexpr std::uint8_t SUIT_HEARTS = 70;

// Position of a suit within the four codes of a rank.
enum SuitPosition : std::uint8_t { kSpades = 0, kClubs = 1, kDiamonds = 2, kHearts = 3 };

// The turn phase, seen by each side from its own player 0.
enum TurnPhase : std::uint8_t {
    PhaseIdle = 0,          // no hand is in play
    PhaseOpponent = 1,      // the opponent's turn; the own hand may be arranged
    PhaseDiscard = 2,       // discard a raised card, or knock with it
    PhaseUpcardFirst = 3,   // take the upcard or pass (first offer)
    PhaseUpcardSecond = 4,  // take the upcard or pass (the opponent passed first)
    PhaseStockOnly = 5,     // both passed: draw from the stock only
    PhaseDraw = 6,          // draw from the stock or take the top of the discard pile
    PhaseMoving = 7,        // a move is being carried out or shown
};

// Code of the card with the given rank (1 ace .. 13 king) and suit position.
constexpr CardCode MakeCard(int rank, int suitPosition) {
    return rank == 1 ? static_cast<CardCode>(49 + suitPosition)
                     : static_cast<CardCode>(1 + 4 * (rank - 2) + suitPosition);
}

// Suit position (0 spades, 1 clubs, 2 diamonds, 3 hearts) of a card 1..52.
constexpr int SuitPositionOf(CardCode code) {
    return code >= 49 ? code - 49 : (code - 1) % 4;
}

}  // namespace gin
