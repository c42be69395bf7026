// The baseline of the gin-sim benchmark: this file as it was before the one
// match flow (the simulator with its own server side, the computer
// opponent's own message handling, the codec on plain byte arrays), in a
// namespace of its own. Nothing but bench/sim builds it.
#include "bench/sim/baseline/Simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "bench/sim/baseline/BotWindow.h"
#include "bench/sim/baseline/GameCodec.h"
#include "bench/sim/baseline/Strategy.h"
#include "cards/CardText.h"
#include "net/NetLink.h"
#include "platform/sim/SimWorld.h"

namespace gin::baseline::sim {

using namespace ::gin::sim;

namespace {

// A run of cards kept without allocating: the stock or the discard pile.
struct CardRow {
    std::uint8_t size = 0;
    CardCode cards[kCardCount] = {};
    // Keeps at most kCardCount cards, so the fixed array can't overflow. Entries past `size` stay
    // zero from the initializer as long as a row is filled once, as DigestOf does, and that lets
    // Compare try a plain byte comparison first.
    void Assign(const std::vector<CardCode>& v) {
        size = static_cast<std::uint8_t>(std::min<std::size_t>(v.size(), kCardCount));
        std::copy_n(v.begin(), size, cards);
    }
    // The sizes are tested first, so std::equal reads only entries in use on both sides. Order
    // counts: rows holding 3 5 and 5 3 differ.
    bool operator==(const CardRow& o) const {
        return size == o.size && std::equal(cards, cards + size, o.cards);
    }
    std::vector<CardCode> ToVector() const { return std::vector<CardCode>(cards, cards + size); }
};

// What both copies of a match must agree on, seen from one side. Hands are
// compared as sets of cards (bit i for card i).
struct Digest {
    // Index 0 is the sender of the message and index 1 its receiver, whichever side of the match
    // each one is. `scores` follows the same numbering.
    std::uint64_t hands[2] = {};
    std::uint8_t upcardPresent = 0;
    CardCode upcard = 0;
    std::uint8_t knockPresent = 0;
    CardCode knockCard = 0;
    CardRow stock;
    CardRow discardPile;
    std::int32_t scores[2] = {};
};

std::string CardsText(const std::vector<CardCode>& cards) {
    std::string out;
    for (CardCode c : cards) {
        if (!out.empty()) out += ' ';
        out += CardName(c);
    }
    return out;
}

// Turns a hand's bit set back into card names, lowest code first: a set with bits 3 and 7 gives
// the names of cards 3 and 7. The order of the cards in their slots is already gone.
std::string SetText(std::uint64_t set) {
    std::vector<CardCode> cards;
    for (int c = 0; c < 64; ++c)
        if (set >> c & 1) cards.push_back(static_cast<CardCode>(c));
    return CardsText(cards);
}

// The digest of `g` with its players exchanged when `mirror`, so that the
// receiver's copy is compared in the sender's numbering.
Digest DigestOf(const GameState& g, bool mirror) {
    // Each side keeps itself as player 0, so the receiver's copy needs exchanging. With `mirror`,
    // the receiver's player 1, who is the sender, goes to index 0 and the receiver's own player 0
    // to index 1. The sender's digest is taken without `mirror`.
    Digest d;
    for (int p = 0; p < 2; ++p) {
        std::uint64_t& hand = d.hands[mirror ? 1 - p : p];
        for (const HandSlot& s : g.players[p].slots)
            if (s.present == FLAG_YES) hand |= std::uint64_t{1} << (s.card & 63);
        d.scores[mirror ? 1 - p : p] = g.players[p].score;
    }
    d.upcardPresent = g.piles[PILE_UPCARD].present == FLAG_YES;
    // The card of an absent pile is written as 0, so that a leftover code in an unused slot does
    // not count as a difference. The knock card is treated alike.
    d.upcard = d.upcardPresent ? g.piles[PILE_UPCARD].card : 0;
    d.knockPresent = g.piles[PILE_KNOCK].present == FLAG_YES;
    d.knockCard = d.knockPresent ? g.piles[PILE_KNOCK].card : 0;
    // Both piles keep their order, unlike the hands: a stock with the same cards in another order
    // would hand out different cards later, so it has to show as a disagreement now.
    d.stock.Assign(g.stock);
    d.discardPile.Assign(g.discardPile);
    return d;
}

// The first difference between two digests, empty when they agree.
std::string Difference(const Digest& want, const Digest& got) {
    std::ostringstream out;
    const char* who[2] = {"sender's hand", "receiver's hand"};
    for (int p = 0; p < 2; ++p)
        if (want.hands[p] != got.hands[p])
            out << who[p] << ": sender has [" << SetText(want.hands[p]) << "], receiver has ["
                << SetText(got.hands[p]) << "]; ";
    if (want.upcardPresent != got.upcardPresent || want.upcard != got.upcard)
        out << "upcard: " << CardName(want.upcard) << " against " << CardName(got.upcard) << "; ";
    if (want.knockPresent != got.knockPresent || want.knockCard != got.knockCard)
        out << "knock pile: " << CardName(want.knockCard) << " against " << CardName(got.knockCard) << "; ";
    if (!(want.stock == got.stock))
        out << "stock: [" << CardsText(want.stock.ToVector()) << "] against ["
            << CardsText(got.stock.ToVector()) << "]; ";
    if (!(want.discardPile == got.discardPile))
        out << "discard pile: [" << CardsText(want.discardPile.ToVector()) << "] against ["
            << CardsText(got.discardPile.ToVector()) << "]; ";
    for (int p = 0; p < 2; ++p)
        if (want.scores[p] != got.scores[p])
            out << "score of the " << (p == 0 ? "sender" : "receiver") << ": " << want.scores[p]
                << " against " << got.scores[p] << "; ";
    return out.str();
}

// Tests a range, so it relies on the values of the game messages lying together between these two.
// Both the sender's push and the receiver's pop depend on it: a kind inside the range gets a
// digest and must also use one up, or each later comparison is made against the wrong message.
bool IsGameKind(std::uint8_t kind) {
    return kind >= MSG_PLAYER_NAME && kind <= MSG_PASS_AGAIN;
}

// The shared state of one run: statistics, the first failure, and per
// direction the sender's digest after each game message it sent.
struct Run {
    const SimOptions& options;
    SimStats stats;
    // Each queue runs in step with the messages of its direction: one digest is pushed per game
    // message sent and one is popped per game message handled.
    std::deque<Digest> toClient;  // digests of the server's messages, oldest first
    std::deque<Digest> toServer;
    // Counts deliveries since the last StartHand, which sets it back to 0; `stats.messages` runs
    // on through the whole run.
    std::uint64_t handMessages = 0;

