#include "tools/gin-sim/Simulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "autoplayer/BotWindow.h"
#include "autoplayer/Strategy.h"
#include "cards/CardText.h"
#include "net/GameCodec.h"
#include "net/NetLink.h"
#include "platform/sim/SimWorld.h"
#include "rules/HandOutcome.h"
#include "sides/MemorySide.h"

namespace gin::sim {

namespace {

// A run of cards kept without allocating: the stock or the discard pile
// (only the first `size` cards are defined).
struct CardRow {
    std::uint8_t size = 0;
    CardCode cards[kCardCount];
    void Assign(const std::vector<CardCode>& v) {
        // A longer vector is cut at kCardCount, so the copy below cannot run past the array.
        size = static_cast<std::uint8_t>(std::min<std::size_t>(v.size(), kCardCount));
        std::copy_n(v.begin(), size, cards);
    }
    // Compares the used part only; order counts, so the same cards in another order are unequal.
    bool operator==(const CardRow& o) const {
        return size == o.size && std::equal(cards, cards + size, o.cards);
    }
    std::vector<CardCode> ToVector() const { return std::vector<CardCode>(cards, cards + size); }
};

// What both copies of a match must agree on, seen from one side. Hands are
// compared as sets of cards (bit i for card i).
struct Digest {
    std::uint64_t hands[2] = {};
    std::uint8_t upcardPresent = 0;
    CardCode upcard = 0;
    std::uint8_t knockPresent = 0;
    CardCode knockCard = 0;
    CardRow stock;
    CardRow discardPile;
    std::int32_t scores[2] = {};
    bool operator==(const Digest& o) const {
        return hands[0] == o.hands[0] && hands[1] == o.hands[1] && upcardPresent == o.upcardPresent &&
               upcard == o.upcard && knockPresent == o.knockPresent && knockCard == o.knockCard &&
               scores[0] == o.scores[0] && scores[1] == o.scores[1] && stock == o.stock &&
               discardPile == o.discardPile;
    }
};

std::string CardsText(const std::vector<CardCode>& cards) {
    std::string out;
    for (CardCode c : cards) {
        if (!out.empty()) out += ' ';
        out += CardName(c);
    }
    return out;
}

std::string SetText(std::uint64_t set) {
    std::vector<CardCode> cards;
    // Walks all 64 bits, so a stray bit beyond the deck would still show up in a failure text.
    // Cards come out by rising code, not in slot order.
    for (int c = 0; c < 64; ++c)
        if (set >> c & 1) cards.push_back(static_cast<CardCode>(c));
    return CardsText(cards);
}

// The digest of `g` written into `d`, with its players exchanged when
// `mirror`, so that the receiver's copy is compared in the sender's numbering.
void DigestInto(Digest& d, const GameState& g, bool mirror) {
    for (int p = 0; p < 2; ++p) {
        std::uint64_t hand = 0;
        for (const HandSlot& s : g.players[p].slots)
            hand |= std::uint64_t{s.present == FLAG_YES} << (s.card & 63);
        d.hands[mirror ? 1 - p : p] = hand;
        d.scores[mirror ? 1 - p : p] = g.players[p].score;
    }
    d.upcardPresent = g.piles[PILE_UPCARD].present == FLAG_YES;
    d.upcard = d.upcardPresent ? g.piles[PILE_UPCARD].card : 0;
    d.knockPresent = g.piles[PILE_KNOCK].present == FLAG_YES;
    d.knockCard = d.knockPresent ? g.piles[PILE_KNOCK].card : 0;
    d.stock.Assign(g.stock);
    d.discardPile.Assign(g.discardPile);
}

// The first difference between two digests, empty when they agree.
std::string Difference(const Digest& want, const Digest& got) {
    // Each field that differs adds its own clause, so one text can name several. `want` is the
    // sender's digest, and its index 0 is the sender.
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

// The expert's seed for one side of one match.
std::uint64_t MatchSeed(std::uint32_t runSeed, std::uint64_t match, int side) {
    // The factor numbers the sides through the run: match 0 gives 1 and 2, match 1 gives 3 and 4.
    // Multiplying by an odd constant modulo 2^64 keeps different factors different, so no two
    // seeds of a run coincide.
    return (std::uint64_t{runSeed} << 32) ^
           (match * 2 + static_cast<std::uint64_t>(side) + 1) * 0x9E3779B97F4A7C15ULL;
}

ExpertBudget BudgetOf(const SimOptions& o) {
    ExpertBudget b;
    // Zero leaves the default of ExpertBudget in force.
    if (o.expertDeals > 0) b.maxDeals = o.expertDeals;
    return b;
}

// Relies on the game messages having consecutive codes between these two. A game message outside
// the range would be sent without a digest, and its comparison would then fail or use the wrong
// one.
bool IsGameKind(std::uint8_t kind) {
    return kind >= MSG_PLAYER_NAME && kind <= MSG_PASS_AGAIN;
}

const char* MoveWord(std::uint8_t kind) {
    switch (kind) {
        case MSG_PLAYER_NAME:
            return "name";
        case MSG_DEAL:
            return "deal";
        case MSG_NEW_MATCH:
            return "new match";
        case MSG_TOOK_STOCK:
            return "takes stock";
        case MSG_TOOK_UPCARD:
            return "takes upcard";
        case MSG_DISCARD:
            return "discards";
        case MSG_KNOCK:
            return "knocks";
        case MSG_PASS:
            return "passes";
        case MSG_PASS_AGAIN:
            return "passes again";
        default:
            return "?";
    }
}

std::string HandText(const PlayerRecord& player) {
    std::uint64_t set = 0;
    for (const HandSlot& s : player.slots)
        if (s.present == FLAG_YES) set |= std::uint64_t{1} << (s.card & 63);
    return SetText(set);
}

// One line of the move log: the message's number, who sent it, the move,
// then the match as the receiver holds it after the move (in the server's
// numbering: player 0 the server): both hands, the stock (in full at a
// deal, else its size), the discard pile, the knock card and the scores.
void LogMove(std::ostream& log, std::uint64_t number, bool fromServer, const NetFrame& frame,
             const GameState* g, bool mirror) {
    char head[64];
    std::snprintf(head, sizeof head, g ? "%05llu %-8s %-12s" : "%05llu %-8s %s",
                  static_cast<unsigned long long>(number), fromServer ? "server" : "computer",
                  MoveWord(frame.Kind()));
    log << head;
    if (g) {
        const PlayerRecord& server = g->players[mirror ? 1 : 0];
        const PlayerRecord& computer = g->players[mirror ? 0 : 1];
        log << " | server " << HandText(server) << " | computer " << HandText(computer) << " | stock ";
        if (frame.Kind() == MSG_DEAL)
            log << CardsText(g->stock);
        else
            log << g->stock.size();
        log << " | discard " << (g->discardPile.empty() ? std::string("-") : CardsText(g->discardPile));
        if (g->piles[PILE_KNOCK].present == FLAG_YES)
            log << " | knock " << CardName(g->piles[PILE_KNOCK].card);
        log << " | score " << server.score << "-" << computer.score;
    }
    log << '\n';
}

// The shared state of one run: statistics, the first failure, and per
// direction the sender's digest after each game message it sent.
struct Run {
    const SimOptions& options;
    SimStats stats;
    Fifo<Digest> toClient;  // digests of the server's messages, oldest first
    Digest got_;            // the receiver's digest, written at each comparison
    Fifo<Digest> toServer;
    std::uint64_t handMessages = 0;

    explicit Run(const SimOptions& o) : options(o) {}

    void Fail(const std::string& why) {
        // Later failures are dropped, since they often just follow from the first.
        if (!stats.ok) return;
        stats.ok = false;
        std::ostringstream out;
        // The match and hand counters hold finished ones, so 2 finished matches means the failure
        // lies in match 3. The message counter already includes the current message.
        out << "match " << stats.matches + 1 << ", hand " << stats.hands + 1 << ", message " << stats.messages
            << ": " << why;
        stats.failure = out.str();
    }

    // A receiver has applied a message: its copy must equal the sender's.
    void Compare(Fifo<Digest>& queue, const GameState& receiver, const char* direction) {
        if (queue.empty()) {
            Fail(std::string("no sent message to compare with (") + direction + ")");
            return;
        }
        DigestInto(got_, receiver, true);
        const Digest& want = queue.front();
        if (!(want == got_)) {
            const std::string diff = Difference(want, got_);
            if (!diff.empty())
                Fail(std::string("copies disagree after a message ") + direction + ": " + diff);
        }
        queue.pop_front();
    }

    void Delivered() {
        ++stats.messages;
        if (onDelivered) onDelivered();
        if (++handMessages > options.handMessageLimit) Fail("the hand did not end");
        if (tamperWith && stats.messages == options.tamperAtMessage && tamperWith->stock.size() >= 2)
            std::swap(tamperWith->stock[0], tamperWith->stock[1]);
    }
    // In memory, with tamperAtMessage: the computer's copy.
    GameState* tamperWith = nullptr;
    // Over the network: after each delivered game message, and a cut of the
    // link that the server's side waits through (the place's own wait).
    std::function<void()> onDelivered;
    std::function<void()> cutAndWait;
    void CutAt(CutPlace place) {
        if (options.cutAt == place && cutAndWait && stats.ok) cutAndWait();
    }
};

// How a side's messages travel when not in memory: through a NetLink.
class Transport {
  public:
    virtual ~Transport() = default;
    virtual NetFrame& Outgoing() = 0;
    virtual void Transmit() = 0;
    virtual void Hold() {}
    virtual void Advance() {}
    virtual void PumpWait(std::uint32_t) {}
    virtual bool ResumeAgreed() const { return false; }
};

// One side of the run: the library's side in memory (or, with a transport,
// through a NetLink), with the comparison points added: the digest of each
// game message it sends is kept for the receiver, and every message it
// receives is compared with the sender's digest.
class SimSide : public MemorySide {
  public:
    SimSide(Run& run, const DeckTable& table, int self, MatchSide side, GameFlavor flavor)
        : MemorySide(table, side, flavor),
          run_(run),
          self_(self),
          sent_(self == 0 ? run.toClient : run.toServer),
          received_(self == 0 ? run.toServer : run.toClient) {
        PlayByStrategy();
    }
    void SetTransport(Transport& transport) { transport_ = &transport; }

    NetFrame& Outgoing() override { return transport_ ? transport_->Outgoing() : out; }
    void Send() override {
        if (IsGameKind(Outgoing().Kind())) DigestInto(sent_.emplace_back(), game, false);
        if (transport_)
            transport_->Transmit();
        else
            MemorySide::Send();
    }
    void HoldDelivery() override {
        if (transport_) transport_->Hold();
    }
    void AdvanceDelivery() override {
        if (transport_) transport_->Advance();
    }
    void PumpWait(std::uint32_t ms) override {
        if (transport_) transport_->PumpWait(ms);
    }
    bool Stopped() const override { return !run_.stats.ok; }
    bool ResumeAgreed() const override { return transport_ ? transport_->ResumeAgreed() : resumeAgreed; }
    void OwnMoveApplied() override {
        if (!sent_.empty()) DigestInto(sent_.back(), game, false);
    }
    void OpponentMoveApplied() override {
        run_.Compare(received_, game, self_ == 0 ? "to the server" : "to the computer");
        if (run_.options.moveLog)
            LogMove(*run_.options.moveLog, run_.stats.messages, self_ == 1, arriving_, &game, self_ == 1);
    }
    void Refused(std::uint8_t kind, Refusal why) override {
        run_.Fail(std::string(self_ == 0 ? "the server" : "the computer") + " refused a message of kind " +
                  std::to_string(kind) + " (" + RefusalText(why) + ")");
    }
    // Before a game message is handled: it is counted, and messages without
    // a comparison point use up their digest.
    void Arriving(const NetFrame& frame) override {
        const std::uint8_t kind = frame.Kind();
        if (!IsGameKind(kind)) return;
        run_.Delivered();
        if (kind == MSG_PLAYER_NAME || kind == MSG_NEW_MATCH) {
            if (!received_.empty()) received_.pop_front();
            if (run_.options.moveLog)
                LogMove(*run_.options.moveLog, run_.stats.messages, self_ == 1, frame, nullptr, false);
        }
        if (run_.options.moveLog) arriving_ = frame;
    }

  protected:
    Run& run_;

  private:
    int self_;
    Fifo<Digest>& sent_;
    Fifo<Digest>& received_;
    Transport* transport_ = nullptr;
    NetFrame arriving_;  // with a move log: the frame being handled
};

// The game server's side: gin's own match flow, with the options of the run
// for the variations dialog, a seeded shuffle, the greedy strategy for the
// player, and the statistics taken as each hand is scored.
class ServerSide : public SimSide {
  public:
    ServerSide(Run& run, const DeckTable& table)
        : SimSide(run, table, 0, MatchSide::Server, GameFlavor::Client), random_(run.options.seed) {
        game.players[0].name = "Server";
        game.nextMatchFirst = run.options.firstMatchFirst;
        strategy.SetLevel(run.options.serverLevel);
        strategy.SetExpertBudget(BudgetOf(run.options));
    }

    std::uint64_t MatchesDone() const { return run_.stats.matches; }

    void ChooseVariation(std::uint8_t& k, std::int32_t& p) override {
        k = run_.options.maxKnock;
        p = run_.options.playTo;
        matchFirst_ = game.nextMatchFirst;
        strategy.SetSeed(MatchSeed(run_.options.seed, run_.stats.matches, 0));
    }
    void Shuffle(GameState& g) override {
        g.ShuffleWithSeed(static_cast<std::uint32_t>(random_()));
        handFirst_ = g.nextHandFirst;
        run_.handMessages = 0;
    }
    void HandScored(bool localKnocked, std::uint8_t result) override {
        SimStats& s = run_.stats;
        const int knocker = localKnocked ? 0 : 1;
        // The counts and the hand's winner, as the scoring found them.
        const int u0 = game.EvaluateHand(0, kNoSlot);
        const int u1 = game.EvaluateHand(1, kNoSlot);
        const int knockerCount = knocker == 0 ? u0 : u1;
        const int winner = WinOfHand(u0, u1, knocker).winner;
        ++s.hands;
        if (knockerCount == 0)
            ++s.gins;
        else
            ++s.knocks;
        if (winner != knocker) ++s.undercuts;
        if (winner == handFirst_) ++s.handWinsOfFirstPlayer;
        ++s.handWinsBySeat[winner];
        if (result == kMatchGoesOn) return;
        ++s.matches;
        ++s.matchWinsBySeat[result];
        if (result == matchFirst_) ++s.matchWinsOfFirstPlayer;
    }
    bool AskNewMatch(std::uint8_t) override {
        run_.CutAt(CutPlace::MatchEnd);
        return run_.stats.ok && run_.stats.matches < run_.options.matches;
    }
    void ShowScore() override { run_.CutAt(CutPlace::ScoreBox); }
    void Send() override {
        lastSent_ = Outgoing().Kind();
        SimSide::Send();
    }
    void OwnMoveApplied() override {
        SimSide::OwnMoveApplied();
        if (lastSent_ == MSG_TOOK_STOCK || lastSent_ == MSG_TOOK_UPCARD) {
            lastSent_ = 0;
            run_.CutAt(CutPlace::AfterTake);
        }
    }
    // The player looks at the upcard offer before the strategy decides.
    class OfferWait : public MovePlayer {
      public:
        OfferWait(ServerSide& side) : side_(side) {}
        void PlayTurn() override {
            const std::uint8_t phase = side_.game.GetPhase();
            if (phase == PhaseUpcardFirst || phase == PhaseUpcardSecond) side_.run_.CutAt(CutPlace::Upcard);
            side_.strategy.PlayTurn();
        }

      private:
        ServerSide& side_;
    };
    void WaitAtOffers() { flow.SetPlayer(&offerWait_); }

  private:
    OfferWait offerWait_{*this};
    std::uint8_t lastSent_ = 0;
    std::mt19937 random_;
    std::uint8_t matchFirst_ = 0;
    std::uint8_t handFirst_ = 0;
};

// The computer opponent's side in memory: the client's match flow and the
// strategy at the computer's level.
class BotSide : public SimSide {
  public:
    BotSide(Run& run, const DeckTable& table) : SimSide(run, table, 1, MatchSide::Client, GameFlavor::Bot) {
        strategy.SetLevel(run.options.computerLevel);
        strategy.SetExpertBudget(BudgetOf(run.options));
        strategy.SetSeed(MatchSeed(run.options.seed, 0, 1));
    }
};

// ---- in memory --------------------------------------------------------------

void RunInMemory(Run& run) {
    DeckTable table;
    ServerSide server(run, table);
    BotSide bot(run, table);
    if (run.options.tamperAtMessage) run.tamperWith = &bot.game;
    MemoryMatch match(server, bot);

    // The server's player chooses the options; the computer joins and
    // introduces itself.
    match.Start();
    match.Deliver({}, [&] { return !run.stats.ok; });
    run.stats.refused = server.flow.RefusedCount() + bot.flow.RefusedCount();
    if (run.stats.ok && run.stats.matches < run.options.matches)
        run.Fail("the match stalled: nothing left to deliver");
}

// ---- over the simulated network ---------------------------------------------

class LinkTransport : public Transport {
  public:
    LinkTransport(NetLink& link, SimWorld& world, std::uint8_t peerSlot)
        : link_(link), world_(world), peerSlot_(peerSlot) {}
    NetFrame& Outgoing() override { return link_.Outgoing(); }
    void Transmit() override { link_.SendReliable(peerSlot_); }
    void Hold() override { link_.HoldDelivery(); }
    void Advance() override { link_.AdvanceDelivery(); }
    void PumpWait(std::uint32_t ms) override { world_.PumpWait(ms); }
    bool ResumeAgreed() const override { return link_.ResumeAgreed(); }

  private:
    NetLink& link_;
    SimWorld& world_;
    std::uint8_t peerSlot_;
};

// The real computer opponent's window, with the comparison points added.
class SimBotWindow : public BotWindow {
  public:
    SimBotWindow(Run& run, NetLink& link, SimWorld& world, BotGameState& state)
        : BotWindow(link, world, world, state, [&run](BotEnd) { run.Fail("the computer opponent closed"); }),
          run_(run),
          state_(state),
          link_(link) {}
    void Send() override {
        if (IsGameKind(link_.Outgoing().Kind())) DigestInto(run_.toServer.emplace_back(), state_, false);
        BotWindow::Send();
    }
    void OwnMoveApplied() override {
        if (!run_.toServer.empty()) DigestInto(run_.toServer.back(), state_, false);
    }
    void OpponentMoveApplied() override {
        run_.Delivered();
        run_.Compare(run_.toClient, state_, "to the computer");
    }
    void Refused(std::uint8_t kind, Refusal why) override {
        run_.Fail("the computer refused a message of kind " + std::to_string(kind) + " (" + RefusalText(why) +
                  ")");
    }
    void ResumeStateChecked(bool agreed) override {
        if (!agreed) run_.Fail("after a resume the server's copy differed from the computer's");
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

    const bool cutting = (o.cutEvery > 0 || o.cutAt != CutPlace::None) && o.cutSeconds > 0;
    const std::uint32_t grace =
        static_cast<std::uint32_t>(o.graceMs >= 0 ? o.graceMs : (cutting ? 180000 : 0));

    NetLink serverLink(serverHost.platform);
    if (o.attemptLimit != 0) serverLink.SetAttemptLimit(o.attemptLimit);
    serverLink.SetResumeGrace(grace);
    serverLink.SetSuspendHook([&](bool on) { run.stats.suspensions[0] += on; });
    LinkTransport serverWire(serverLink, world, 1);
    ServerSide server(run, table);
    server.SetTransport(serverWire);
    if (o.cutAt == CutPlace::Upcard) server.WaitAtOffers();
    serverLink.SetNotify([&](NotifyCode code) {
        if (code == NOTIFY_CLOSED) run.Fail("the server's link was lost");
        if (code != NOTIFY_FRAME) return;
        const NetFrame in = serverLink.Incoming();
        server.Arriving(in);
        server.Receive(in);
    });
    // As gin: a silent opponent is asked after a while.
    serverLink.SetIdleProbe(kSilenceProbeMs, [&] { return server.flow.OpponentToMove(); });
    if (!serverLink.Connect(1, "", CONNECT_SERVE, kGameType)) {
        run.Fail("the server could not open its socket");
        return;
    }
    server.flow.ChooseVariation();

    NetLink botLink(botHost.platform);
    botLink.SetAttemptLimit(o.attemptLimit != 0 ? o.attemptLimit : kBotAttemptLimit);
    botLink.SetResendInterval(kBotResendIntervalMs);
    botLink.SetResumeGrace(grace);
    botLink.SetSuspendHook([&](bool on) { run.stats.suspensions[1] += on; });
    BotGameState botState(table);
    SimBotWindow bot(run, botLink, world, botState);
    // Back after a lost link, the computer checks its copy against the server's.
    botLink.SetResumedHook([&] { bot.Player().Flow().RequestResumeState(); });

    // Cuts of both directions, and the time from each heal to the next move.
    bool cut = false;
    bool healed = false;
    std::uint64_t healedAt = 0;
    auto setPath = [&](bool dead) {
        LinkParams p = params;
        if (dead) p.loss = 1.0;
        world.SetLink("10.0.0.1", "10.0.0.2", p);
        world.SetLink("10.0.0.2", "10.0.0.1", p);
    };
    auto cutNow = [&] {
        if (cut) return;
        cut = true;
        healed = false;
        ++run.stats.cuts;
        setPath(true);
        world.Start(o.cutSeconds * 1000, false, [&](TimerId) {
            setPath(false);
            cut = false;
            healed = true;
            healedAt = world.NowMs();
        });
    };
    if (cutting) {
        run.onDelivered = [&] {
            if (healed) {
                const std::uint64_t ms = world.NowMs() - healedAt;
                healed = false;
                ++run.stats.heals;
                run.stats.healToMoveMsSum += ms;
                run.stats.healToMoveMsMax = std::max(run.stats.healToMoveMsMax, ms);
            }
            if (o.cutEvery > 0 && run.stats.messages % o.cutEvery == 0) cutNow();
        };
        // The server's side waits at its place while the link is down.
        run.cutAndWait = [&] {
            cutNow();
            world.PumpWait(o.cutSeconds * 1000);
        };
    }
    bot.Player().GetStrategy().SetPassPause(kPassPauseMs);
    bot.Player().GetStrategy().SetLevel(o.computerLevel);
    bot.Player().GetStrategy().SetExpertBudget(BudgetOf(o));
    bot.Player().GetStrategy().SetSeed(MatchSeed(o.seed, 0, 1));
    bot.SetServer("10.0.0.1", kJoinModeWord);
    bot.Create();
    // The join handshake is not repeated (a lost join ends the computer
    // opponent), so the network turns lossy once the link stands.
    world.RunUntil([&] { return bot.Connected() == FLAG_YES || !run.stats.ok; }, 60000);
    world.SetDefaultLink(params);

    // Generous: a lossy hand takes minutes of simulated time.
    const std::uint64_t limitMs = 3'600'000ULL * 24 * 365;
    world.RunUntil([&] { return !run.stats.ok || server.MatchesDone() >= o.matches; }, limitMs);
    run.stats.virtualMs = world.NowMs();
    run.stats.refused = server.flow.RefusedCount() + bot.Player().Flow().RefusedCount();
    run.stats.largestSendQueue = std::max(serverLink.LargestSendQueue(), botLink.LargestSendQueue());
    run.stats.resumes = serverLink.ResumeStats().accepted;
    run.stats.serverResumes = serverLink.ResumeStats();
    run.stats.answersRefused = botLink.ResumeStats().answersRefused;
    run.stats.resumesRefused = serverLink.ResumeStats().Refused() + serverLink.ResumeStats().dropped +
                               botLink.ResumeStats().answersRefused;
    const MatchFlow::ResumeChecks& checks = bot.Player().Flow().StateChecks();
    run.stats.checksAgreed = checks.agreed;
    run.stats.checksSkipped = checks.skipped;
    run.stats.desyncs = checks.differed;
    run.onDelivered = nullptr;
    run.cutAndWait = nullptr;
    if (run.stats.ok && server.MatchesDone() < o.matches) run.Fail("the run stalled in simulated time");
}

}  // namespace

namespace {

SimStats RunOne(const SimOptions& options) {
    Run run(options);
    const auto start = std::chrono::steady_clock::now();
    if (options.net)
        RunOverNetwork(run);
    else
        RunInMemory(run);
    // Real time, whereas virtualMs counts the time of the simulated world.
    run.stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run.stats;
}

// The seed of match `match` of a run played match by match.
std::uint32_t SeedOfMatch(std::uint32_t runSeed, std::uint64_t match) {
    // The run's seed fills the upper half and the match number the lower: seed 1 and match 2 start
    // from 0x0000000100000002. The shifts and multiplications then spread each bit, so
    // neighbouring matches get unrelated seeds.
    std::uint64_t z = (std::uint64_t{runSeed} << 32 | (match & 0xFFFFFFFF)) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

// Adds the counters only. Seconds are left to the caller, because the times of parallel matches
// overlap, and the network figures stay out because network runs do not come this way. A new
// counter in SimStats needs a line here.
void Add(SimStats& total, const SimStats& s) {
    total.matches += s.matches;
    total.hands += s.hands;
    total.knocks += s.knocks;
    total.gins += s.gins;
    total.undercuts += s.undercuts;
    for (int i = 0; i < 2; ++i) {
        total.matchWinsBySeat[i] += s.matchWinsBySeat[i];
        total.handWinsBySeat[i] += s.handWinsBySeat[i];
    }
    total.matchWinsOfFirstPlayer += s.matchWinsOfFirstPlayer;
    total.handWinsOfFirstPlayer += s.handWinsOfFirstPlayer;
    total.messages += s.messages;
    total.refused += s.refused;
}

// Every match on its own, seeded from the run's seed and its number, the
// first player alternating by the number; the matches are shared out over
// the threads, each adding its results up as they come, so that memory is
// bounded by the threads, not the matches. The sums do not depend on the
// order, and the failure reported is that of the lowest-numbered match, so
// the report does not depend on the number of threads.
SimStats RunMatchByMatch(const SimOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t n = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::min<std::uint64_t>(options.jobs, options.matches)));
    struct Partial {
        SimStats total;
        std::uint64_t firstFailed = ~std::uint64_t{0};
        std::string failure;
    };
    std::vector<Partial> partial(n);
    std::atomic<std::uint64_t> next{0};
    auto work = [&](Partial& mine) {
        for (std::uint64_t m; (m = next.fetch_add(1)) < options.matches;) {
            SimOptions one = options;
            one.matches = 1;
            one.jobs = 0;
            one.seed = SeedOfMatch(options.seed, m);
            one.firstMatchFirst = static_cast<std::uint8_t>(m & 1);
            const SimStats s = RunOne(one);
            if (!s.ok && m < mine.firstFailed) {
                mine.firstFailed = m;
                mine.failure = "match " + std::to_string(m + 1) + " (seed " + std::to_string(one.seed) +
                               "): " + s.failure;
            }
            Add(mine.total, s);
        }
    };
    std::vector<std::thread> threads;
    for (std::uint32_t i = 1; i < n; ++i) threads.emplace_back(work, std::ref(partial[i]));
    work(partial[0]);
    for (std::thread& t : threads) t.join();
    SimStats total;
    std::uint64_t firstFailed = ~std::uint64_t{0};
    for (const Partial& p : partial) {
        Add(total, p.total);
        if (p.firstFailed < firstFailed) {
            firstFailed = p.firstFailed;
            total.ok = false;
            total.failure = p.failure;
        }
    }
    total.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return total;
}

}  // namespace

const char* CutPlaceName(CutPlace place) {
    switch (place) {
        case CutPlace::None:
            return "none";
        case CutPlace::Upcard:
            return "upcard";
        case CutPlace::AfterTake:
            return "take";
        case CutPlace::ScoreBox:
            return "score";
        case CutPlace::MatchEnd:
            return "match-end";
    }
    return "?";
}

bool ParseCutPlace(const char* text, CutPlace& place) {
    for (CutPlace p : {CutPlace::Upcard, CutPlace::AfterTake, CutPlace::ScoreBox, CutPlace::MatchEnd})
        if (std::string(text) == CutPlaceName(p)) {
            place = p;
            return true;
        }
    return false;
}

SimStats RunSimulation(const SimOptions& options) {
    // Jobs of 1 is not the same as 0: it seeds each match separately, so the hands differ from
    // those of one continuous run. Network runs ignore jobs.
    if (options.jobs > 0 && !options.net) return RunMatchByMatch(options);
    return RunOne(options);
}

std::string FormatReport(const SimOptions& o, const SimStats& s) {
    std::ostringstream out;
    char line[256];
    auto put = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        out << line << '\n';
    };
    put("variation:            %s, play to %d%s", o.maxKnock == 0 ? "gin only" : "max. knock 10", o.playTo,
        o.net ? ", through NetLinks" : ", in memory");
    if (o.serverLevel != BotLevel::Standard || o.computerLevel != BotLevel::Standard)
        put("levels:               server %s, computer %s", BotLevelName(o.serverLevel),
            BotLevelName(o.computerLevel));
    put("matches:              %llu", (unsigned long long)s.matches);
    put("hands:                %llu", (unsigned long long)s.hands);
    put("hands per match:      %.2f", s.matches ? double(s.hands) / double(s.matches) : 0.0);
    put("knocks:               %llu", (unsigned long long)s.knocks);
    put("gins:                 %llu", (unsigned long long)s.gins);
    put("undercuts:            %llu", (unsigned long long)s.undercuts);
    put("match wins by seat:   server %llu, computer %llu", (unsigned long long)s.matchWinsBySeat[0],
        (unsigned long long)s.matchWinsBySeat[1]);
    put("hand wins by seat:    server %llu, computer %llu", (unsigned long long)s.handWinsBySeat[0],
        (unsigned long long)s.handWinsBySeat[1]);
    put("match wins of the side that played first: %llu", (unsigned long long)s.matchWinsOfFirstPlayer);
    put("hand wins of the side that played first:  %llu", (unsigned long long)s.handWinsOfFirstPlayer);
    put("messages:             %llu", (unsigned long long)s.messages);
    put("refused messages:     %llu", (unsigned long long)s.refused);
    if (o.net) {
        put("simulated time:       %.1f s", double(s.virtualMs) / 1000.0);
        put("largest send queue:   %llu", (unsigned long long)s.largestSendQueue);
    }
    if (o.net && (o.cutEvery > 0 || o.cutAt != CutPlace::None)) {
        if (o.cutAt != CutPlace::None)
            put("cuts:                 %llu of %u s, at the server's %s", (unsigned long long)s.cuts,
                o.cutSeconds, CutPlaceName(o.cutAt));
        else
            put("cuts:                 %llu of %u s, one every %llu messages", (unsigned long long)s.cuts,
                o.cutSeconds, (unsigned long long)o.cutEvery);
        put("suspensions:          server %llu, computer %llu", (unsigned long long)s.suspensions[0],
            (unsigned long long)s.suspensions[1]);
        put("resumes:              %llu", (unsigned long long)s.resumes);
        put("refused resumes:      %llu", (unsigned long long)s.resumesRefused);
        const ResumeCounters& r = s.serverResumes;
        if (s.resumesRefused > 0)
            put("  (wrong token %llu, replayed %llu, finished %llu, no session %llu, out of step %llu, over "
                "budget "
                "%llu; answers refused %llu)",
                (unsigned long long)r.wrongToken, (unsigned long long)r.replayed,
                (unsigned long long)r.finished, (unsigned long long)r.noSession,
                (unsigned long long)r.inconsistent, (unsigned long long)r.dropped,
                (unsigned long long)s.answersRefused);
        put("checks after resume:  %llu agreed, %llu not comparable", (unsigned long long)s.checksAgreed,
            (unsigned long long)s.checksSkipped);
        put("desyncs:              %llu", (unsigned long long)s.desyncs);
        put("healed to next move:  mean %.2f s, max %.2f s (%llu heals)",
            s.heals ? double(s.healToMoveMsSum) / double(s.heals) / 1000.0 : 0.0,
            double(s.healToMoveMsMax) / 1000.0, (unsigned long long)s.heals);
    }
    put("hands per second:     %.0f", s.seconds > 0 ? double(s.hands) / s.seconds : 0.0);
    if (!s.ok) put("DISAGREEMENT: %s", s.failure.c_str());
    return out.str();
}

}  // namespace gin::sim
