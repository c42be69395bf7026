// libFuzzer target: the game layer. Two match flows, a game server and a
// client, play a match with moves the input chooses among those the rules
// allow, so that play goes deep (deals, offers, draws, refills, knocks,
// new matches); between them the input slips frames of its own to either
// side: bytes of its own, sound messages bent at one byte, and messages
// built to fit the receiver's copy at the wrong moment. Every frame goes
// through the codec's readers and the flow's checks and appliers.
//
// Input: byte 0 sets up the run (bit 0: the client side is gin's, with the
// table marks, rather than the computer's; bits 1-2: the variation and the
// play-to score); bytes 1-4 seed the shuffles; then records, each led by an
// operation byte:
//   0-3  the side to move makes the allowed move the next byte picks
//   4    a frame of raw bytes to one side: target, kind, length, bytes
//   5    the last sound frame again, one byte changed, to its receiver
//   6    a message that fits the receiver's cards, to one side: target, kind, slot
//   7    a side rearranges its hand: side, from, to
// Checked after every frame (strict mode, the default; GIN_GAME_FUZZ_STRICT=0
// turns it off): each of the 52 cards lies in exactly one place on both
// sides; every frame is released exactly once; a refused frame changes
// nothing; and while only sound frames have been accepted, the two copies
// agree card for card whenever nothing is in flight.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "match/MatchFlow.h"

namespace {

using namespace gin;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool Strict() {
    static const bool strict = [] {
        const char* v = std::getenv("GIN_GAME_FUZZ_STRICT");
        return !(v && std::strcmp(v, "0") == 0);
    }();
    return strict;
}

// One side: its copy of the match, its flow and the frames waiting for it.
struct Match;

struct Side : MatchObserver {
    Side(const DeckTable& table, MatchSide side, GameFlavor flavor, bool presents)
        : presents_(presents), game(flavor, table), flow(game, side, *this) {}

    // Set before the flow is built, which it reads.
    bool presents_;
    GameState game;
    MatchFlow flow;
    Side* peer = nullptr;
    std::deque<NetFrame> inbox;
    NetFrame out;
    int holds = 0;
    int advances = 0;
    int delivered = 0;
    std::uint32_t seed = 0;
    std::uint8_t maxKnock = 10;
    std::int32_t playTo = 100;

    NetFrame& Outgoing() override { return out; }
    void Send() override { peer->inbox.push_back(out); }
    void HoldDelivery() override { ++holds; }
    void AdvanceDelivery() override { ++advances; }
    bool Presents() const override { return presents_; }
    void ChooseVariation(std::uint8_t& k, std::int32_t& p) override {
        k = maxKnock;
        p = playTo;
    }
    void Shuffle(GameState& g) override { g.ShuffleWithSeed(seed++); }
    void HandScored(bool, std::uint8_t) override { ++hands; }
    int hands = 0;
};

struct Match {
    DeckTable table;
    Side server;
    Side client;
    NetFrame lastSound;
    bool haveLastSound = false;
    Side* lastSoundTo = nullptr;
    bool bent = false;  // a frame not from the sound peer was accepted
    int hands = 0;

    Match(bool clientIsGin)
        : server(table, MatchSide::Server, GameFlavor::Client, true),
          client(table, MatchSide::Client, clientIsGin ? GameFlavor::Client : GameFlavor::Bot, clientIsGin) {
        server.peer = &client;
        client.peer = &server;
        server.game.players[0].name = "Server";
        client.game.players[0].name = "Client";
    }

    void CheckSide(Side& s) {
        Check(s.flow.GateOwed() == 0);
        Check(s.advances - s.holds == s.delivered);
        if (Strict()) Check(CardsEachOnce(s.game));
    }

    // Whether the two copies agree (only meaningful between sound frames).
    bool Mirrored() const {
        const GameState& a = server.game;
        const GameState& b = client.game;
        if (a.stock != b.stock || a.discardPile != b.discardPile) return false;
        for (int p = 0; p < 2; ++p) {
            std::uint64_t x = 0, y = 0;
            for (const HandSlot& s : a.players[p].slots)
                if (s.present == FLAG_YES) x |= std::uint64_t{1} << (s.card & 63);
            for (const HandSlot& s : b.players[1 - p].slots)
                if (s.present == FLAG_YES) y |= std::uint64_t{1} << (s.card & 63);
            if (x != y || a.players[p].score != b.players[1 - p].score) return false;
        }
        return true;
    }