    explicit Run(const SimOptions& o) : options(o) {}

    // Only the first failure is recorded, since later ones are often just its consequences.
    // Clearing `ok` also ends the run: the loops test it, and through Stopped() the strategy makes
    // no further move. The counts hold finished matches and hands, hence the + 1: with 2 matches
    // finished, the text says match 3.
    void Fail(const std::string& why) {
        if (!stats.ok) return;
        stats.ok = false;
        std::ostringstream out;
        out << "match " << stats.matches + 1 << ", hand " << stats.hands + 1 << ", message " << stats.messages
            << ": " << why;
        stats.failure = out.str();
    }

    // A receiver has applied a message: its copy must equal the sender's.
    void Compare(std::deque<Digest>& queue, const GameState& receiver, const char* direction) {
        // An empty queue means the receiver applied a message for which the sender stored no
        // digest, so the two sides are out of step and there is nothing to compare.
        if (queue.empty()) {
            Fail(std::string("no sent message to compare with (") + direction + ")");
            return;
        }
        // The digest is removed before the comparison, so a message uses up its entry whatever the
        // outcome.
        const Digest want = queue.front();
        queue.pop_front();
        const Digest got = DigestOf(receiver, true);
        // Equal bytes settle the usual case quickly. Unequal bytes prove nothing by themselves,
        // since padding inside the struct may differ, so Difference then compares field by field
        // and only a non-empty text counts as a failure.
        if (std::memcmp(&want, &got, sizeof want) == 0) return;
        const std::string diff = Difference(want, got);
        if (!diff.empty()) Fail(std::string("copies disagree after a message ") + direction + ": " + diff);
    }

