#include "tools/gin-sim/Simulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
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

namespace gin::sim {

namespace {

// A run of cards kept without allocating: the stock or the discard pile.
struct CardRow {
    std::uint8_t size = 0;
    CardCode cards[kCardCount] = {};
    void Assign(const std::vector<CardCode>& v) {
        size = static_cast<std::uint8_t>(std::min<std::size_t>(v.size(), kCardCount));
        std::copy_n(v.begin(), size, cards);
    }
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
    for (int c = 0; c < 64; ++c)
        if (set >> c & 1) cards.push_back(static_cast<CardCode>(c));
    return CardsText(cards);
}

// The digest of `g` with its players exchanged when `mirror`, so that the
// receiver's copy is compared in the sender's numbering.
Digest DigestOf(const GameState& g, bool mirror) {
    Digest d;
    for (int p = 0; p < 2; ++p) {
        std::uint64_t& hand = d.hands[mirror ? 1 - p : p];
        for (const HandSlot& s : g.players[p].slots)
            if (s.present == FLAG_YES) hand |= std::uint64_t{1} << (s.card & 63);
        d.scores[mirror ? 1 - p : p] = g.players[p].score;
    }
    d.upcardPresent = g.piles[PILE_UPCARD].present == FLAG_YES;
    d.upcard = d.upcardPresent ? g.piles[PILE_UPCARD].card : 0;
    d.knockPresent = g.piles[PILE_KNOCK].present == FLAG_YES;
    d.knockCard = d.knockPresent ? g.piles[PILE_KNOCK].card : 0;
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

// The expert's seed for one side of one match.
std::uint64_t MatchSeed(std::uint32_t runSeed, std::uint64_t match, int side) {
    return (std::uint64_t{runSeed} << 32) ^
           (match * 2 + static_cast<std::uint64_t>(side) + 1) * 0x9E3779B97F4A7C15ULL;
}

ExpertBudget BudgetOf(const SimOptions& o) {
    ExpertBudget b;
    if (o.expertDeals > 0) b.maxDeals = o.expertDeals;
    return b;
}

bool IsGameKind(std::uint8_t kind) {
    return kind >= MSG_PLAYER_NAME && kind <= MSG_PASS_AGAIN;
}

// The shared state of one run: statistics, the first failure, and per
// direction the sender's digest after each game message it sent.
struct Run {
    const SimOptions& options;
    SimStats stats;
    std::deque<Digest> toClient;  // digests of the server's messages, oldest first
    std::deque<Digest> toServer;
    std::uint64_t handMessages = 0;

    explicit Run(const SimOptions& o) : options(o) {}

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
        if (queue.empty()) {
            Fail(std::string("no sent message to compare with (") + direction + ")");
            return;
        }
        const Digest want = queue.front();
        queue.pop_front();
        const Digest got = DigestOf(receiver, true);
        if (std::memcmp(&want, &got, sizeof want) == 0) return;
        const std::string diff = Difference(want, got);
        if (!diff.empty()) Fail(std::string("copies disagree after a message ") + direction + ": " + diff);
    }

    void Delivered() {
        ++stats.messages;
        if (++handMessages > options.handMessageLimit) Fail("the hand did not end");
    }
};

// How one side's messages travel: into the in-memory wire or a NetLink.
class Transport {
  public:
    virtual ~Transport() = default;
    virtual NetFrame& Outgoing() = 0;
    virtual void Transmit() = 0;
    virtual void Hold() {}
    virtual void Advance() {}
    virtual void PumpWait(std::uint32_t) {}
};

// One side's observer: the message bytes go through its transport; the
// digest of each game message it sends is kept for the receiver's
// comparison, and every message it receives is compared.
class SideIo : public BotIo {
  public:
    SideIo(Run& run, int self, std::deque<Digest>& sent, std::deque<Digest>& received)
        : run_(run), self_(self), sent_(sent), received_(received) {}
    void Attach(const GameState& state, Transport& transport) {
        state_ = &state;
        transport_ = &transport;
    }

    NetFrame& Outgoing() override { return transport_->Outgoing(); }
    void Send() override {
        if (IsGameKind(transport_->Outgoing().Kind())) sent_.push_back(DigestOf(*state_, false));
        transport_->Transmit();
    }
    void HoldDelivery() override { transport_->Hold(); }
    void AdvanceDelivery() override { transport_->Advance(); }
    void PumpWait(std::uint32_t ms) override { transport_->PumpWait(ms); }
    bool Stopped() const override { return !run_.stats.ok; }
    void OwnMoveApplied() override {
        if (!sent_.empty()) sent_.back() = DigestOf(*state_, false);
    }
    void OpponentMoveApplied() override {
        run_.Compare(received_, *state_, self_ == 0 ? "to the server" : "to the computer");
    }
    void Refused(std::uint8_t kind, Refusal why) override {
        run_.Fail(std::string(self_ == 0 ? "the server" : "the computer") + " refused a message of kind " +
                  std::to_string(kind) + " (" + RefusalText(why) + ")");
    }
    // Before a frame is handled: messages without a comparison point still
    // use up their digest.
    void Arriving(std::uint8_t kind) {
        if ((kind == MSG_PLAYER_NAME || kind == MSG_NEW_MATCH) && !received_.empty()) received_.pop_front();
    }

