// libFuzzer target: the game layer. Two match flows, a game server and a
// client, play a match with moves the input chooses among those the rules
// allow, so that play goes deep (deals, offers, draws, refills, knocks,
// new matches); between them the input slips frames of its own to either
// side: bytes of its own, sound messages bent at one byte, and messages
// built to fit the receiver's copy at the wrong moment. Every frame goes
// through the codec's readers and the flow's checks and appliers.
//
// Input: byte 0 sets up the run (bit 0: the client side is gin's, with the
// table marks, rather than the computer's; bits 1-3: the variation and the
// play-to score; bit 4: both links agreed to resume, so that a state
// request is answered); bytes 1-4 seed the shuffles; then records, each led by an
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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "match/MatchFlow.h"
#include "rules/HandCount.h"
#include "sides/MemorySide.h"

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

// Frames sent to one side and not yet delivered. It outlives the matches,
// so that its storage is allocated once for the whole run. The frame last
// delivered stays in place until the next one is sent to the side.
struct Queue {
    std::vector<NetFrame> frames;  // never shrinks: the first `count` are in use
    std::size_t count = 0;
    std::size_t head = 0;
    bool Empty() const { return head == count; }
    void Push(const NetFrame& f) {
        if (Empty()) Clear();
        if (count == frames.size()) frames.emplace_back();
        // Copied inline: the address sanitizer's memcpy would check both
        // frames' shadow on every send.
        __builtin_memcpy_inline(frames[count].Raw().data(), f.Raw().data(), kFrameSize);
        ++count;
    }
    void Clear() { count = head = 0; }
};

// One side: the library's side in memory, with the table marks of gin's
// when it shows the table; what it sends goes to the peer's queue.
struct Side : MemorySide {
    Side(const DeckTable& table, MatchSide side, GameFlavor flavor, bool shows, Queue& own, Queue& peers)
        : MemorySide(table, side, flavor), queue(own), peerQueue(peers) {
        presents = shows;
    }
    void Send() override { peerQueue.Push(out); }
    void HandScored(bool, std::uint8_t) override { ++hands; }
    Queue& queue;      // frames for this side
    Queue& peerQueue;  // frames for the peer
    int hands = 0;
    std::uint64_t refusedKnown = 0;  // refusals seen so far
    bool changed = false;            // its cards to be checked
};

// The cards of a player's slots that hold one, as a set (bit per card code).
std::uint64_t HandSet(const PlayerRecord& player) {
    std::uint64_t set = 0;
    for (const HandSlot& s : player.slots) set |= std::uint64_t{s.present == FLAG_YES} << (s.card & 63);
    return set;
}

// Whether two piles hold the same cards in the same order (a loop rather
// than the sanitizer's memcmp, which checks both buffers on every call).
bool SameCards(const std::vector<CardCode>& a, const std::vector<CardCode>& b) {
    if (a.size() != b.size()) return false;
    unsigned differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ |= a[i] ^ b[i];
    return differ == 0;
}

// CardsEachOnce of the match core, counted on card sets without a branch
// per card: this file is built without comparison tracing, so the check
// after every move costs little (the core's own is run at the end of every
// input).
bool CardsPlacedOnce(const GameState& g) {
    std::uint64_t seen = 0;
    int count = 0;
    bool outside = false;  // a code that is no card
    auto put = [&](CardCode c) {
        outside |= static_cast<unsigned>(c) - 1u >= unsigned{kCardCount};
        seen |= std::uint64_t{1} << (c & 63);
        ++count;
    };
    for (const PlayerRecord& p : g.players)
        for (const HandSlot& slot : p.slots)
            if (slot.present == FLAG_YES) put(slot.card);
    for (CardCode c : g.stock) put(c);
    for (CardCode c : g.discardPile) put(c);
    if (g.piles[PILE_KNOCK].present == FLAG_YES) put(g.piles[PILE_KNOCK].card);
    if (outside || std::popcount(seen) != count) return false;
    if (g.piles[PILE_UPCARD].present == FLAG_YES &&
        (g.discardPile.empty() || g.discardPile.back() != g.piles[PILE_UPCARD].card))
        return false;
    return count == 0 || count == kCardCount;
}

// What outlives the matches: the queues and the copies of a receiver's
// record kept to see that a refused frame changed nothing.
struct RunStorage {
    RunStorage() {
        // Enough for any match, so that no input allocates here (libFuzzer
        // runs an input again, looking for a leak, after it allocated more
        // than it freed).
        toServer.frames.resize(64);
        toClient.frames.resize(64);
        stock.reserve(kCardCount);
        discard.reserve(kCardCount);
    }
    Queue toServer;
    Queue toClient;
    std::vector<CardCode> stock;
    std::vector<CardCode> discard;
};
RunStorage& Storage() {
    static RunStorage storage;
    return storage;
}

struct Match {
    DeckTable table;
    RunStorage& store;
    Side server;
    Side client;
    Side* lastSoundTo = nullptr;  // the receiver of the last sound frame, in its queue
    bool bent = false;            // a frame not from the sound peer was accepted