    void Delivered() {
        ++stats.messages;
        // Stops a hand that would go on forever. With a limit of 200, the 201st message since the
        // deal fails the run.
        if (++handMessages > options.handMessageLimit) Fail("the hand did not end");
    }
};

// The game server's side, played as `gin` plays it but with the computer's
// greedy choices: it chooses the options, shuffles, deals and scores.
class ServerSide {
  public:
    // `strategy_` and `random_` are built from `state_` and `run_`, so those members must stay
    // declared before them. The `true` tells the strategy it plays on the game server: it then
    // stores the result of its own knock for TakeHandEnd instead of ending the hand itself. The
    // seed fixes the whole series of shuffles, so a run can be repeated.
    ServerSide(Run& run, const DeckTable& table, BotIo& io)
        : run_(run),
          io_(io),
          state_(table, GameFlavor::Client),
          strategy_(state_, io, true),
          random_(run.options.seed) {
        state_.players[0].name = "Server";
        strategy_.SetPassPause(0);
    }

    BotGameState& State() { return state_; }
    std::uint64_t MatchesDone() const { return run_.stats.matches; }

    // Before every match: the options, then who plays first, alternating.
    void ChooseVariation() {
        state_.maxKnock = run_.options.maxKnock;
        state_.playTo = run_.options.playTo;
        // The starter is copied before `nextMatchFirst` is flipped: if that was 0, the server
        // starts this match and the computer the next. `matchFirst_` keeps the starter for the
        // statistics at the match's end.
        state_.nextHandFirst = state_.nextMatchFirst;
        state_.nextMatchFirst = state_.nextMatchFirst == 0 ? 1 : 0;
        matchFirst_ = state_.nextHandFirst;
        LatchStep();
    }

    // Every move follows one order: check it, change the state, call Applied(), then set the phase
    // and perhaps take a turn. Applied() compares the copies, so it must come after the change but
    // before TakeTurn, which alters the server's copy again. A refused move leaves through Bad(),
    // past AfterOwnTurns.
    void HandleMessage(const FrameBuffer& in) {
        switch (in[0]) {
            case MSG_PLAYER_NAME:
                state_.players[1].name = ReadPlayerName(in);
                LatchStep();
                break;
            case MSG_NEW_MATCH:
                LatchStep();
                break;
            case MSG_TOOK_STOCK:
                // Slot 10 holds the drawn card, so it must be free before the opponent draws; an
                // occupied one means a second draw without a discard.
                if (state_.stock.empty() || state_.players[1].slots[10].present == FLAG_YES)
                    return Bad("take from the stock");
                state_.TakeFromStock(1);
                Applied();
                state_.SetTurnPhase(PhaseOpponent);
                break;
            case MSG_TOOK_UPCARD:
                if (state_.discardPile.empty() || state_.players[1].slots[10].present == FLAG_YES)
                    return Bad("take of the upcard");
                state_.TakeUpcard(1);
                Applied();
                state_.SetTurnPhase(PhaseOpponent);
                break;
            case MSG_DISCARD:
                if (!ApplyHandMove(in, false)) return Bad("discard");
                Applied();
                state_.SetTurnPhase(PhaseDraw);
                strategy_.TakeTurn();
                break;
            case MSG_KNOCK: {
                if (!ApplyHandMove(in, true)) return Bad("knock");
                // Scoring comes before Applied(), because the sender's digest was also taken after
                // its scoring and holds the new scores. EndOfHand must wait until after the
                // comparison, as it may clear the scores and deal anew.
                const std::uint8_t result = state_.ScoreHand(FLAG_NO, true);
                Applied();
                EndOfHand(result, 1);
                break;
            }
            case MSG_PASS:
                // A pass changes no cards, but Applied() is still needed to use up the digest
                // stored when it was sent.
                Applied();
                state_.SetTurnPhase(PhaseUpcardSecond);
                strategy_.TakeTurn();
                break;
            case MSG_PASS_AGAIN:
                Applied();
                state_.SetTurnPhase(PhaseStockOnly);
                strategy_.TakeTurn();
                break;
            default:
                break;
        }
        AfterOwnTurns();
    }

