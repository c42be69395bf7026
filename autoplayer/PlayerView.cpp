#include "autoplayer/PlayerView.h"

namespace gin {

namespace {

// Cards by code (bit c for card c, as the game record keeps them) to a hand mask.
HandMask FromCodeBits(std::uint64_t codes) {
    HandMask m = 0;
    for (CardCode c = 1; c <= kCardCount; ++c)
        if (codes >> c & 1) m |= MaskOfCard(c);
    return m;
}

}  // namespace

HandMask PlayerView::Unseen() const {
    HandMask seen = ownHand | opponentHeld;
    for (CardCode c : discardPile) seen |= MaskOfCard(c);
    for (CardCode c : stockTail) seen |= MaskOfCard(c);
    return kAllCards & ~seen;
}

PlayerView MakePlayerView(const GameState& game, int player) {
    const int opponent = 1 - player;
    const FaceUpRecord& seen = game.seenFaceUp;
    PlayerView v;
    v.phase = game.phase;
    for (int i = 0; i < kHandSlots; ++i) {
        const HandSlot& s = game.players[player].slots[i];
        if (s.present != FLAG_YES || s.card < 1 || s.card > kCardCount) continue;
        v.hand[i] = s.card;
        v.ownHand |= MaskOfCard(s.card);
    }
    v.discardPile = game.discardPile;
    v.stockCount = static_cast<std::uint8_t>(game.stock.size());
    v.stockTail = seen.stockTail;
    v.stockRefills = seen.refills;
    v.draws = seen.draws;
    for (const HandSlot& s : game.players[opponent].slots)
        if (s.present == FLAG_YES) ++v.opponentCardCount;
    v.opponentHeld = FromCodeBits(seen.heldBy[opponent]);
    v.opponentTaken = FromCodeBits(seen.takenBy[opponent]);
    v.opponentDiscarded = FromCodeBits(seen.discardedBy[opponent]);
    v.opponentPassed = FromCodeBits(seen.passedBy[opponent]);
    // Being offered the upcard second, or having to draw from the stock
    // after both passed, means the opponent has just passed on the upcard.
    if ((game.phase == PhaseUpcardSecond || game.phase == PhaseStockOnly) && !game.discardPile.empty())
        v.opponentPassed |= MaskOfCard(game.discardPile.back());
    v.mustKeep = seen.lastTaken[player];
    v.ownScore = game.players[player].score;
    v.opponentScore = game.players[opponent].score;
    v.playTo = game.playTo;
    v.maxKnock = game.maxKnock;
    return v;
}

}  // namespace gin
