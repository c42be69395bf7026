// The expert level: it decides from a player's view only, and plays by the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "../engine/HandText.h"
#include "Positions.h"
#include "autoplayer/Strategy.h"

namespace gin {
namespace {

struct QuietIo : BotIo {
    NetFrame frame;
    std::vector<std::uint8_t> sent;
    bool stopped = false;
    NetFrame& Outgoing() override { return frame; }
    void Send() override { sent.push_back(frame[0]); }
    void PumpWait(std::uint32_t) override {}
    bool Stopped() const override { return stopped; }
};

// Keeps each piece of work and its result until the test lets them run, as
// a threaded background would while the event loop goes on.
struct HeldBackground : Background {
    std::vector<std::pair<Work, Done>> held;
    void Run(Work work, Done done) override { held.emplace_back(std::move(work), std::move(done)); }
    // Runs what is held, and what that starts, until nothing is left.
    void RunAll() {
        while (!held.empty()) {
            auto [work, done] = std::move(held.front());
            held.erase(held.begin());
            work();
            done();
        }
    }
};

struct Decision {
    Move move;
    std::uint8_t answer;
    std::vector<std::uint8_t> sent;
    bool operator==(const Decision&) const = default;
};

Decision Choose(BotGameState& g, std::uint64_t seed) {
    QuietIo io;
    MatchFlow flow(g, MatchSide::Client, io);
    Strategy s(g, flow);
    s.SetLevel(BotLevel::Expert);
    s.SetSeed(seed);
    ExpertBudget budget;
    budget.maxDeals = 30;
    s.SetExpertBudget(budget);
    const std::uint8_t answer = s.ChooseMove();
    return {s.Decision(), answer, io.sent};
}

// Deals the cards player 0 cannot see anew: the opponent's cards that did not
// come from the discard pile and the stock above its seen bottom.
void PermuteUnseen(GameState& g, std::mt19937& rng) {
    // Collects pointers to the hidden cards in hand and stock, then shuffles their values across
    // both. The discard pile, the player's own hand and the opponent's known cards keep their
    // places.
    std::vector<CardCode*> places;
    for (HandSlot& s : g.players[1].slots)
        if (s.present == FLAG_YES && !(g.seenFaceUp.heldBy[1] >> s.card & 1)) places.push_back(&s.card);
    // The stock's front is its top and the seen cards lie at its end, so the first hidden entries
    // are the unknown ones. The seen tail must not be longer than the stock, or this unsigned
    // difference wraps.
    const std::size_t hidden = g.stock.size() - g.seenFaceUp.stockTail.size();
    for (std::size_t i = 0; i < hidden; ++i) places.push_back(&g.stock[i]);
    std::vector<CardCode> cards;
    // The values are copied out first, because writing through the pointers while reading would
    // lose cards.
    for (CardCode* c : places) cards.push_back(*c);
    std::shuffle(cards.begin(), cards.end(), rng);
    for (std::size_t i = 0; i < places.size(); ++i) *places[i] = cards[i];
}

TEST(Expert, DecisionsDependOnTheViewOnly) {
    DeckTable table;
    std::mt19937 rng(5);
    int positions = 0, changedCards = 0;
    for (std::uint8_t maxKnock : {std::uint8_t{10}, std::uint8_t{0}}) {
        const auto snapshots = test::RecordPositions(maxKnock + 17u, maxKnock ? 12 : 6, maxKnock);
        for (std::size_t k = 0; k < snapshots.size(); ++k) {
            SCOPED_TRACE("position " + std::to_string(k) + " maxKnock " + std::to_string(maxKnock));
            BotGameState original(table);
            test::Restore(original, snapshots[k]);
            const PlayerView view = MakePlayerView(original, 0);
            // The original and its permuted copies use the same seed, so a differing decision can
            // only come from cards the player must not know.
            const Decision want = Choose(original, 1000 + k);
            for (int round = 0; round < 3; ++round) {
                BotGameState permuted(table);
                test::Restore(permuted, snapshots[k]);
                PermuteUnseen(permuted, rng);
                // Counts rounds in which the stock really changed. Together with the totals
                // checked at the end, this keeps the test from passing on too few positions or on
                // shuffles without effect.
                if (permuted.stock != snapshots[k].stock) ++changedCards;
                // Checked before the decision: if the view differed, the permutation would have
                // moved a visible card and the comparison after it would prove nothing.
                ASSERT_TRUE(MakePlayerView(permuted, 0) == view);
                ASSERT_EQ(Choose(permuted, 1000 + k), want);
            }
            ++positions;
        }
    }
    EXPECT_GT(positions, 100);
    EXPECT_GT(changedCards, 100);
}

TEST(Expert, ViewHoldsWhatWasSeen) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    g.ResetHand();
    g.ShuffleWithSeed(3);
    g.DealHand();
    const CardCode up = g.discardPile.back();
    g.phase = PhaseUpcardSecond;  // the opponent passed first
    PlayerView v = MakePlayerView(g, 0);
    EXPECT_EQ(v.opponentPassed, MaskOfCard(up));
    // 52 cards less two hands of ten and the upcard leave 31. The unseen cards are these 31 and
    // the opponent's ten, 41 in all.
    EXPECT_EQ(v.stockCount, 31);
    EXPECT_EQ(std::popcount(v.Unseen()), 52 - 10 - 1);
    // The opponent takes the upcard and discards another card.
    g.TakeUpcard(1);
    const CardCode thrown = g.players[1].slots[0].card;
    // Slot 0 is a card from the deal. The upcard just taken stays in the hand, so the player knows
    // one card held and one thrown, and the unseen count falls from 41 to 40.
    g.Discard(1, 0);
    g.CompactHand(1);
    g.phase = PhaseDraw;
    v = MakePlayerView(g, 0);
    EXPECT_EQ(v.opponentHeld, MaskOfCard(up));
    EXPECT_EQ(v.opponentDiscarded, MaskOfCard(thrown));
    EXPECT_EQ(v.Unseen() & (MaskOfCard(up) | MaskOfCard(thrown)), 0u);
    EXPECT_EQ(std::popcount(v.Unseen()), 52 - 10 - 1 - 1);
    // Player 0 takes the opponent's discard: it may not go straight back.
    g.TakeUpcard(0);
    v = MakePlayerView(g, 0);
    EXPECT_EQ(v.mustKeep, thrown);
    // Slot 1 is not the card just taken, so the discard is allowed and ends the ban on throwing
    // that card.
    g.Discard(0, 1);
    EXPECT_EQ(MakePlayerView(g, 0).mustKeep, kNoCard);
}

TEST(Expert, StockRefillBottomIsSeen) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    g.ResetHand();
    g.ShuffleWithSeed(8);
    g.DealHand();
    // Draw and discard until the stock refills from the discard pile.
    int p = 0;
    while (g.seenFaceUp.stockTail.empty()) {
        g.TakeFromStock(p);
        // Throws the card just drawn, so both hands keep their ten dealt cards while the discard
        // pile grows until it is needed as stock.
        g.Discard(p, 10);
        p = 1 - p;
    }
    const PlayerView v = MakePlayerView(g, 0);
    EXPECT_EQ(v.stockRefills, 1);
    ASSERT_EQ(v.stockTail.size(), g.stock.size() - 1);
    // Everything below the top card went through the discard pile face up, so the player knows
    // those cards and their order.
    EXPECT_TRUE(std::equal(v.stockTail.begin(), v.stockTail.end(), g.stock.begin() + 1));
    EXPECT_EQ(std::popcount(v.Unseen()), 1 + 10);  // the stock's top card and the opponent's hand
}