  private:
    void Bad(const char* what) {
        run_.Fail(std::string("the server could not apply the computer's ") + what);
    }
    void Applied() { io_.OpponentMoveApplied(); }

    // Returns false without touching the state when the frame does not fit. ReadHandMove goes
    // first because it rejects a slot outside the hand, which makes the lookup in `slots` valid.
    bool ApplyHandMove(const FrameBuffer& in, bool knock) {
        HandMoveMessage move;
        if (!ReadHandMove(in, move) || state_.players[1].slots[move.slot].present != FLAG_YES ||
            !SnapshotFitsHand(state_, move.snapshot))
            return false;
        // The slot in the message refers to the sender's order of cards, so that order is taken
        // over first. If this copy holds 5 9 and the sender has rearranged them to 9 5, slot 0
        // means card 9; without the snapshot, card 5 would be laid down.
        ApplySnapshot(state_, move.snapshot);
        if (knock)
            state_.LayKnockCard(1, move.slot);
        else
            state_.Discard(1, move.slot);
        state_.CompactHand(1);
        return true;
    }

    // Both the options and the client's announcement are needed to start.
    void LatchStep() {
        // The first of the two steps only sets the latch, the second clears it and deals, so they
        // may come in either order. At the start, ChooseVariation sets it and the player's name
        // starts the hand; later, the new-match message takes the place of the name. With no
        // matches left to play, the second step deals nothing.
        if (!latch_) {
            latch_ = true;
            return;
        }
        latch_ = false;
        if (run_.stats.matches < run_.options.matches) StartHand();
    }

    void StartHand() {
        state_.ResetHand();
        state_.ShuffleWithSeed(static_cast<std::uint32_t>(random_()));
        // The deal is sent before the server deals to itself. Send stores a digest of the table
        // before the deal, and OwnMoveApplied then replaces it with the dealt one, which is what
        // the computer's copy will be compared with.
        ComposeDeal(io_.Outgoing(), state_);
        io_.Send();
        state_.DealHand();
        io_.OwnMoveApplied();
        handFirst_ = state_.nextHandFirst;
        run_.handMessages = 0;
        // When the computer plays first, the server only waits: the deal message carries 0 in that
        // case, and the computer takes its first turn on receiving it.
        if (state_.nextHandFirst == 0) {
            state_.SetTurnPhase(PhaseUpcardFirst);
            strategy_.TakeTurn();
        } else {
            state_.SetTurnPhase(PhaseOpponent);
        }
    }

    // The server's own knocks, which may follow one another when it plays
    // first in the next hand too.
    void AfterOwnTurns() {
        // EndOfHand can deal the next hand and let the server play at once, which may leave
        // another stored result. The loop picks that up here, so ending a hand never nests inside
        // another.
        std::uint8_t result = 0;
        while (run_.stats.ok && strategy_.TakeHandEnd(result)) EndOfHand(result, 0);
    }

    // `matchResult` is kMatchGoesOn or the seat that won the match, 0 for the server and 1 for the
    // computer. `knocker` uses the same seats. The hands must still be on the table here, as the
    // counts are taken again from them before StartHand resets them.
    void EndOfHand(std::uint8_t matchResult, int knocker) {
        SimStats& s = run_.stats;
        // The counts and the hand's winner, as the scoring found them.
        const int u0 = state_.EvaluateHand(0, kNoSlot);
        const int u1 = state_.EvaluateHand(1, kNoSlot);
        const int knockerCount = knocker == 0 ? u0 : u1;
        // The lower count wins and a tie goes against the knocker. If the server knocks with 8
        // against 6, the winner is seat 1 and the hand counts both as a knock and as an undercut.
        const int winner = u0 == u1 ? 1 - knocker : (u0 < u1 ? 0 : 1);
        ++s.hands;
        if (knockerCount == 0)
            ++s.gins;
        else
            ++s.knocks;
        if (winner != knocker) ++s.undercuts;
        if (winner == handFirst_) ++s.handWinsOfFirstPlayer;

        if (matchResult == kMatchGoesOn) {
            StartHand();
            return;
        }
        ++s.matches;
        ++s.matchWinsBySeat[matchResult];
        if (matchResult == matchFirst_) ++s.matchWinsOfFirstPlayer;
        ++state_.players[matchResult].gamesWon;
        state_.ClearMatchScores();
        // After the last match no new options are chosen, so the latch stays short of a step and
        // the computer's closing new-match message deals no further hand.
        if (s.matches < run_.options.matches) ChooseVariation();
    }

