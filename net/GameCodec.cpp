/*
 * Moves the game between a GameState and the fixed byte positions of a frame. Compose functions
 * write each field at its offset, Read functions check the same offsets and fill a plain struct,
 * and Apply functions copy that struct into the receiver's state without checking again, so a Read
 * must have succeeded first. A hand snapshot needs SnapshotFitsHand as well before it is applied.
 * Each offset appears in both a Compose and its Read, so the two must change together. Each side
 * keeps itself as player 0, which is why a sender's players[0] is written into the receiver's
 * players[1].
 */
#include "net/GameCodec.h"

#include <algorithm>
#include <bitset>

namespace gin {

void ComposePlayerName(NetFrame& frame, std::string_view name) {
    frame.SetKind(MSG_PLAYER_NAME);
    frame.WriteField(kNameBegin, kNameEnd, name, kMaxNameLength);
}

void ComposeDeal(NetFrame& out, const GameState& state) {
    NetFrame::Bytes& frame = out.Raw();
    frame[0] = MSG_DEAL;
    // Seen from the receiver: 1 when the server (the sender) plays first.
    frame[1] = state.nextHandFirst == 0 ? 1 : 0;
    frame[2] = state.maxKnock;
    out.SetU32(3, static_cast<std::uint32_t>(state.playTo));
    // The client finds its own ten cards first: the server's 10..19, then 0..9.
    for (int i = 0; i < kHandCards; ++i) {
        // Server deck[10] goes to byte 7, which ReadDeal stores as the client's deck[0], and
        // server deck[0] goes to byte 17, the client's deck[10].
        frame[7 + i] = state.deck[kHandCards + i].card;
        frame[17 + i] = state.deck[i].card;
    }
    // Positions 20..51 are not swapped and fill bytes 27..58.
    for (int i = 2 * kHandCards; i < kCardCount; ++i) frame[7 + i] = state.deck[i].card;
    // Byte 59 lies between the deck and the name and ReadDeal ignores it; clearing it keeps a
    // leftover of the buffer's previous content from being sent.
    frame[59] = 0;
    out.WriteField(kDealNameBegin, kDealLength, state.players[0].name, kMaxNameLength);
}

void ComposeBare(NetFrame& frame, std::uint8_t kind) {
    frame.SetKind(kind);
}

HandSnapshot SnapshotOf(const GameState& state, int player) {
    HandSnapshot s{};
    for (int i = 0; i < kHandSlots; ++i) {
        const HandSlot& slot = state.players[player].slots[i];
        // The present mark decides, not the card code, so a code left in an empty slot is sent as
        // 0.
        s[i] = slot.present == FLAG_YES ? slot.card : kNoCard;
    }
    return s;
}

// The snapshot shows the hand at the moment of the call. SnapshotFitsHand compares occupied slots,
// so a receiver that still holds the card in that slot accepts the message only if the sender has
// not yet removed it.
void ComposeHandMove(NetFrame& out, std::uint8_t kind, std::uint8_t slot, const GameState& state) {
    NetFrame::Bytes& frame = out.Raw();
    frame[0] = kind;
    frame[1] = slot;
    const HandSnapshot s = SnapshotOf(state, 0);
    std::copy(s.begin(), s.end(), frame.begin() + 2);
}

void ComposeMatchState(NetFrame& out, const MatchStateMessage& m) {
    NetFrame::Bytes& frame = out.Raw();
    // The loops below write just the counted cards, so without this the bytes after them would
    // carry old buffer content.
    std::fill(frame.begin(), frame.begin() + kMatchStateLength, std::uint8_t{0});
    frame[0] = MSG_MATCH_STATE;
    out.SetU32(1, m.through);
    frame[5] = m.stage;
    frame[6] = m.mover;
    frame[7] = m.step;
    frame[8] = m.maxKnock;
    out.SetU32(9, static_cast<std::uint32_t>(m.playTo));
    out.SetU32(13, static_cast<std::uint32_t>(m.scores[0]));
    out.SetU32(17, static_cast<std::uint32_t>(m.scores[1]));
    out.SetU32(21, static_cast<std::uint32_t>(m.gamesWon[0]));
    out.SetU32(25, static_cast<std::uint32_t>(m.gamesWon[1]));
    frame[29] = m.handCount;
    // The second bound protects the array and the layout: eleven cards end at byte 40, right
    // before the sender's count at 41.
    for (std::size_t i = 0; i < m.handCount && i < m.hand.size(); ++i) frame[30 + i] = m.hand[i];
    frame[41] = m.senderCount;
    frame[42] = m.stockCount;
    frame[43] = m.discardCount;
    for (std::size_t i = 0; i < m.discardCount && i < m.discard.size(); ++i) frame[44 + i] = m.discard[i];
    out.SetU32(96, m.sent);
}

bool ReadMatchState(const NetFrame& in, MatchStateMessage& out) {
    const NetFrame::Bytes& frame = in.Raw();
    // Entries past the counts must be zero, because the defaulted comparison of two copies covers
    // the whole arrays.
    out = MatchStateMessage{};
    out.through = in.GetU32(1);
    out.sent = in.GetU32(96);
    out.stage = frame[5];
    out.mover = frame[6];
    out.step = frame[7];
    out.maxKnock = frame[8];
    out.playTo = static_cast<std::int32_t>(in.GetU32(9));
    out.scores[0] = static_cast<std::int32_t>(in.GetU32(13));
    out.scores[1] = static_cast<std::int32_t>(in.GetU32(17));
    out.gamesWon[0] = static_cast<std::int32_t>(in.GetU32(21));
    out.gamesWon[1] = static_cast<std::int32_t>(in.GetU32(25));
    out.handCount = frame[29];
    out.senderCount = frame[41];
    out.stockCount = frame[42];
    out.discardCount = frame[43];
    if (out.stage > MatchStateMessage::MatchOver) return false;
    if (out.mover > 1 && out.mover != MatchStateMessage::kNobody) return false;
    if (out.step > MatchStateMessage::StockOnly && out.step != MatchStateMessage::kNobody) return false;
    // Mover and step are either both set or both kNobody; mover 0 with step 255 is refused.
    if ((out.mover == MatchStateMessage::kNobody) != (out.step == MatchStateMessage::kNobody)) return false;
    // The separate limits keep the loops below inside their arrays. The sum then bounds the whole
    // deck: 11 + 10 + 30 + 1 = 52 passes, one more card fails. A smaller sum is accepted.
    if (out.handCount > kHandSlots || out.senderCount > kHandSlots || out.stockCount > kCardCount ||
        out.discardCount > kCardCount ||
        std::size_t{out.handCount} + out.senderCount + out.stockCount + out.discardCount >
            static_cast<std::size_t>(kCardCount))
        return false;
    // One set serves both loops, so a card listed in the hand and again in the discard pile is
    // refused.
    std::bitset<kCardCount + 1> seen;
    for (std::size_t i = 0; i < out.handCount; ++i) {
        const CardCode c = frame[30 + i];
        // The range test has to come before seen[c], which has entries for 0..52 only.
        if (c == kNoCard || c > kCardCount || seen[c]) return false;
        if (i > 0 && c < out.hand[i - 1]) return false;
        seen[c] = true;
        out.hand[i] = c;
    }
    for (std::size_t i = 0; i < out.discardCount; ++i) {
        const CardCode c = frame[44 + i];
        if (c == kNoCard || c > kCardCount || seen[c]) return false;
        seen[c] = true;
        out.discard[i] = c;
    }
    return true;
}

std::string ReadPlayerName(const NetFrame& frame) {
    return frame.ReadField(kNameBegin, kNameEnd);
}

bool ReadDeal(const NetFrame& in, DealMessage& out) {
    const NetFrame::Bytes& frame = in.Raw();
    if (frame[1] > 1) return false;
    std::bitset<kCardCount + 1> seen;
    for (int i = 0; i < kCardCount; ++i) {
        const CardCode c = frame[7 + i];
        // Fifty-two codes within 1..52 and no repeat can only be the full deck, so no separate
        // test for a missing card is needed.
        if (c == kNoCard || c > kCardCount || seen[c]) return false;
        seen[c] = true;
        out.deck[i] = c;
    }
    out.firstPlayer = frame[1];
    out.maxKnock = frame[2];
    out.playTo = static_cast<std::int32_t>(in.GetU32(3));
    out.name = in.ReadField(kDealNameBegin, kDealLength);
    return true;
}

bool ReadHandMove(const NetFrame& in, HandMoveMessage& out) {
    const NetFrame::Bytes& frame = in.Raw();
    if (frame[1] >= kHandSlots) return false;
    for (std::size_t i = 0; i < kSnapshotSize; ++i) {
        // Zero passes here since it marks an empty slot. Repeated cards and cards foreign to the
        // hand also pass; SnapshotFitsHand catches those.
        if (frame[2 + i] > kCardCount) return false;
        out.snapshot[i] = frame[2 + i];
    }
    out.slot = frame[1];
    return true;
}

std::string ReadChat(const NetFrame& frame) {
    return frame.ReadText(kPayloadBegin);
}

void ApplyDeal(GameState& state, const DealMessage& deal) {
    state.nextHandFirst = deal.firstPlayer;
    state.dealTurn = deal.firstPlayer;
    state.maxKnock = deal.maxKnock;
    state.playTo = deal.playTo;
    // The sender has already swapped the first two groups of ten, so the order is copied as it is.
    for (int i = 0; i < kCardCount; ++i) state.deck[i].card = deal.deck[i];
    state.players[1].name = deal.name;
}

bool SnapshotFitsHand(const GameState& state, const HandSnapshot& snapshot) {
    // Sets of card codes, a bit for each of the 256.
    std::uint64_t held[4] = {};
    std::uint64_t sent[4] = {};
    for (int i = 0; i < kHandSlots; ++i) {
        const HandSlot& slot = state.players[1].slots[i];
        const bool occupied = slot.present == FLAG_YES;
        if (occupied != (snapshot[i] != kNoCard)) return false;
        if (!occupied) continue;
        // The low six bits choose the bit and the top two the word: card 52 is bit 52 of word 0,
        // and any byte value stays within the four words.
        const std::uint64_t bit = std::uint64_t{1} << (snapshot[i] & 63);
        std::uint64_t& word = sent[snapshot[i] >> 6];
        if (word & bit) return false;
        word |= bit;
        held[slot.card >> 6] |= std::uint64_t{1} << (slot.card & 63);
    }
    return held[0] == sent[0] && held[1] == sent[1] && held[2] == sent[2] && held[3] == sent[3];
}

void ApplySnapshot(GameState& state, const HandSnapshot& snapshot) {
    // Writes all slots, empty ones included; after a successful SnapshotFitsHand those receive 0.
    for (int i = 0; i < kHandSlots; ++i) state.players[1].slots[i].card = snapshot[i];
}

}  // namespace gin