    // One frame that the test slipped in: refused ones must change nothing.
    void Inject(Side& to, const NetFrame& f) {
        const std::uint64_t refusedBefore = to.flow.RefusedCount();
        const std::vector<CardCode> stock = to.game.stock;
        const std::vector<CardCode> discard = to.game.discardPile;
        const std::uint8_t phase = to.game.phase;
        const HandSnapshot hands[2] = {SnapshotOf(to.game, 0), SnapshotOf(to.game, 1)};
        ++to.delivered;
        const bool accepted = to.flow.Receive(f);
        if (!accepted) {
            Check(to.flow.RefusedCount() == refusedBefore + 1);
            Check(to.game.stock == stock && to.game.discardPile == discard && to.game.phase == phase);
            Check(SnapshotOf(to.game, 0) == hands[0] && SnapshotOf(to.game, 1) == hands[1]);
        } else if (f.Kind() >= MSG_PLAYER_NAME && f.Kind() <= MSG_PASS_AGAIN) {
            bent = true;
        }
        CheckSide(to);
        CheckSide(*to.peer);
    }

    // Every waiting frame, in turn; sound frames are never refused while
    // both copies are in step.
    void Deliver() {
        if (server.inbox.empty() && client.inbox.empty()) return;
        for (int guard = 0; guard < 100000 && (!server.inbox.empty() || !client.inbox.empty()); ++guard) {
            for (Side* s : {&server, &client}) {
                if (s->inbox.empty()) continue;
                const NetFrame f = s->inbox.front();
                s->inbox.pop_front();
                lastSound = f;
                haveLastSound = true;
                lastSoundTo = s;
                const std::uint64_t refusedBefore = s->flow.RefusedCount();
                ++s->delivered;
                s->flow.Receive(f);
                if (!bent) Check(s->flow.RefusedCount() == refusedBefore);
                CheckSide(*s);
                CheckSide(*s->peer);
            }
        }
        if (!bent) Check(Mirrored());
    }

    // The side whose move it is, or nullptr.
    Side* ToMove() {
        for (Side* s : {&server, &client}) {
            const std::uint8_t ph = s->game.phase;
            if (s->flow.HandInPlay() && ph >= PhaseDiscard && ph <= PhaseDraw) return s;
        }
        return nullptr;
    }