    Run& run_;
    BotIo& io_;
    BotGameState state_;
    Strategy strategy_;
    std::mt19937 random_;
    bool latch_ = false;
    std::uint8_t matchFirst_ = 0;
    std::uint8_t handFirst_ = 0;
};

// ---- in memory --------------------------------------------------------------

struct Envelope {
    int to;  // 0 the server, 1 the computer opponent
    FrameBuffer frame;
};

// One side's end of the in-memory wire.
class MemoryIo : public BotIo {
  public:
    MemoryIo(Run& run, std::deque<Envelope>& wire, int self, std::deque<Digest>& sent,
             std::deque<Digest>& received)
        : run_(run), wire_(wire), self_(self), sent_(sent), received_(received) {}
    // Must be called before the first Send, which reads the state through this pointer. It is
    // separate from the constructor because the server's state lives inside ServerSide, which
    // itself needs the io first.
    void Attach(const GameState& state) { state_ = &state; }

    FrameBuffer& Outgoing() override { return outgoing_; }
    // Only queues the frame, so the receiver handles it after the sender's current call has
    // returned. That leaves the sender time to apply its own move and correct the digest in
    // OwnMoveApplied.
    void Send() override {
        wire_.push_back(Envelope{1 - self_, outgoing_});
        if (IsGameKind(outgoing_[0])) sent_.push_back(DigestOf(*state_, false));
    }
    void PumpWait(std::uint32_t) override {}
    bool Stopped() const override { return !run_.stats.ok; }
    // The strategy sends first and applies its move afterwards, so the digest stored by Send is
    // out of date by then. Replacing the last entry is right only while no other game message is
    // sent in between. A pass never gets here, as it changes nothing.
    void OwnMoveApplied() override {
        if (!sent_.empty()) sent_.back() = DigestOf(*state_, false);
    }
    void OpponentMoveApplied() override {
        run_.Compare(received_, *state_, self_ == 0 ? "to the server" : "to the computer");
    }

