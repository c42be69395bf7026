/*
 * Carries one gin hand from shuffled deck to discards by changing plain public fields. The order
 * is a shuffle, ResetHand, the deal (at once or step by step), then for each turn a draw into slot
 * 10, a discard, and CompactHand to free slot 10 again. The discard pile exists twice, as the
 * discardPile vector and as the card shown in piles[PILE_UPCARD], and the draw and discard
 * operations keep the two in step. They also keep seenFaceUp, the record of what was publicly
 * visible. Turn order and legality of moves are not checked here, so callers must respect them.
 */
#include "cards/GameState.h"

#include <algorithm>
#include <chrono>

namespace gin {

// Only a reference to the deck table is kept, so the table must outlive this object.
GameState::GameState(GameFlavor flavor, const DeckTable& deckTable) : deckTable_(deckTable) {
    stock.reserve(kCardCount);
    discardPile.reserve(kCardCount);
    if (flavor == GameFlavor::Bot) {
        // The computer opponent has no table; its record is filled by the
        // first reset and deal.
        players[0].name = "Tavrik";
        // maxKnock and playTo stay at their zero initialisers on this path; neither ResetHand nor
        // the deal sets them.
        return;
    }
    for (int p = 0; p < 2; ++p) {
        for (HandSlot& s : players[p].slots) {
            s.present = FLAG_NO;
            s.raised = FLAG_NO;
        }
        players[p].turnMark = FLAG_NO;
    }
    players[0].faceUp = FLAG_YES;
    players[1].faceUp = FLAG_NO;
    for (HandSlot& pile : piles) {
        pile.present = FLAG_NO;
        pile.raised = FLAG_NO;
    }
    piles[PILE_STOCK].present = FLAG_YES;
    piles[PILE_STOCK].card = kNoCard;
    maxKnock = 10;
    playTo = 100;
    upcardTaken = 0;
    nextMatchFirst = 0;
    nextHandFirst = 0;
    phase = PhaseIdle;
}

GameState::~GameState() = default;

void GameState::SetTurnPhase(std::uint8_t newPhase) {
    phase = newPhase;
    // The range test relies on the numeric order of the phase constants: a new phase placed at or
    // above PhaseMoving gives neither player the turn. Any other phase except PhaseOpponent counts
    // as player 0's.
    if (newPhase == PhaseIdle || newPhase >= PhaseMoving) {
        players[0].turnMark = FLAG_NO;
        players[1].turnMark = FLAG_NO;
    } else if (newPhase == PhaseOpponent) {
        players[0].turnMark = FLAG_NO;
        players[1].turnMark = FLAG_YES;
    } else {
        players[0].turnMark = FLAG_YES;
        players[1].turnMark = FLAG_NO;
    }
}

std::uint8_t GameState::HandSlotState(int player, int slot) const {
    return players[player].slots[slot].present == FLAG_YES ? FLAG_YES : FLAG_NO;
}

void GameState::ToggleRaised(int player, int slot) {
    std::uint8_t& r = players[player].slots[slot].raised;
    r = (r == FLAG_YES) ? FLAG_NO : FLAG_YES;
}

void GameState::TogglePileMark(int pile) {
    std::uint8_t& r = piles[pile].raised;
    r = (r == FLAG_YES) ? FLAG_NO : FLAG_YES;
}

std::uint8_t GameState::FirstRaisedSlot() const {
    for (int i = 0; i < kHandSlots; ++i) {
        const HandSlot& s = players[0].slots[i];
        if (s.present != FLAG_NO && s.raised == FLAG_YES) return static_cast<std::uint8_t>(i);
    }
    return kNoSlot;
}

// The moved card ends up directly after the card that was at `to`. From 5 to 2, cards 3 and 4
// shift up and the card lands in slot 3; from 2 to 5, cards 3 to 5 shift down and it lands in slot
// 5. Equal positions only toggle the mark. Just the card codes travel; present and raised stay
// with their slots.
void GameState::MoveCardInHand(int from, int to) {
    ToggleRaised(0, from);
    HandSlot* s = players[0].slots;
    const CardCode moved = s[from].card;
    if (from > to) {
        for (int k = from; k > to + 1; --k) s[k].card = s[k - 1].card;
        s[to + 1].card = moved;
    } else if (from < to) {
        for (int k = from; k < to; ++k) s[k].card = s[k + 1].card;
        s[to].card = moved;
    }
}

void GameState::Shuffle() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto seconds = duration_cast<std::chrono::seconds>(now).count();
    const auto millis = duration_cast<milliseconds>(now).count() % 1000;
    ShuffleWithSeed(static_cast<std::uint32_t>(seconds + millis));
}