// The search plays its hands out on its own stock and discard pile: they
// must run as the game record's do, refills included.
TEST(Expert, RolloutStockRefillsAsTheGameDoes) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    g.ResetHand();
    g.ShuffleWithSeed(21);
    g.DealHand();
    RolloutPiles piles{};
    for (CardCode c : g.stock) piles.stock[piles.end++] = kBitOfCard[c];
    for (CardCode c : g.discardPile) piles.pile[piles.pileSize++] = kBitOfCard[c];
    auto same = [&] {
        std::vector<CardCode> stock, pile;
        for (int i = piles.top; i < piles.end; ++i) stock.push_back(kCardOfBit[piles.stock[i]]);
        for (int i = 0; i < piles.pileSize; ++i) pile.push_back(kCardOfBit[piles.pile[i]]);
        return stock == g.stock && pile == g.discardPile;
    };
    // Every draw is thrown again at once, now and then after a take from the
    // discard pile, so that the pile's size varies at each refill.
    int p = 0;
    for (int turn = 0; turn < 300; ++turn) {
        if (turn % 7 == 3 && piles.pileSize > 1) {
            g.TakeUpcard(p);
            --piles.pileSize;
            g.Discard(p, 0);
            g.CompactHand(p);
            piles.pile[piles.pileSize++] = kBitOfCard[g.discardPile.back()];
        }
        g.TakeFromStock(p);
        ASSERT_EQ(kCardOfBit[piles.Draw()], g.players[p].slots[10].card) << "draw " << turn;
        g.Discard(p, 10);
        piles.pile[piles.pileSize++] = kBitOfCard[g.discardPile.back()];
        ASSERT_TRUE(same()) << "after draw " << turn;
        p = 1 - p;
    }
    EXPECT_GE(g.seenFaceUp.refills, 5);
}