  private:
    Run& run_;
    std::deque<Envelope>& wire_;
    int self_;
    std::deque<Digest>& sent_;
    std::deque<Digest>& received_;
    const GameState* state_ = nullptr;
    FrameBuffer outgoing_{};
};

void RunInMemory(Run& run) {
    DeckTable table;
    std::deque<Envelope> wire;
    // The two queues are passed crosswise: what one side has sent is what the other receives.
    MemoryIo serverIo(run, wire, 0, run.toClient, run.toServer);
    MemoryIo botIo(run, wire, 1, run.toServer, run.toClient);
    ServerSide server(run, table, serverIo);
    serverIo.Attach(server.State());
    BotGameState botState(table);
    botIo.Attach(botState);
    BotPlayer bot(botState, botIo);
    bot.GetStrategy().SetPassPause(0);

    // The server's player chooses the options; the computer joins and
    // introduces itself.
    server.ChooseVariation();
    ComposePlayerName(botIo.Outgoing(), botState.players[0].name);
    botIo.Send();

    while (run.stats.ok && !wire.empty()) {
        // A copy, because the entry is removed at once and handling the message usually appends
        // new ones to the wire.
        const Envelope e = wire.front();
        wire.pop_front();
        run.Delivered();
        // A deliberate disturbance to show that the comparison notices one: swapping two stock
        // cards keeps the same set but changes the order. Delivered() has already counted this
        // message, so the numbering starts at 1 and a setting of 0 never applies.
        if (run.stats.messages == run.options.tamperAtMessage && botState.stock.size() >= 2)
            std::swap(botState.stock[0], botState.stock[1]);
        if (e.to == 0) {
            // Messages without a comparison point still use up their digest.
            if (e.frame[0] == MSG_PLAYER_NAME || e.frame[0] == MSG_NEW_MATCH) run.toServer.pop_front();
            server.HandleMessage(e.frame);
        } else if (!bot.HandleMessage(e.frame)) {
            run.Fail("the computer refused a message of kind " + std::to_string(e.frame[0]));
        }
    }
    // An empty wire is the normal end once all matches are played. Before that, it means both
    // sides are waiting for each other.
    if (run.stats.ok && run.stats.matches < run.options.matches)
        run.Fail("the match stalled: nothing left to deliver");
}

// ---- over the simulated network ---------------------------------------------

class NetServerIo : public BotIo {
  public:
    NetServerIo(Run& run, NetLink& link, SimWorld& world) : run_(run), link_(link), world_(world) {}
    void Attach(const GameState& state) { state_ = &state; }
    FrameBuffer& Outgoing() override { return link_.Outgoing().Raw(); }
    // The digest is stored before the frame is handed to the link, so it is in the queue before
    // the other side can compare.
    void Send() override {
        if (IsGameKind(link_.Outgoing().Raw()[0])) run_.toClient.push_back(DigestOf(*state_, false));
        link_.SendReliable(1);
    }
    void PumpWait(std::uint32_t ms) override { world_.PumpWait(ms); }
    bool Stopped() const override { return !run_.stats.ok; }
    void OwnMoveApplied() override {
        if (!run_.toClient.empty()) run_.toClient.back() = DigestOf(*state_, false);
    }
    void OpponentMoveApplied() override { run_.Compare(run_.toServer, *state_, "to the server"); }

  private:
    Run& run_;
    NetLink& link_;
    SimWorld& world_;
    const GameState* state_ = nullptr;
};

// The real computer opponent's window, with the comparison points added.
class SimBotWindow : public BotWindow {
  public:
    // The callback captures the `run` parameter, not the member `run_`, because the base class is
    // built before the members of this class.
    SimBotWindow(Run& run, NetLink& link, SimWorld& world, BotGameState& state)
        : BotWindow(link, world, world, state, [&run](BotEnd) { run.Fail("the computer opponent closed"); }),
          run_(run),
          state_(state),
          link_(link) {}
    void Send() override {
        if (IsGameKind(link_.Outgoing().Raw()[0])) run_.toServer.push_back(DigestOf(state_, false));
        BotWindow::Send();
    }
    void OwnMoveApplied() override {
        if (!run_.toServer.empty()) run_.toServer.back() = DigestOf(state_, false);
    }
    // Deliveries to the computer are counted here, once a message has been applied, as its window
    // receives them itself. Those to the server are counted in the link's notify callback.
    void OpponentMoveApplied() override {
        run_.Delivered();
        run_.Compare(run_.toClient, state_, "to the computer");
    }

