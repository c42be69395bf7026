// The game messages that travel inside the 350-byte frames: composing each
// layout into a NetFrame and reading it back.
//
// Both programs speak through these functions. Composing writes only the
// bytes of the layout (the rest of the buffer keeps whatever it held) and
// never beyond byte 345, which is the last payload byte. Reading never
// trusts the peer: every index and card code is checked before it is used,
// and a message that fails a check is reported as unreadable so that the
// caller can drop it (and still release it from the delivery gate).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/CardCode.h"
#include "cards/GameState.h"
#include "net/NetFrame.h"

namespace gin {

// Kinds of the game messages (byte 0 of the frame).
enum GameMessageKind : std::uint8_t {
    MSG_PLAYER_NAME = 1,
    MSG_DEAL = 2,
    MSG_NEW_MATCH = 3,
    MSG_TOOK_STOCK = 4,
    MSG_TOOK_UPCARD = 5,
    MSG_DISCARD = 6,
    MSG_KNOCK = 7,
    MSG_PASS = 8,
    MSG_PASS_AGAIN = 9,
    // Only between sides that agreed at the join to resume after a lost
    // link: the client, back, asks for the server's copy of the match, and
    // the server answers with it.
    MSG_STATE_REQUEST = 10,
    MSG_MATCH_STATE = 11,
};
// The transport's FRAME_KEEPALIVE and FRAME_CHAT (net/NetFrame.h) share the
// reliable channel with the game messages.

// Layout positions.
inline constexpr std::size_t kNameBegin = 1;  // MSG_PLAYER_NAME: bytes 1..19
inline constexpr std::size_t kNameEnd = 20;
inline constexpr std::size_t kDealLength = 80;     // MSG_DEAL writes bytes 0..79
inline constexpr std::size_t kDealNameBegin = 60;  // the server's name: bytes 60..79
inline constexpr std::size_t kSnapshotSize = 11;   // one card code per hand slot
inline constexpr std::size_t kMoveLength = 13;     // MSG_DISCARD / MSG_KNOCK: bytes 0..12

using HandSnapshot = std::array<CardCode, kSnapshotSize>;

// ---- composing ------------------------------------------------------------

// Kind 1: the name, cut to 15 characters, NUL-terminated, zeros up to byte 19.
void ComposePlayerName(NetFrame& frame, std::string_view name);
// Kind 2 from the server's state: who plays first seen from the client, the
// options, the deck with its first two groups of ten swapped, and the
// server player's name (players[0]).
void ComposeDeal(NetFrame& frame, const GameState& state);
// Kinds without a payload: 3, 4, 5, 8, 9 (and the keep-alive).
void ComposeBare(NetFrame& frame, std::uint8_t kind);
// Kinds 6 and 7: the slot and the snapshot of player 0's hand as it is now.
void ComposeHandMove(NetFrame& frame, std::uint8_t kind, std::uint8_t slot, const GameState& state);
// Chat lines (kind 246) are composed by NetLink's SendChat only.

// The snapshot of a player's hand: the card of every occupied slot, 0 for an
// empty one.
HandSnapshot SnapshotOf(const GameState& state, int player);

// The server's copy of the match as the client needs it to go on, seen from
// the client (the receiver). Layout of kind 11: bytes 1..4 `through`, 5
// stage, 6 mover, 7 step, 8 maximum knock score, 9..12 play-to, 13..16 and
// 17..20 the receiver's and the sender's scores, 21..24 and 25..28 their
// matches won, 29 the receiver's card count and 30..40 its cards (ascending,
// zeros after), 41 the sender's card count, 42 the stock's count, 43 the
// discard pile's count and 44..95 the pile, bottom first, 96..99 `sent`.
struct MatchStateMessage {
    enum Stage : std::uint8_t { Waiting = 0, Hand = 1, MatchOver = 2 };
    enum Step : std::uint8_t { Draw = 0, Discard = 1, FirstOffer = 2, SecondOffer = 3, StockOnly = 4 };
    static constexpr std::uint8_t kNobody = 255;
    // The client's messages (other than its name) the server had received,
    // and the server's own messages it had sent before this one: the point
    // of both streams that the copy describes.
    std::uint32_t through = 0;
    std::uint32_t sent = 0;
    std::uint8_t stage = Waiting;
    std::uint8_t mover = kNobody;  // 0 the receiver, 1 the sender, kNobody between hands
    std::uint8_t step = kNobody;   // what the mover does next, kNobody between hands
    std::uint8_t maxKnock = 0;
    std::int32_t playTo = 0;
    std::int32_t scores[2] = {};  // [0] the receiver's
    std::int32_t gamesWon[2] = {};
    std::uint8_t handCount = 0;  // the receiver's cards
    std::array<CardCode, kHandSlots> hand{};
    std::uint8_t senderCount = 0;
    std::uint8_t stockCount = 0;
    std::uint8_t discardCount = 0;
    std::array<CardCode, kCardCount> discard{};
    bool operator==(const MatchStateMessage&) const = default;
};
inline constexpr std::size_t kMatchStateLength = 100;
void ComposeMatchState(NetFrame& frame, const MatchStateMessage& state);

// ---- reading ----------------------------------------------------------------

struct DealMessage {
    std::uint8_t firstPlayer = 0;  // 0: the receiver plays first, 1: the sender
    std::uint8_t maxKnock = 0;
    std::int32_t playTo = 0;
    std::array<CardCode, kCardCount> deck{};  // the receiver's deck positions 0..51
    std::string name;                         // the sender's player name
};

struct HandMoveMessage {
    std::uint8_t slot = 0;  // 0..10
    HandSnapshot snapshot{};
};

// The name of a kind 1 message: up to its NUL, or to byte 19 if it has none.
std::string ReadPlayerName(const NetFrame& frame);
// A kind 2 message. False, with `out` unspecified, when who-plays-first is
// not 0 or 1 or the 52 cards are not each card exactly once.
bool ReadDeal(const NetFrame& frame, DealMessage& out);
// A kind 6 or 7 message. False when the slot is above 10 or a card code of
// the snapshot is above 52.
bool ReadHandMove(const NetFrame& frame, HandMoveMessage& out);
// A kind 11 message. False when a field is out of its range, a count too
// large, a card code not 1..52, a card given twice, or the hand not in
// ascending order.
bool ReadMatchState(const NetFrame& frame, MatchStateMessage& out);
// The chat text: up to its NUL, or to byte 345 if it has none.
std::string ReadChat(const NetFrame& frame);

// ---- applying to the receiver's game --------------------------------------

// Takes a read deal into the receiver's state (after ResetHand, before
// DealHand): nextHandFirst and dealTurn, the options, the deck and the
// opponent's name.
void ApplyDeal(GameState& state, const DealMessage& deal);
// Whether a snapshot is a rearrangement of the cards of player 1's occupied
// slots: the same slots occupied and the same cards. A snapshot that fails
// would bring cards into the hand that it does not hold.
bool SnapshotFitsHand(const GameState& state, const HandSnapshot& snapshot);
// Writes a snapshot over the card codes of player 1's slots; the slots'
// present and raised marks stay as they are.
void ApplySnapshot(GameState& state, const HandSnapshot& snapshot);

}  // namespace gin
