// The baseline of the gin-sim benchmark: this file as it was before the one
// match flow (the simulator with its own server side, the computer
// opponent's own message handling, the codec on plain byte arrays), in a
// namespace of its own. Nothing but bench/sim builds it.
#include "bench/sim/baseline/GameCodec.h"

#include <algorithm>
#include <bitset>

namespace gin::baseline {

namespace {

// Writes `text`, cut to `maxChars`, from `begin` and fills the rest of the
// field [begin, end) with zeros, so the NUL always lies inside the field.
void WriteField(FrameBuffer& frame, std::size_t begin, std::size_t end, std::string_view text,
                std::size_t maxChars) {
    const std::size_t room = end - begin - 1;
    const std::size_t n = std::min({text.size(), maxChars, room});
    std::size_t i = begin;
    for (std::size_t k = 0; k < n && text[k] != '\0'; ++k) frame[i++] = static_cast<std::uint8_t>(text[k]);
    while (i < end) frame[i++] = 0;
}

// Text from `begin` up to its NUL, or up to `end` when the field has none.
std::string ReadField(const FrameBuffer& frame, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t i = begin; i < end && frame[i] != 0; ++i) text += static_cast<char>(frame[i]);
    return text;
}

void WriteU32(FrameBuffer& frame, std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) frame[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

std::uint32_t ReadU32(const FrameBuffer& frame, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= std::uint32_t(frame[at + b]) << (8 * b);
    return v;
}

}  // namespace

void ComposePlayerName(FrameBuffer& frame, std::string_view name) {
    frame[0] = MSG_PLAYER_NAME;
    WriteField(frame, kNameBegin, kNameEnd, name, kMaxNameLength);
}

void ComposeDeal(FrameBuffer& frame, const GameState& state) {
    frame[0] = MSG_DEAL;
    // Seen from the receiver: 1 when the server (the sender) plays first.
    frame[1] = state.nextHandFirst == 0 ? 1 : 0;
    frame[2] = state.maxKnock;
    WriteU32(frame, 3, static_cast<std::uint32_t>(state.playTo));
    // The client finds its own ten cards first: the server's 10..19, then 0..9.
    for (int i = 0; i < kHandCards; ++i) {
        frame[7 + i] = state.deck[kHandCards + i].card;
        frame[17 + i] = state.deck[i].card;
    }
    for (int i = 2 * kHandCards; i < kCardCount; ++i) frame[7 + i] = state.deck[i].card;
    frame[59] = 0;
    WriteField(frame, kDealNameBegin, kDealLength, state.players[0].name, kMaxNameLength);
}

void ComposeBare(FrameBuffer& frame, std::uint8_t kind) {
    frame[0] = kind;
}

HandSnapshot SnapshotOf(const GameState& state, int player) {
    HandSnapshot s{};
    for (int i = 0; i < kHandSlots; ++i) {
        const HandSlot& slot = state.players[player].slots[i];
        s[i] = slot.present == FLAG_YES ? slot.card : kNoCard;
    }
    return s;
}

void ComposeHandMove(FrameBuffer& frame, std::uint8_t kind, std::uint8_t slot, const GameState& state) {
    frame[0] = kind;
    frame[1] = slot;
    const HandSnapshot s = SnapshotOf(state, 0);
    std::copy(s.begin(), s.end(), frame.begin() + 2);
}

void ComposeChat(FrameBuffer& frame, std::string_view text) {
    frame.fill(0);
    frame[0] = kKindChat;
    WriteField(frame, kChatBegin, kChatEnd, text, kChatEnd - kChatBegin - 1);
}

std::string ReadPlayerName(const FrameBuffer& frame) {
    return ReadField(frame, kNameBegin, kNameEnd);
}

bool ReadDeal(const FrameBuffer& frame, DealMessage& out) {
    if (frame[1] > 1) return false;
    std::bitset<kCardCount + 1> seen;
    for (int i = 0; i < kCardCount; ++i) {
        const CardCode c = frame[7 + i];
        if (c == kNoCard || c > kCardCount || seen[c]) return false;
        seen[c] = true;
        out.deck[i] = c;
    }
    out.firstPlayer = frame[1];
    out.maxKnock = frame[2];
    out.playTo = static_cast<std::int32_t>(ReadU32(frame, 3));
    out.name = ReadField(frame, kDealNameBegin, kDealLength);
    return true;
}

bool ReadHandMove(const FrameBuffer& frame, HandMoveMessage& out) {
    if (frame[1] >= kHandSlots) return false;
    for (std::size_t i = 0; i < kSnapshotSize; ++i) {
        if (frame[2 + i] > kCardCount) return false;
        out.snapshot[i] = frame[2 + i];
    }
    out.slot = frame[1];
    return true;
}

std::string ReadChat(const FrameBuffer& frame) {
    return ReadField(frame, kChatBegin, kChatEnd);
}

void ApplyDeal(GameState& state, const DealMessage& deal) {
    state.nextHandFirst = deal.firstPlayer;
    state.dealTurn = deal.firstPlayer;
    state.maxKnock = deal.maxKnock;
    state.playTo = deal.playTo;
    for (int i = 0; i < kCardCount; ++i) state.deck[i].card = deal.deck[i];
    state.players[1].name = deal.name;
}

bool SnapshotFitsHand(const GameState& state, const HandSnapshot& snapshot) {
    std::bitset<256> held;
    std::bitset<256> sent;
    for (int i = 0; i < kHandSlots; ++i) {
        const HandSlot& slot = state.players[1].slots[i];
        const bool occupied = slot.present == FLAG_YES;
        if (occupied != (snapshot[i] != kNoCard)) return false;
        if (!occupied) continue;
        if (sent[snapshot[i]]) return false;
        sent[snapshot[i]] = true;
        held[slot.card] = true;
    }
    return held == sent;
}

void ApplySnapshot(GameState& state, const HandSnapshot& snapshot) {
    for (int i = 0; i < kHandSlots; ++i) state.players[1].slots[i].card = snapshot[i];
}

}  // namespace gin::baseline