    Match(bool clientIsGin, RunStorage& run)
        : store(run),
          server(table, MatchSide::Server, GameFlavor::Client, true, run.toServer, run.toClient),
          client(table, MatchSide::Client, clientIsGin ? GameFlavor::Client : GameFlavor::Bot, clientIsGin,
                 run.toClient, run.toServer) {
        run.toServer.Clear();
        run.toClient.Clear();
        server.peer = &client;
        client.peer = &server;
        server.game.players[0].name = "Server";
        client.game.players[0].name = "Client";
    }

    bool Idle() const { return server.queue.Empty() && client.queue.Empty(); }

    // The server's player chooses the variation and the client introduces
    // itself, as MemoryMatch::Start does.
    void Start() {
        server.flow.ChooseVariation();
        ComposePlayerName(client.out, client.game.players[0].name);
        client.Send();
    }

    static void CheckGate(const Side& s) { Check(s.flow.GateOwed() == 0 && s.Released() == s.received); }

    // The cards of the sides that changed since the last look.
    void CheckChanged() {
        for (Side* s : {&server, &client}) {
            if (!s->changed) continue;
            s->changed = false;
            CheckGate(*s);
            if (Strict()) Check(CardsPlacedOnce(s->game));
        }
    }

    // Whether the two copies agree (only meaningful between sound frames).
    bool Mirrored() const {
        const GameState& a = server.game;
        const GameState& b = client.game;
        if (!SameCards(a.stock, b.stock) || !SameCards(a.discardPile, b.discardPile)) return false;
        for (int p = 0; p < 2; ++p)
            if (HandSet(a.players[p]) != HandSet(b.players[1 - p]) ||
                a.players[p].score != b.players[1 - p].score)
                return false;
        return true;
    }

    // One frame that the test slipped in: refused ones must change nothing.
    void Inject(Side& to, const NetFrame& f) {
        const std::uint64_t refusedBefore = to.flow.RefusedCount();
        store.stock.assign(to.game.stock.begin(), to.game.stock.end());
        store.discard.assign(to.game.discardPile.begin(), to.game.discardPile.end());
        const std::uint8_t phase = to.game.phase;
        const HandSnapshot hands[2] = {SnapshotOf(to.game, 0), SnapshotOf(to.game, 1)};
        const bool accepted = to.Receive(f);
        if (!accepted) {
            Check(to.flow.RefusedCount() == refusedBefore + 1);
            Check(SameCards(to.game.stock, store.stock) && SameCards(to.game.discardPile, store.discard) &&
                  to.game.phase == phase);
            Check(SnapshotOf(to.game, 0) == hands[0] && SnapshotOf(to.game, 1) == hands[1]);
        } else if ((f.Kind() >= MSG_PLAYER_NAME && f.Kind() <= MSG_PASS_AGAIN) ||
                   (f.Kind() == MSG_STATE_REQUEST && to.ResumeAgreed())) {
            // An accepted message of the game's own kinds has bent the
            // match; so has a state request the server answered, since the
            // client never asked for that answer and refuses it.
            bent = true;
        }
        to.changed = true;
        to.refusedKnown = to.flow.RefusedCount();
        CheckGate(to);
        CheckChanged();
    }

