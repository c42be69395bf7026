// Recorded positions for the expert's tests and benchmark: seeded hands
// played on one game record, both players choosing by the expert with a
// small budget, with a snapshot before every decision of player 0.
#pragma once

#include <cstdint>
#include <vector>

#include "autoplayer/Expert.h"
#include "autoplayer/PlayerView.h"
#include "cards/GameState.h"

namespace gin::test {

// Holds the part of a GameState that Take copies and Restore writes back, so a field added here
// must go into both. nextHandFirst is not among them.
struct Snapshot {
    PlayerRecord players[2];
    HandSlot piles[3];
    std::vector<CardCode> stock;
    std::vector<CardCode> discardPile;
    FaceUpRecord seen;
    std::uint8_t phase = 0;
    std::uint8_t maxKnock = 10;
    std::int32_t playTo = 100;
};

inline Snapshot Take(const GameState& g) {
    Snapshot s;
    for (int p = 0; p < 2; ++p) s.players[p] = g.players[p];
    for (int i = 0; i < 3; ++i) s.piles[i] = g.piles[i];
    s.stock = g.stock;
    s.discardPile = g.discardPile;
    s.seen = g.seenFaceUp;
    s.phase = g.phase;
    s.maxKnock = g.maxKnock;
    s.playTo = g.playTo;
    return s;
}

// Overwrites only the fields a Snapshot has; whatever else g holds stays as it was.
inline void Restore(GameState& g, const Snapshot& s) {
    for (int p = 0; p < 2; ++p) g.players[p] = s.players[p];
    for (int i = 0; i < 3; ++i) g.piles[i] = s.piles[i];
    g.stock = s.stock;
    g.discardPile = s.discardPile;
    g.seenFaceUp = s.seen;
    g.phase = s.phase;
    g.maxKnock = s.maxKnock;
    g.playTo = s.playTo;
}

// A small search budget: the other player's, and every player's while recording.
inline ExpertBudget QuickBudget() {
    ExpertBudget quick;
    quick.maxDeals = 24;
    return quick;
}

// Shuffles and deals a seeded hand; returns the player who decides first.
inline int DealSeeded(GameState& g, std::uint32_t seed) {
    g.ResetHand();
    g.ShuffleWithSeed(seed);
    g.DealHand();
    g.phase = PhaseUpcardFirst;
    return g.nextHandFirst;
}

// What carrying out a move did to the hand and the match.
enum class Played { HandGoesOn, HandEnded, MatchEnded };

// Carries out player `p`'s move on `g` as the match does: the turn passes
// to the other player after a pass or a discard, and a knock scores the hand.
inline Played Play(GameState& g, int& p, const Move& m) {
    switch (m.kind) {
        case MoveKind::TakeUpcard:
            g.TakeUpcard(p);
            g.phase = PhaseDiscard;
            break;
        case MoveKind::TakeStock:
            g.TakeFromStock(p);
            g.phase = PhaseDiscard;
            break;
        case MoveKind::Pass:
            p = 1 - p;
            g.phase = g.phase == PhaseUpcardFirst ? PhaseUpcardSecond : PhaseStockOnly;
            break;
        case MoveKind::Knock:
            g.LayKnockCard(p, m.slot);
            g.CompactHand(p);
            return g.ScoreHand(p == 0 ? FLAG_YES : FLAG_NO, true) != kMatchGoesOn ? Played::MatchEnded
                                                                                  : Played::HandEnded;
        case MoveKind::Discard:
            g.Discard(p, m.slot);
            g.CompactHand(p);
            p = 1 - p;
            g.phase = PhaseDraw;
            break;
    }
    return Played::HandGoesOn;
}

// Plays `hands` seeded hands and returns the snapshots before player 0's decisions.
inline std::vector<Snapshot> RecordPositions(std::uint32_t seed, int hands, std::uint8_t maxKnock) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    g.maxKnock = maxKnock;
    g.playTo = 100;
    const ExpertBudget quick = QuickBudget();
    std::vector<Snapshot> out;
    std::uint64_t decision = 0;
    for (int h = 0; h < hands; ++h) {
        g.nextHandFirst = static_cast<std::uint8_t>(h & 1);
        int p = DealSeeded(g, seed * 1000 + static_cast<std::uint32_t>(h));
        for (int turn = 0; turn < 300; ++turn) {
            if (p == 0) out.push_back(Take(g));
            const Played played = Play(g, p, DecideExpert(MakePlayerView(g, p), seed + ++decision, quick));
            if (played == Played::MatchEnded) g.ClearMatchScores();
            if (played != Played::HandGoesOn) break;
        }
    }
    return out;
}

// The positions late in a hand, where the cards have come together and the
// search costs most: a stock of `stockAtMost` cards or fewer, or a stock
// refilled from the discard pile.
inline std::vector<Snapshot> LatePositions(std::uint32_t seed, int hands, std::uint8_t maxKnock,
                                           std::size_t stockAtMost = 8) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    std::vector<Snapshot> late;
    for (const Snapshot& s : RecordPositions(seed, hands, maxKnock)) {
        Restore(g, s);
        if (s.stock.size() <= stockAtMost || MakePlayerView(g, 0).stockRefills > 0) late.push_back(s);
    }
    return late;
}

}  // namespace gin::test