  protected:
    Run& run_;

  private:
    int self_;
    std::deque<Digest>& sent_;
    std::deque<Digest>& received_;
    const GameState* state_ = nullptr;
    Transport* transport_ = nullptr;
};

// The game server's side: gin's own match flow, with the options of the run
// for the variations dialog, a seeded shuffle, the greedy strategy for the
// player, and the statistics taken as each hand is scored.
class ServerSide : public SideIo {
  public:
    ServerSide(Run& run, const DeckTable& table)
        : SideIo(run, 0, run.toClient, run.toServer),
          state_(table, GameFlavor::Client),
          flow_(state_, MatchSide::Server, *this),
          strategy_(state_, flow_),
          random_(run.options.seed) {
        state_.players[0].name = "Server";
        state_.nextMatchFirst = run.options.firstMatchFirst;
        strategy_.SetPassPause(0);
        strategy_.SetLevel(run.options.serverLevel);
        strategy_.SetExpertBudget(BudgetOf(run.options));
        flow_.SetPlayer(&strategy_);
    }

    BotGameState& State() { return state_; }
    MatchFlow& Flow() { return flow_; }
    std::uint64_t MatchesDone() const { return run_.stats.matches; }

    void ChooseVariation(std::uint8_t& maxKnock, std::int32_t& playTo) override {
        maxKnock = run_.options.maxKnock;
        playTo = run_.options.playTo;
        matchFirst_ = state_.nextMatchFirst;
        strategy_.SetSeed(MatchSeed(run_.options.seed, run_.stats.matches, 0));
    }
    void Shuffle(GameState& game) override {
        game.ShuffleWithSeed(static_cast<std::uint32_t>(random_()));
        handFirst_ = game.nextHandFirst;
        run_.handMessages = 0;
    }
    void HandScored(bool localKnocked, std::uint8_t result) override {
        SimStats& s = run_.stats;
        const int knocker = localKnocked ? 0 : 1;
        // The counts and the hand's winner, as the scoring found them.
        const int u0 = state_.EvaluateHand(0, kNoSlot);
        const int u1 = state_.EvaluateHand(1, kNoSlot);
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
        return run_.stats.ok && run_.stats.matches < run_.options.matches;
    }

  private:
    BotGameState state_;
    MatchFlow flow_;
    Strategy strategy_;
    std::mt19937 random_;
    std::uint8_t matchFirst_ = 0;
    std::uint8_t handFirst_ = 0;
};

// The computer opponent's side in memory: its own match flow and strategy.
class BotSide : public SideIo {
  public:
    BotSide(Run& run, const DeckTable& table)
        : SideIo(run, 1, run.toServer, run.toClient), state_(table), player_(state_, *this) {
        player_.GetStrategy().SetPassPause(0);
        player_.GetStrategy().SetLevel(run.options.computerLevel);
        player_.GetStrategy().SetExpertBudget(BudgetOf(run.options));
        player_.GetStrategy().SetSeed(MatchSeed(run.options.seed, 0, 1));
    }
    BotGameState& State() { return state_; }
    BotPlayer& Player() { return player_; }

  private:
    BotGameState state_;
    BotPlayer player_;
};

// ---- in memory --------------------------------------------------------------

struct Envelope {
    int to;  // 0 the server, 1 the computer opponent
    NetFrame frame;
};

class MemoryTransport : public Transport {
  public:
    MemoryTransport(std::deque<Envelope>& wire, int self) : wire_(wire), self_(self) {}
    NetFrame& Outgoing() override { return outgoing_; }
    void Transmit() override { wire_.push_back(Envelope{1 - self_, outgoing_}); }