  private:
    Run& run_;
    BotGameState& state_;
    NetLink& link_;
};

void RunOverNetwork(Run& run) {
    const SimOptions& o = run.options;
    SimWorld world(o.seed);
    LinkParams params;
    params.loss = o.loss;
    params.duplicate = o.duplicate;
    params.delayMs = o.delayMs;
    params.jitterMs = o.jitterMs;
    SimEndpoint serverHost(world, "10.0.0.1");
    SimEndpoint botHost(world, "10.0.0.2");
    DeckTable table;

    NetLink serverLink(serverHost.platform);
    serverLink.SetAttemptLimit(o.attemptLimit);
    NetServerIo serverIo(run, serverLink, world);
    ServerSide server(run, table, serverIo);
    serverIo.Attach(server.State());
    serverLink.SetNotify([&](NotifyCode code) {
        if (code == NOTIFY_CLOSED) run.Fail("the server's link was lost");
        if (code != NOTIFY_FRAME) return;
        // Copied out of the link, so the frame stays unchanged while it is handled.
        // AdvanceDelivery follows only when the server has finished with it.
        const FrameBuffer in = serverLink.Incoming().Raw();
        if (IsGameKind(in[0])) {
            run.Delivered();
            if (in[0] == MSG_PLAYER_NAME || in[0] == MSG_NEW_MATCH) {
                if (!run.toServer.empty()) run.toServer.pop_front();
            }
        }
        server.HandleMessage(in);
        serverLink.AdvanceDelivery();
    });
    if (!serverLink.Connect(1, "", CONNECT_SERVE, kGameType)) {
        run.Fail("the server could not open its socket");
        return;
    }
    server.ChooseVariation();

    NetLink botLink(botHost.platform);
    botLink.SetAttemptLimit(o.attemptLimit);
    botLink.SetResendInterval(kBotResendIntervalMs);
    BotGameState botState(table);
    botState.serverHost = "10.0.0.1";
    botState.modeWord = kJoinModeWord;
    SimBotWindow bot(run, botLink, world, botState);
    bot.Player().GetStrategy().SetPassPause(kPassPauseMs);
    bot.Create();
    // The join handshake is not repeated (a lost join ends the computer
    // opponent), so the network turns lossy once the link stands.
    world.RunUntil([&] { return bot.Connected() == FLAG_YES || !run.stats.ok; }, 60000);
    world.SetDefaultLink(params);

    // Generous: a lossy hand takes minutes of simulated time.
    const std::uint64_t limitMs = 3'600'000ULL * 24 * 365;
    // The limit is one year in milliseconds, 31,536,000,000. That exceeds 32 bits, so the ULL
    // suffix is needed for the product.
    world.RunUntil([&] { return !run.stats.ok || server.MatchesDone() >= o.matches; }, limitMs);
    run.stats.virtualMs = world.NowMs();
    if (run.stats.ok && server.MatchesDone() < o.matches) run.Fail("the run stalled in simulated time");
}

}  // namespace

SimStats RunSimulation(const SimOptions& options) {
    Run run(options);
    const auto start = std::chrono::steady_clock::now();
    if (options.net)
        RunOverNetwork(run);
    else
        RunInMemory(run);
    // Real time, including the setup of both sides; `virtualMs` is the simulated clock and is set
    // only by the network run.
    run.stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run.stats;
}

std::string FormatReport(const SimOptions& o, const SimStats& s) {
    std::ostringstream out;
    char line[256];
    auto put = [&](const char* fmt, auto... args) {
        // snprintf cuts a line to 255 characters. Arguments pass through unconverted, so each must
        // match its format exactly, which is why the counters are cast for %llu.
        std::snprintf(line, sizeof line, fmt, args...);
        out << line << '\n';
    };
    put("variation:            %s, play to %d%s", o.maxKnock == 0 ? "gin only" : "max. knock 10", o.playTo,
        o.net ? ", through NetLinks" : ", in memory");
    put("matches:              %llu", (unsigned long long)s.matches);
    put("hands:                %llu", (unsigned long long)s.hands);
    // The tests for zero here and at the hands per second avoid dividing by zero when no match was
    // finished or no time was measured.
    put("hands per match:      %.2f", s.matches ? double(s.hands) / double(s.matches) : 0.0);
    put("knocks:               %llu", (unsigned long long)s.knocks);
    put("gins:                 %llu", (unsigned long long)s.gins);
    put("undercuts:            %llu", (unsigned long long)s.undercuts);
    put("match wins by seat:   server %llu, computer %llu", (unsigned long long)s.matchWinsBySeat[0],
        (unsigned long long)s.matchWinsBySeat[1]);
    put("match wins of the side that played first: %llu", (unsigned long long)s.matchWinsOfFirstPlayer);
    put("hand wins of the side that played first:  %llu", (unsigned long long)s.handWinsOfFirstPlayer);
    put("messages:             %llu", (unsigned long long)s.messages);
    if (o.net) put("simulated time:       %.1f s", double(s.virtualMs) / 1000.0);
    put("hands per second:     %.0f", s.seconds > 0 ? double(s.hands) / s.seconds : 0.0);
    if (!s.ok) put("DISAGREEMENT: %s", s.failure.c_str());
    return out.str();
}

}  // namespace gin::baseline::sim