TEST(Expert, PlaysByTheRules) {
    DeckTable table;
    struct Row {
        const char* what;
        std::uint8_t maxKnock;
        const char* hand;  // slots 0..10
        const char* mustKeep;
        std::uint8_t pile;
        std::uint8_t slot;
        std::uint8_t draws = 0;
    };
    const Row rows[] = {
        {"gin is knocked at once", 10, "AS 2S 3S 4C 5C 6C 7D 8D 9D KH TD", "", PILE_KNOCK, 9},
        {"gin-only variation: never a knock with points", 0, "AS 2S 3S 4C 5C 6C 7D 8D 9D AH KH", "",
         PILE_UPCARD, 255},
        {"the card just taken stays", 10, "AS 2S 3S 4C 5C 6C 7D 8D KH QH KC", "KC", PILE_UPCARD, 255},
        // Late in a long hand the greedy choice: a knock at the first chance.
        {"a long hand knocks at the first chance", 10, "AS 2S 3S 4C 5C 6C 7D 8D 9D 9H KH", "", PILE_KNOCK, 10,
         80},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BotGameState g(table);
        test::SetHand(g, 0, r.hand);
        for (int i = 0; i < 10; ++i) g.players[1].slots[i] = HandSlot{FLAG_YES, 0, 0};
        g.maxKnock = r.maxKnock;
        g.phase = PhaseDiscard;
        if (*r.mustKeep) g.seenFaceUp.lastTaken[0] = ParseCard(r.mustKeep);
        g.seenFaceUp.draws = r.draws;
        const Decision d = Choose(g, 3);
        EXPECT_EQ(d.move.kind, r.pile == PILE_KNOCK ? MoveKind::Knock : MoveKind::Discard);
        if (r.slot != 255) {
            EXPECT_EQ(d.move.slot, r.slot);
        }
        if (*r.mustKeep) {
            EXPECT_NE(g.players[0].slots[d.move.slot].card, ParseCard(r.mustKeep));
        }
    }
}

// Very long gin-only hands can cycle through the same cards: past twice the
// long-hand mark the discard is a seeded choice among the three best.
TEST(Expert, VeryLongHandsVaryTheDiscard) {
    PlayerView v;
    v.phase = PhaseDiscard;
    v.maxKnock = 0;
    v.opponentCardCount = 10;
    int slot = 0;
    for (const CardCode c : test::Cards("AS 2S 3S 4C 5C 6C 7D 8D 2H KH QD")) {
        v.ownHand |= MaskOfCard(c);
        v.hand[slot++] = c;
    }
    const HandMask bestThree =
        MaskOfCard(ParseCard("KH")) | MaskOfCard(ParseCard("QD")) | MaskOfCard(ParseCard("8D"));
    for (std::uint8_t draws : {std::uint8_t{80}, std::uint8_t{160}}) {
        v.draws = draws;
        HandMask thrown = 0;
        for (std::uint64_t seed = 1; seed <= 24; ++seed) {
            const Move m = DecideExpert(v, seed);
            EXPECT_EQ(m.kind, MoveKind::Discard);
            thrown |= MaskOfCard(v.hand[m.slot]);
        }
        if (draws == 80) {
            EXPECT_EQ(std::popcount(thrown), 1);  // the greedy choice
        } else {
            EXPECT_GT(std::popcount(thrown), 1);
            EXPECT_EQ(thrown & ~bestThree, 0u);
        }
    }
}

