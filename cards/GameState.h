// The whole of one match as one side sees it, and the operations that carry
// out the rules on it. Player 0 is always the local side, player 1 the
// opponent. Both programs and every tool use this one class; the few places
// where the client and the computer opponent differ are chosen by the
// `GameFlavor` given at construction.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cards/CardCode.h"
#include "cards/DeckTable.h"

namespace gin {

// One card position, in a hand or on the table (where it lies on gin's
// table is client/TableLayout.h's).
struct HandSlot {
    std::uint8_t present = 0;  // FLAG_YES holds a card, FLAG_NO empty
    CardCode card = 0;
    std::uint8_t raised = 0;  // hand: selected or just drawn; pile: highlight
};

inline constexpr int kHandSlots = 11;  // ten cards plus the drawn one in slot 10
inline constexpr int kHandCards = 10;
inline constexpr std::size_t kMaxNameLength = 15;

struct PlayerRecord {
    HandSlot slots[kHandSlots];
    std::uint8_t faceUp = 0;    // FLAG_NO: drawn as backs
    std::int32_t turnMark = 0;  // FLAG_YES while it is this player's turn
    std::string name;
    std::int32_t score = 0;
    std::vector<std::string> history;  // running score after each finished hand
    std::int32_t gamesWon = 0;
    std::uint8_t handsWon = 0;
};

struct DeckEntry {
    std::uint8_t sortKey = 0;
    CardCode card = 0;
};

// Hand and match results.
inline constexpr std::uint8_t kMatchGoesOn = 255;
inline constexpr std::uint8_t kNoResult = 100;  // "no arrangement" in the resolvers' minimum

// Match scoring constants.
inline constexpr std::int32_t kGinBonus = 25;
inline constexpr std::int32_t kUndercutBonus = 25;
inline constexpr std::int32_t kMatchBonus = 100;
inline constexpr std::int32_t kHandBonus = 25;

// The stock never runs out: a draw that finds two cards in it first puts
// the oldest cards of the discard pile, at most 20 and in their order, under
// them. The number of cards that go, for the stock and pile sizes before the draw.
inline constexpr std::size_t kRefillWhenStockHolds = 2;
inline constexpr std::size_t kRefillMostCards = 20;
constexpr std::size_t RefillCount(std::size_t stockCount, std::size_t pileCount) {
    return stockCount != kRefillWhenStockHolds ? 0
           : pileCount < kRefillMostCards      ? pileCount
                                               : kRefillMostCards;
}

// What both players have seen face up in the current hand, kept by the move
// operations. Cards are bits by card code (bit c for card c). Nothing here
// is hidden from either player: it is what a player watching the table
// could write down.
struct FaceUpRecord {
    std::uint64_t takenBy[2] = {};      // taken from the discard pile by the player
    std::uint64_t heldBy[2] = {};       // of those, the ones the player still holds
    std::uint64_t discardedBy[2] = {};  // laid on the discard pile by the player
    std::uint64_t passedBy[2] = {};     // on top of the discard pile when the player drew from the stock
    CardCode lastTaken[2] = {};         // the card the player took from the discard pile in its current turn
    // Cards that went from the discard pile to the bottom of the stock and
    // are still there, in stock order (the last is the bottom card).
    std::vector<CardCode> stockTail;
    std::uint8_t refills = 0;  // times the stock was refilled from the discard pile in this hand
    std::uint8_t draws = 0;    // cards drawn from either pile by either player in this hand (at most 255)
};

// Who player 0 is, for the record's first values. Whether a side shows a
// table (and so keeps the pile and card marks) is its match flow's
// observer's to say (MatchObserver::Presents), not the record's.
enum class GameFlavor : std::uint8_t {
    Client,  // the empty table: both hands empty, the stock's back shown, 10 and 100 chosen
    Bot,     // everything zero until the first deal; player 0 is named "Tavrik"
};

class GameState {
  public:
    GameState(GameFlavor flavor, const DeckTable& deckTable);
    virtual ~GameState();
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    // ---- fields (plain data, in the record's order) ----
    PlayerRecord players[2];
    HandSlot piles[3];
    std::vector<CardCode> stock;        // element 0 is the top
    std::vector<CardCode> discardPile;  // the last element is the top
    DeckEntry deck[kCardCount];
    std::uint8_t phase = PhaseIdle;
    std::uint8_t dealTurn = 0;
    std::uint8_t dealRound = 0;
    std::uint8_t dealtCount = 0;
    std::uint8_t nextHandFirst = 0;
    std::uint8_t nextMatchFirst = 0;
    std::uint8_t upcardTaken = 0;
    std::uint8_t maxKnock = 0;
    std::int32_t playTo = 0;
    FaceUpRecord seenFaceUp;

    const DeckTable& Deck() const { return deckTable_; }

    // ---- phase and turn marks ----
    std::uint8_t GetPhase() const { return phase; }
    void SetTurnPhase(std::uint8_t newPhase);

    // ---- drawing queries ----
    std::uint8_t HandSlotState(int player, int slot) const;
    std::uint8_t HandSlotRaised(int player, int slot) const { return players[player].slots[slot].raised; }
    std::uint8_t PileState(int pile) const { return piles[pile].present == FLAG_YES ? FLAG_YES : FLAG_NO; }
    std::uint8_t PileMark(int pile) const { return piles[pile].raised; }

    // ---- selection ----
    void ToggleRaised(int player, int slot);
    void TogglePileMark(int pile);
    std::uint8_t FirstRaisedSlot() const;
    void MoveCardInHand(int from, int to);

    // ---- dealing and moves ----
    // New deck order, the generator seeded from the clock (the game server, before every hand).
    void Shuffle();
    // The same with a given seed, for simulations and tests that replay a deal.
    void ShuffleWithSeed(std::uint32_t seed);
    void ResetHand();
    // The whole deal at once: twenty hand cards, the upcard, the stock.
    void DealHand();
    // The deal step by step, for a client that shows each card arrive.
    void DealNextCard();  // one hand card; call until dealtCount is 20
    void DealUpcard();
    void DealStock();
    void TakeFromStock(int player);
    void TakeUpcard(int player);
    void Discard(int player, int slot);
    void LayKnockCard(int player, int slot);
    void CompactHand(int player);

    // Clears scores, histories and hands won of both players for a new match.
    void ClearMatchScores();

    // ---- rules engine (rules/) ----
    // Unmatched points of slots 0..9 of a player, with the cards of slot
    // exchangeSlot and slot 10 exchanged (255: none); rules/Melds.h has the
    // count as pure functions over a hand value.
    std::uint8_t EvaluateHand(int player, std::uint8_t exchangeSlot) const;

    // Scores the hand after a knock: knockMark FLAG_YES when player 0 knocked,
    // FLAG_NO when player 1 did. Only the game server carries the loser of the
    // hand into nextHandFirst. Returns the match winner 0 or 1, or 255.
    std::uint8_t ScoreHand(std::uint8_t knockMark, bool onGameServer);

  private:
    // The card of a hand slot goes face up onto a pile, which is marked.
    void LayOnPile(int player, int slot, int pile);

    const DeckTable& deckTable_;
    std::mt19937 random_;
};

}  // namespace gin