    // The move the byte picks among those the rules allow: mostly the
    // discard that keeps the fewest unmatched points (and a knock when one
    // is allowed), so that hands end and matches go on; else any.
    void Move(std::uint8_t pick) {
        Side* s = ToMove();
        if (!s) return;
        MatchFlow& f = s->flow;
        bool done = false;
        if (s->game.phase == PhaseDiscard) {
            std::vector<std::uint8_t> discards;
            std::uint8_t best = kNoSlot;
            std::uint8_t bestPoints = 255;
            for (std::uint8_t slot = 0; slot < kHandSlots; ++slot) {
                if (!f.MayDiscard(slot)) continue;
                discards.push_back(slot);
                std::uint8_t points = 255;
                f.MayKnock(slot, &points);
                if (points < bestPoints) {
                    bestPoints = points;
                    best = slot;
                }
            }
            if (discards.empty()) return;
            const bool any = (pick & 0xC0) == 0;
            if (!any && bestPoints <= s->game.maxKnock)
                done = f.Knock(best);
            else if (!any)
                done = f.Discard(best);
            else if (pick & 0x20 && f.MayKnock(discards[pick % discards.size()]))
                done = f.Knock(discards[pick % discards.size()]);
            else
                done = f.Discard(discards[pick % discards.size()]);
        } else {
            std::vector<int> moves;  // 0 stock, 1 upcard, 2 pass
            if (f.MayTakeFromStock()) moves.push_back(0);
            if (f.MayTakeUpcard()) moves.push_back(1);
            if (s->game.phase == PhaseUpcardFirst || s->game.phase == PhaseUpcardSecond) moves.push_back(2);
            if (moves.empty()) return;
            const int m = moves[pick % moves.size()];
            done = m == 0 ? f.TakeFromStock() : m == 1 ? f.TakeUpcard() : f.Pass();
        }
        Check(done);
        CheckSide(*s);
        Deliver();
    }
};

NetFrame Bare(std::uint8_t kind) {
    NetFrame f;
    f.SetKind(kind);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::uint8_t setup = in.Byte();
    std::uint32_t seed = 0;
    for (int i = 0; i < 4; ++i) seed |= std::uint32_t(in.Byte()) << (8 * i);

    Match m((setup & 1) != 0);
    m.server.seed = seed;
    m.server.maxKnock = (setup & 2) ? 0 : 10;
    static const std::int32_t kPlayTo[4] = {100, 150, 300, 500};
    m.server.playTo = kPlayTo[(setup >> 2) & 3];

    m.server.flow.ChooseVariation();
    ComposePlayerName(m.client.out, m.client.game.players[0].name);
    m.client.Send();
    m.Deliver();

    for (int ops = 0; in.More() && ops < 4000; ++ops) {
        const std::uint8_t op = in.Byte() & 7;
        switch (op) {
            case 0:
            case 1:
            case 2:
            case 3:
                m.Move(in.Byte());
                break;
            case 4: {
                Side& to = (in.Byte() & 1) ? m.client : m.server;
                NetFrame f;
                f.SetKind(in.Byte());
                const std::size_t n = std::min<std::size_t>(in.Byte(), kPayloadEnd - kPayloadBegin);
                for (std::size_t i = 0; i < n; ++i) f[kPayloadBegin + i] = in.Byte();
                m.Inject(to, f);
                break;
            }
            case 5: {
                const std::uint8_t at = in.Byte();
                const std::uint8_t value = in.Byte();
                if (!m.haveLastSound) break;
                NetFrame f = m.lastSound;
                f[at % 80] = value;
                m.Inject(*m.lastSoundTo, f);
                break;
            }
            case 6: {
                Side& to = (in.Byte() & 1) ? m.client : m.server;
                const std::uint8_t kind = static_cast<std::uint8_t>(1 + in.Byte() % 9);
                const std::uint8_t slot = in.Byte() % kHandSlots;
                NetFrame f;
                if (kind == MSG_DISCARD || kind == MSG_KNOCK) {
                    // The receiver's own copy of the opponent's cards, as its snapshot.
                    f.SetKind(kind);
                    f[1] = slot;
                    const HandSnapshot snap = SnapshotOf(to.game, 1);
                    for (std::size_t i = 0; i < kSnapshotSize; ++i) f[2 + i] = snap[i];
                } else if (kind == MSG_DEAL) {
                    GameState dealer(GameFlavor::Client, m.table);
                    dealer.ShuffleWithSeed(seed ^ slot);
                    dealer.nextHandFirst = slot & 1;
                    dealer.maxKnock = 10;
                    dealer.playTo = 100;
                    ComposeDeal(f, dealer);
                } else if (kind == MSG_PLAYER_NAME) {
                    ComposePlayerName(f, "Mallory");
                } else {
                    f = Bare(kind);
                }
                m.Inject(to, f);
                break;
            }
            case 7: {
                Side& s = (in.Byte() & 1) ? m.client : m.server;
                const std::uint8_t from = in.Byte() % kHandSlots;
                const std::uint8_t to = in.Byte() % kHandSlots;
                HandSlot* slots = s.game.players[0].slots;
                // As the mouse may: between occupied slots, outside a movement.
                if (slots[from].present == FLAG_YES && slots[to].present == FLAG_YES &&
                    s.game.phase != PhaseMoving && s.game.phase != PhaseIdle) {
                    slots[from].raised = FLAG_YES;
                    s.game.MoveCardInHand(from, to);
                    slots[from].raised = FLAG_NO;
                }
                break;
            }
        }
        m.Deliver();
    }
    m.hands = m.server.hands;
    if (std::getenv("GIN_GAME_FUZZ_REPORT"))
        std::fprintf(stderr, "hands %d, matches won %d:%d, refused %llu/%llu, bent %d\n", m.hands,
                     m.server.game.players[0].gamesWon, m.server.game.players[1].gamesWon,
                     (unsigned long long)m.server.flow.RefusedCount(),
                     (unsigned long long)m.client.flow.RefusedCount(), int(m.bent));
    return 0;
}