void GameState::ShuffleWithSeed(std::uint32_t seed) {
    random_.seed(seed);
    // Each card gets an 8-bit sort key. Equal keys are common with only 256
    // values, so each entry also draws 32 tie-breaking bits: the order of the
    // sorted deck is then uniform rather than biased towards the card order.
    struct Keyed {
        std::uint64_t key;
        DeckEntry entry;
    };
    Keyed keyed[kCardCount];
    for (int i = 0; i < kCardCount; ++i) {
        const std::uint32_t r = random_();
        // Both draws happen for every card in this fixed order; changing that would give a
        // different deck for the same seed.
        const std::uint32_t tie = random_();
        const auto sortKey = static_cast<std::uint8_t>(r & 0xFF);
        // Sort key from bit 40, tie bits from bit 8, index in the low byte. The index makes all
        // keys distinct, so the order never depends on how std::sort treats equal elements.
        keyed[i] = Keyed{(std::uint64_t{sortKey} << 40) | (std::uint64_t{tie} << 8) | std::uint64_t(i),
                         DeckEntry{sortKey, static_cast<CardCode>(i + 1)}};
    }
    std::sort(std::begin(keyed), std::end(keyed),
              [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (int i = 0; i < kCardCount; ++i) deck[i] = keyed[i].entry;
}

// Clears presence, not card codes or raised marks, and leaves deck and scores alone. dealTurn is
// copied from nextHandFirst, so that must be settled beforehand.
void GameState::ResetHand() {
    for (PlayerRecord& pl : players)
        for (HandSlot& s : pl.slots) s.present = FLAG_NO;
    for (HandSlot& pile : piles) pile.present = FLAG_NO;
    players[0].faceUp = FLAG_YES;
    players[1].faceUp = FLAG_NO;
    upcardTaken = 0;
    stock.clear();
    discardPile.clear();
    seenFaceUp = FaceUpRecord{};
    dealTurn = nextHandFirst;
    dealRound = 0;
    dealtCount = 0;
}

void GameState::DealNextCard() {
    if (dealtCount >= 2 * kHandCards || dealRound >= kHandCards) return;
    if (dealTurn == 0) {
        HandSlot& s = players[0].slots[dealRound];
        // Player 0 gets deck entries 0 to 9 and player 1 entries 10 to 19 whoever starts; the
        // alternation affects only the order of arrival.
        s.card = deck[dealRound].card;
        s.present = FLAG_YES;
        dealTurn = 1;
    } else {
        HandSlot& s = players[1].slots[dealRound];
        s.card = deck[kHandCards + dealRound].card;
        s.present = FLAG_YES;
        dealTurn = 0;
    }
    // A round ends when the turn is back at the starter. With nextHandFirst 1, player 1's card
    // leaves dealTurn at 0 and the round stands; player 0's card returns it to 1 and the round
    // advances.
    if (dealTurn == nextHandFirst) ++dealRound;
    ++dealtCount;
}

void GameState::DealUpcard() {
    piles[PILE_UPCARD].card = deck[2 * kHandCards].card;
    piles[PILE_UPCARD].present = FLAG_YES;
    discardPile.push_back(deck[2 * kHandCards].card);
}

void GameState::DealStock() {
    // Entry 20 is the upcard, so the stock begins at entry 21, which becomes its top card.
    for (int i = 2 * kHandCards + 1; i < kCardCount; ++i) stock.push_back(deck[i].card);
    piles[PILE_STOCK].present = FLAG_YES;
}

void GameState::DealHand() {
    while (dealtCount < 2 * kHandCards) DealNextCard();
    DealUpcard();
    DealStock();
}

void GameState::TakeFromStock(int player) {
    if (stock.empty()) return;  // cannot happen: the refill keeps the stock from running out
    HandSlot& s = players[player].slots[10];
    s.present = FLAG_YES;
    s.raised = FLAG_YES;
    s.card = stock.front();
    // Noted before the refill below, which can move cards out of the discard pile.
    if (!discardPile.empty()) seenFaceUp.passedBy[player] |= std::uint64_t{1} << (discardPile.back() & 63);
    seenFaceUp.lastTaken[player] = kNoCard;
    if (seenFaceUp.draws < 255) ++seenFaceUp.draws;
    // The drawn card is still counted here. With 2 in stock and 30 discards, 20 move under, the
    // stock becomes 22 and then 21 after the erase, and 10 discards remain.
    if (stock.size() == kRefillWhenStockHolds) {
        const std::size_t moved = RefillCount(stock.size(), discardPile.size());
        stock.insert(stock.end(), discardPile.begin(),
                     discardPile.begin() + static_cast<std::ptrdiff_t>(moved));
        discardPile.erase(discardPile.begin(), discardPile.begin() + static_cast<std::ptrdiff_t>(moved));
        // In play the pile keeps its ten newest cards; should it ever be
        // emptied, the table must not go on showing a card that left it.
        if (discardPile.empty()) piles[PILE_UPCARD].present = FLAG_NO;
        if (seenFaceUp.refills < 255) ++seenFaceUp.refills;
        seenFaceUp.stockTail.insert(seenFaceUp.stockTail.end(),
                                    stock.end() - static_cast<std::ptrdiff_t>(moved), stock.end());
    }
    stock.erase(stock.begin());
    // Draws come off the top, so the known tail shrinks only once it would be longer than the
    // stock; its oldest entries are then the ones drawn.
    if (seenFaceUp.stockTail.size() > stock.size())
        seenFaceUp.stockTail.erase(
            seenFaceUp.stockTail.begin(),
            seenFaceUp.stockTail.begin() +
                static_cast<std::ptrdiff_t>(seenFaceUp.stockTail.size() - stock.size()));
}

void GameState::TakeUpcard(int player) {
    HandSlot& s = players[player].slots[10];
    s.present = FLAG_YES;
    s.raised = FLAG_YES;
    // Read from the table pile, not discardPile, and without a presence check: an upcard must be
    // lying there.
    s.card = piles[PILE_UPCARD].card;
    const std::uint64_t bit = std::uint64_t{1} << (s.card & 63);
    seenFaceUp.takenBy[player] |= bit;
    seenFaceUp.heldBy[player] |= bit;
    seenFaceUp.lastTaken[player] = s.card;
    if (seenFaceUp.draws < 255) ++seenFaceUp.draws;
    if (!discardPile.empty()) discardPile.pop_back();
    if (discardPile.empty()) {
        piles[PILE_UPCARD].present = FLAG_NO;
    } else {
        piles[PILE_UPCARD].card = discardPile.back();
    }
}

void GameState::LayOnPile(int player, int slot, int pile) {
    HandSlot& s = players[player].slots[slot];
    HandSlot& target = piles[pile];
    target.present = FLAG_YES;
    target.raised = FLAG_YES;
    target.card = s.card;
    s.present = FLAG_NO;
    s.raised = FLAG_NO;
    s.card = kNoCard;
}

void GameState::Discard(int player, int slot) {
    // Copied first because LayOnPile empties the slot.
    const CardCode card = players[player].slots[slot].card;
    const std::uint64_t bit = std::uint64_t{1} << (card & 63);
    seenFaceUp.discardedBy[player] |= bit;
    seenFaceUp.heldBy[player] &= ~bit;
    seenFaceUp.lastTaken[player] = kNoCard;
    discardPile.push_back(card);
    LayOnPile(player, slot, PILE_UPCARD);
}

void GameState::LayKnockCard(int player, int slot) {
    // The knock card does not enter discardPile, and seenFaceUp is left unchanged.
    LayOnPile(player, slot, PILE_KNOCK);
}

// Closes gaps while keeping card order: with slot 4 empty, slots 5 to 10 move to 4 to 9 and slot
// 10 is free for the next draw. Raised marks do not move along.
void GameState::CompactHand(int player) {
    HandSlot* s = players[player].slots;
    CardCode kept[kHandSlots];
    int n = 0;
    for (int i = 0; i < kHandSlots; ++i)
        if (s[i].present != FLAG_NO) kept[n++] = s[i].card;
    for (int i = 0; i < kHandSlots; ++i) s[i].present = FLAG_NO;
    for (int i = 0; i < n; ++i) {
        s[i].card = kept[i];
        s[i].present = FLAG_YES;
    }
}

// Names and gamesWon survive, since they outlast a single match.
void GameState::ClearMatchScores() {
    for (PlayerRecord& pl : players) {
        pl.score = 0;
        pl.history.clear();
        pl.handsWon = 0;
    }
}

}  // namespace gin