  private:
    std::deque<Envelope>& wire_;
    int self_;
    NetFrame outgoing_;
};

void RunInMemory(Run& run) {
    DeckTable table;
    std::deque<Envelope> wire;
    MemoryTransport serverWire(wire, 0);
    MemoryTransport botWire(wire, 1);
    ServerSide server(run, table);
    server.Attach(server.State(), serverWire);
    BotSide bot(run, table);
    bot.Attach(bot.State(), botWire);
    BotGameState& botState = bot.State();

    // The server's player chooses the options; the computer joins and
    // introduces itself.
    server.Flow().ChooseVariation();
    ComposePlayerName(bot.Outgoing(), botState.players[0].name);
    bot.Send();

    while (run.stats.ok && !wire.empty()) {
        const Envelope e = wire.front();
        wire.pop_front();
        run.Delivered();
        if (run.stats.messages == run.options.tamperAtMessage && botState.stock.size() >= 2)
            std::swap(botState.stock[0], botState.stock[1]);
        if (e.to == 0) {
            server.Arriving(e.frame.Kind());
            server.Flow().Receive(e.frame);
        } else {
            bot.Arriving(e.frame.Kind());
            bot.Player().HandleMessage(e.frame);
        }
    }
    run.stats.refused = server.Flow().RefusedCount() + bot.Player().Flow().RefusedCount();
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
        if (IsGameKind(link_.Outgoing().Kind())) run_.toServer.push_back(DigestOf(state_, false));
        BotWindow::Send();
    }
    void OwnMoveApplied() override {
        if (!run_.toServer.empty()) run_.toServer.back() = DigestOf(state_, false);
    }
    void OpponentMoveApplied() override {
        run_.Delivered();
        run_.Compare(run_.toClient, state_, "to the computer");
    }
    void Refused(std::uint8_t kind, Refusal why) override {
        run_.Fail("the computer refused a message of kind " + std::to_string(kind) + " (" + RefusalText(why) +
                  ")");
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
    if (o.attemptLimit != 0) serverLink.SetAttemptLimit(o.attemptLimit);
    LinkTransport serverWire(serverLink, world, 1);
    ServerSide server(run, table);
    server.Attach(server.State(), serverWire);
    serverLink.SetNotify([&](NotifyCode code) {
        if (code == NOTIFY_CLOSED) run.Fail("the server's link was lost");
        if (code != NOTIFY_FRAME) return;
        const NetFrame in = serverLink.Incoming();
        if (IsGameKind(in.Kind())) {
            run.Delivered();
            server.Arriving(in.Kind());
        }
        server.Flow().Receive(in);
    });
    // As gin: a silent opponent is asked after a while.
    serverLink.SetIdleProbe(kSilenceProbeMs, [&] { return server.Flow().OpponentToMove(); });
    if (!serverLink.Connect(1, "", CONNECT_SERVE, kGameType)) {
        run.Fail("the server could not open its socket");
        return;
    }
    server.Flow().ChooseVariation();

    NetLink botLink(botHost.platform);
    botLink.SetAttemptLimit(o.attemptLimit != 0 ? o.attemptLimit : kBotAttemptLimit);
    botLink.SetResendInterval(kBotResendIntervalMs);
    BotGameState botState(table);
    SimBotWindow bot(run, botLink, world, botState);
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
    run.stats.refused = server.Flow().RefusedCount() + bot.Player().Flow().RefusedCount();
    run.stats.largestSendQueue = std::max(serverLink.LargestSendQueue(), botLink.LargestSendQueue());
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
    run.stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run.stats;
}

// The seed of match `match` of a run played match by match.
std::uint32_t SeedOfMatch(std::uint32_t runSeed, std::uint64_t match) {
    std::uint64_t z = (std::uint64_t{runSeed} << 32 | (match & 0xFFFFFFFF)) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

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
// the threads and the results added up in match order, so that the report
// does not depend on the number of threads.
SimStats RunMatchByMatch(const SimOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<SimStats> results(options.matches);
    std::atomic<std::uint64_t> next{0};
    auto work = [&] {
        for (std::uint64_t m; (m = next.fetch_add(1)) < options.matches;) {
            SimOptions one = options;
            one.matches = 1;
            one.jobs = 0;
            one.seed = SeedOfMatch(options.seed, m);
            one.firstMatchFirst = static_cast<std::uint8_t>(m & 1);
            results[m] = RunOne(one);
            if (!results[m].ok)
                results[m].failure = "match " + std::to_string(m + 1) + " (seed " + std::to_string(one.seed) +
                                     "): " + results[m].failure;
        }
    };
    std::vector<std::thread> threads;
    const std::uint32_t n =
        std::max<std::uint32_t>(1, std::min<std::uint64_t>(options.jobs, options.matches));
    for (std::uint32_t i = 1; i < n; ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    SimStats total;
    for (const SimStats& s : results) {
        if (!s.ok && total.ok) {
            total.ok = false;
            total.failure = s.failure;
        }
        Add(total, s);
    }
    total.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return total;
}

}  // namespace

SimStats RunSimulation(const SimOptions& options) {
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
    put("hands per second:     %.0f", s.seconds > 0 ? double(s.hands) / s.seconds : 0.0);
    if (!s.ok) put("DISAGREEMENT: %s", s.failure.c_str());
    return out.str();
}

}  // namespace gin::sim