// Words must match exactly, so a capital letter or a trailing space is refused. The level is then
// still Standard, the value it had before the call.
TEST(Expert, LevelWords) {
    const struct {
        const char* word;
        bool ok;
        BotLevel level;
    } rows[] = {{"standard", true, BotLevel::Standard},
                {"expert", true, BotLevel::Expert},
                {"Expert", false, BotLevel::Standard},
                {"", false, BotLevel::Standard},
                {"expert ", false, BotLevel::Standard}};
    for (const auto& r : rows) {
        BotLevel level = BotLevel::Standard;
        EXPECT_EQ(ParseBotLevel(r.word, level), r.ok) << r.word;
        EXPECT_EQ(level, r.level) << r.word;
    }
    EXPECT_STREQ(BotLevelName(BotLevel::Expert), "expert");
    EXPECT_STREQ(BotLevelName(BotLevel::Standard), "standard");
}

std::vector<PlayerView> LateViews(std::uint8_t maxKnock) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    std::vector<PlayerView> views;
    for (const test::Snapshot& s :
         maxKnock ? test::LatePositions(61, 16, maxKnock, 14) : test::LatePositions(67, 16, maxKnock)) {
        test::Restore(g, s);
        views.push_back(MakePlayerView(g, 0));
    }
    return views;
}

// Late in a hand, with the cards come together, most counts go through the
// engine's resolvers: the budget is in what the counts cost, so the search
// stops on its work, not on its deals, and stops within one deal of it.
TEST(Expert, LateHandsKeepToTheWorkBudget) {
    constexpr std::uint64_t kLeastEngineCount = 11;  // plain counts that one through the resolvers weighs
    ExpertBudget budget;
    budget.maxWork = 400000;
    for (std::uint8_t maxKnock : {std::uint8_t{10}, std::uint8_t{0}}) {
        SCOPED_TRACE(int{maxKnock});
        const std::vector<PlayerView> views = LateViews(maxKnock);
        ASSERT_GE(views.size(), 10u);
        int refilled = 0, stoppedOnWork = 0;
        std::uint64_t engineCounts = 0;
        for (std::size_t k = 0; k < views.size(); ++k) {
            ExpertStats stats;
            DecideExpert(views[k], 100 + k, budget, &stats);
            refilled += views[k].stockRefills > 0;
            engineCounts += stats.engineCounts;
            EXPECT_GE(stats.work, kLeastEngineCount * stats.engineCounts);
            if (stats.deals == 0) continue;  // decided without a search
            if (stats.deals > budget.minDeals) {
                // The deal that crossed the budget is the last one.
                EXPECT_LT(stats.work - 3 * (stats.work / stats.deals), budget.maxWork) << k;
            }
            stoppedOnWork += stats.deals < budget.maxDeals;
        }
        // A hand that may end with a knock of ten ends before the stock runs low.
        if (maxKnock == 0) {
            EXPECT_GT(refilled, 0);
        }
        EXPECT_GT(engineCounts, 0u);
        EXPECT_GT(stoppedOnWork, 0);
    }
}