    // Every waiting frame, one from each side in turn as MemoryMatch
    // delivers them; sound frames are never refused while both copies are
    // in step. The gate is checked after every frame, the cards once
    // everything is delivered.
    void Deliver() {
        while (!Idle()) {
            for (Side* s : {&server, &client}) {
                Queue& q = s->queue;
                if (q.Empty()) continue;
                // The frame stays where it is while the flow reads it: what
                // the flow sends goes to the other queue.
                s->Receive(q.frames[q.head]);
                ++q.head;
                lastSoundTo = s;
                s->changed = true;
                if (!bent) Check(s->flow.RefusedCount() == s->refusedKnown);
                s->refusedKnown = s->flow.RefusedCount();
                CheckGate(*s);
            }
        }
        CheckChanged();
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
    // is allowed), so that hands end and matches go on; else any. The
    // discards allowed are found here as the flow's rules say (a card in
    // the slot, not the upcard just taken), and the flow must accept the one
    // chosen. The points are those of the set counter (rules/HandCount.h),
    // which counts as the engine does, and the choice the lowest slot with
    // the fewest.
    void Move(std::uint8_t pick) {
        Side* s = ToMove();
        if (!s) return;
        MatchFlow& f = s->flow;
        bool done = false;
        if (s->game.phase == PhaseDiscard) {
            std::uint8_t discards[kHandSlots];
            int count = 0;
            std::uint8_t best = kNoSlot;
            unsigned bestPoints = 255;
            HandMask eleven = 0;
            const HandSlot* slots = s->game.players[0].slots;
            for (int slot = 0; slot < kHandSlots; ++slot)
                if (slots[slot].present == FLAG_YES && slots[slot].card >= 1 &&
                    slots[slot].card <= kCardCount)
                    eleven |= MaskOfCard(slots[slot].card);
            const bool elevenCards = std::popcount(eleven) == kHandSlots;
            // The count of each ten kept, from the points outside every set
            // and run: the count itself when no card is in both, a bound
            // below it otherwise. Only a ten whose bound is not above the
            // best count found without the resolvers can be the choice, and
            // only such a ten with a card in both goes through them.
            unsigned bound[kHandSlots];
            bool shared[kHandSlots];
            unsigned plain = 255;
            for (std::uint8_t slot = 0; slot < kHandSlots; ++slot) {
                if (slots[slot].present != FLAG_YES || slots[slot].card == s->game.upcardTaken) continue;
                discards[count++] = slot;
                if (!elevenCards) continue;
                const HandMask ten = eleven & ~MaskOfCard(slots[slot].card);
                const MeldMasks melds = FindMeldMasks(ten);
                bound[slot] = UnmatchedPointsFast(ten, melds);
                shared[slot] = (melds.sets & melds.runs) != 0;
                if (!shared[slot]) plain = std::min(plain, bound[slot]);
            }
            for (int i = 0; elevenCards && i < count; ++i) {
                const std::uint8_t slot = discards[i];
                if (bound[slot] > plain || bound[slot] >= bestPoints) continue;
                const unsigned points = shared[slot]
                                            ? UnmatchedPointsByEngine(eleven & ~MaskOfCard(slots[slot].card))
                                            : bound[slot];
                if (points < bestPoints) {
                    bestPoints = points;
                    best = slot;
                }
            }
            if (count == 0) return;
            const bool any = (pick & 0xC0) == 0 || best == kNoSlot;
            const std::uint8_t some = discards[pick % count];
            if (!any && bestPoints <= s->game.maxKnock && f.MayKnock(best))
                done = f.Knock(best);
            else if (!any)
                done = f.Discard(best);
            else if (pick & 0x20 && f.MayKnock(some))
                done = f.Knock(some);
            else
                done = f.Discard(some);
        } else {
            int moves[3];  // 0 stock, 1 upcard, 2 pass
            int count = 0;
            if (f.MayTakeFromStock()) moves[count++] = 0;
            if (f.MayTakeUpcard()) moves[count++] = 1;
            if (s->game.phase == PhaseUpcardFirst || s->game.phase == PhaseUpcardSecond) moves[count++] = 2;
            if (count == 0) return;
            const int m = moves[pick % count];
            done = m == 0 ? f.TakeFromStock() : m == 1 ? f.TakeUpcard() : f.Pass();
        }
        Check(done);
        s->changed = true;
        CheckGate(*s);
        Deliver();
    }
};

// Deals of their own for the frames slipped in, shuffled once for the whole
// run rather than for every input.
constexpr std::uint32_t kDealFrames = 32;
const NetFrame& DealFrame(std::uint32_t which, int first) {
    static const std::vector<NetFrame> frames = [] {
        DeckTable table;
        std::vector<NetFrame> out;
        for (std::uint32_t i = 0; i < 2 * kDealFrames; ++i) {
            GameState dealer(GameFlavor::Client, table);
            dealer.ShuffleWithSeed(i / 2);
            dealer.nextHandFirst = static_cast<std::uint8_t>(i & 1);
            dealer.maxKnock = 10;
            dealer.playTo = 100;
            out.emplace_back();
            ComposeDeal(out.back(), dealer);
        }
        return out;
    }();
    return frames[2 * which + static_cast<std::uint32_t>(first)];
}

NetFrame Bare(std::uint8_t kind) {
    NetFrame f;
    f.SetKind(kind);
    return f;
}

}  // namespace

// What lasts the whole run is made before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Storage();
    DealFrame(0, 0);
    Strict();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::uint8_t setup = in.Byte();
    std::uint32_t seed = 0;
    for (int i = 0; i < 4; ++i) seed |= std::uint32_t(in.Byte()) << (8 * i);

    Match m((setup & 1) != 0, Storage());
    m.server.seed = seed;
    m.server.maxKnock = (setup & 2) ? 0 : 10;
    static const std::int32_t kPlayTo[4] = {100, 150, 300, 500};
    m.server.playTo = kPlayTo[(setup >> 2) & 3];
    m.server.resumeAgreed = m.client.resumeAgreed = (setup & 0x10) != 0;

    m.Start();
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
                if (!m.lastSoundTo) break;
                const Queue& q = m.lastSoundTo->queue;
                // Nothing was sent to its receiver since it was delivered.
                Check(q.head > 0 && q.head == q.count);
                NetFrame f = q.frames[q.head - 1];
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
                    f = DealFrame((seed + slot) % kDealFrames, slot & 1);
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
    if (Strict()) Check(CardsEachOnce(m.server.game) && CardsEachOnce(m.client.game));
    if (std::getenv("GIN_GAME_FUZZ_REPORT"))
        std::fprintf(stderr, "hands %d, matches won %d:%d, refused %llu/%llu, bent %d\n", m.server.hands,
                     m.server.game.players[0].gamesWon, m.server.game.players[1].gamesWon,
                     (unsigned long long)m.server.flow.RefusedCount(),
                     (unsigned long long)m.client.flow.RefusedCount(), int(m.bent));
    return 0;
}