// A turn searched away from the loop plays what the search inline plays,
// once the result is back; a result that comes back after the side was
// cancelled or stopped, after a newer search, or when the game is no longer
// where the search saw it, plays nothing.
TEST(Expert, TurnSearchedAwayPlaysOnlyWhereItStarted) {
    DeckTable table;
    enum class Meanwhile { Nothing, Cancel, Stop, NewerSearch, GameMoved };
    const std::pair<Meanwhile, const char*> cases[] = {{Meanwhile::Nothing, "nothing"},
                                                       {Meanwhile::Cancel, "cancel"},
                                                       {Meanwhile::Stop, "stop"},
                                                       {Meanwhile::NewerSearch, "newer search"},
                                                       {Meanwhile::GameMoved, "game moved"}};
    ExpertBudget budget;
    budget.maxDeals = 20;
    int turns = 0;
    for (std::uint8_t maxKnock : {std::uint8_t{10}, std::uint8_t{0}}) {
        const auto snapshots = test::RecordPositions(maxKnock + 41u, 3, maxKnock);
        for (std::size_t k = 0; k < snapshots.size(); k += 5) {
            if (snapshots[k].phase == PhaseStockOnly) continue;  // no search there
            ++turns;
            // Inline: the whole turn inside TakeTurn.
            BotGameState inlineGame(table);
            test::Restore(inlineGame, snapshots[k]);
            QuietIo inlineIo;
            MatchFlow inlineFlow(inlineGame, MatchSide::Client, inlineIo);
            Strategy inlineStrategy(inlineGame, inlineFlow);
            inlineStrategy.SetLevel(BotLevel::Expert);
            inlineStrategy.SetExpertBudget(budget);
            inlineStrategy.SetSeed(k);
            inlineStrategy.TakeTurn();
            ASSERT_FALSE(inlineIo.sent.empty());
            for (const auto& [meanwhile, name] : cases) {
                SCOPED_TRACE(std::string(name) + ", position " + std::to_string(k) + ", max knock " +
                             std::to_string(maxKnock));
                BotGameState g(table);
                test::Restore(g, snapshots[k]);
                QuietIo io;
                MatchFlow flow(g, MatchSide::Client, io);
                HeldBackground background;
                Strategy s(g, flow);
                s.SetLevel(BotLevel::Expert);
                s.SetExpertBudget(budget);
                s.SetSeed(k);
                s.SetBackground(&background);
                s.TakeTurn();
                EXPECT_TRUE(io.sent.empty()) << "the move was played before the search ended";
                EXPECT_TRUE(s.Deciding());
                switch (meanwhile) {
                    case Meanwhile::Nothing:
                        break;
                    case Meanwhile::Cancel:
                        s.Cancel();
                        break;
                    case Meanwhile::Stop:
                        io.stopped = true;
                        break;
                    case Meanwhile::NewerSearch:
                        s.SetSeed(k);  // the newer search decides as the inline one did
                        s.TakeTurn();
                        break;
                    case Meanwhile::GameMoved:
                        g.discardPile.insert(g.discardPile.begin(), g.stock.back());
                        g.stock.pop_back();
                        break;
                }
                background.RunAll();
                EXPECT_FALSE(s.Deciding());
                if (meanwhile == Meanwhile::Nothing || meanwhile == Meanwhile::NewerSearch) {
                    EXPECT_EQ(io.sent, inlineIo.sent);
                    EXPECT_EQ(s.Decision(), inlineStrategy.Decision());
                    EXPECT_EQ(s.Stats().work, inlineStrategy.Stats().work);
                } else {
                    EXPECT_TRUE(io.sent.empty());
                }
            }
        }
    }
    EXPECT_GT(turns, 6);
}

// The same view and seed give the same move after the same work, late in a
// hand too (the budget never looks at a clock).
TEST(Expert, SameSeedSameDecisionAndWork) {
    for (std::uint8_t maxKnock : {std::uint8_t{10}, std::uint8_t{0}}) {
        const std::vector<PlayerView> views = LateViews(maxKnock);
        for (std::size_t k = 0; k < views.size(); k += 3) {
            ExpertStats a, b;
            const Move first = DecideExpert(views[k], 9 + k, ExpertBudget{}, &a);
            const Move second = DecideExpert(views[k], 9 + k, ExpertBudget{}, &b);
            EXPECT_EQ(first, second) << k;
            EXPECT_EQ(a.work, b.work) << k;
            EXPECT_EQ(a.deals, b.deals) << k;
            EXPECT_EQ(a.turns, b.turns) << k;
        }
    }
}

}  // namespace
}  // namespace gin
