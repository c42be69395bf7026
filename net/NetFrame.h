#pragma once
// The 350-byte frame that every datagram of the game carries, and its kinds.
//
// Byte 0 is the kind, bytes 1..345 the payload, bytes 346..349 the sequence
// number of a reliable frame (little-endian). Every accessor checks its
// bounds (but the plain byte operator, for layouts with fixed places): a
// read outside the frame gives 0 or an empty text, a write that would not
// fit changes nothing and returns false.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gin {

constexpr size_t kFrameSize = 350;
constexpr size_t kPayloadBegin = 1;
constexpr size_t kPayloadEnd = 346;  // one past the last payload byte
constexpr size_t kSequenceOffset = 346;

enum FrameKind : uint8_t {
    // A returning client asks its server to take it back (only between
    // sides that agreed on it at the join; see NetLink).
    FRAME_RESUME = 240,
    // The server's answer: the client is back.
    FRAME_RESUMED = 241,
    FRAME_KEEPALIVE = 244,
    FRAME_ECHO = 245,
    FRAME_CHAT = 246,
    FRAME_ACK = 247,
    FRAME_JOIN = 248,
    FRAME_QUIT = 249,
    FRAME_LOOKUP = 250,
    FRAME_BUSY = 251,
    FRAME_ADMIT = 252,
    FRAME_BECOME_SERVER = 253,
    FRAME_REDIRECT = 254,
    FRAME_PROBE = 255,
};

// Kinds that travel once and are never acknowledged; every other kind
// (game messages, keep-alive, chat, quit, and unknown kinds) is reliable.
constexpr bool IsReliableKind(uint8_t kind) {
    return !(kind == FRAME_ECHO || kind == FRAME_ACK || kind == FRAME_JOIN || kind >= FRAME_BUSY);
}

class NetFrame {
  public:
    using Bytes = std::array<uint8_t, kFrameSize>;

    NetFrame() { bytes_.fill(0); }

    uint8_t Kind() const { return bytes_[0]; }
    void SetKind(uint8_t kind) { bytes_[0] = kind; }

    // Byte access for the layouts that know their places; index < 350.
    uint8_t& operator[](size_t index) {
        assert(index < kFrameSize);
        return bytes_[index];
    }
    uint8_t operator[](size_t index) const {
        assert(index < kFrameSize);
        return bytes_[index];
    }

    uint8_t Get(size_t index) const { return index < kFrameSize ? bytes_[index] : 0; }
    bool Set(size_t index, uint8_t value) {
        if (index >= kFrameSize) return false;
        bytes_[index] = value;
        return true;
    }

    // Little-endian 32-bit number at bytes offset..offset+3.
    uint32_t GetU32(size_t offset) const;
    bool SetU32(size_t offset, uint32_t value);

    uint32_t Sequence() const { return GetU32(kSequenceOffset); }
    void SetSequence(uint32_t n) { SetU32(kSequenceOffset, n); }

    // Copies `data` to bytes offset.. if it fits within the frame.
    bool Write(size_t offset, std::span<const uint8_t> data);
    // Bytes offset..offset+count-1, or an empty span if they are not all inside.
    std::span<const uint8_t> Read(size_t offset, size_t count) const;

    // Writes `text` from `offset` with a terminating NUL, cut so that the NUL
    // lies at byte 345 at the latest. Returns false if the text was cut or the
    // offset is outside the payload. A NUL inside `text` ends it early.
    bool WriteText(size_t offset, std::string_view text);
    // Text from `offset` up to the first NUL, never beyond byte 345.
    std::string ReadText(size_t offset) const;

    // A text field of fixed place: bytes [begin, end) get at most
    // min(maxChars, end - begin - 1) characters of `text` (up to a NUL inside
    // it) and zeros in every byte after them, so the field always ends with a
    // NUL. False, with nothing written, when the field is not inside the payload.
    bool WriteField(size_t begin, size_t end, std::string_view text, size_t maxChars);
    // The text of a field: up to its NUL, or up to `end` when it has none.
    std::string ReadField(size_t begin, size_t end) const;

    void Clear() { bytes_.fill(0); }
    const Bytes& Raw() const { return bytes_; }
    Bytes& Raw() { return bytes_; }

    bool operator==(const NetFrame&) const = default;

  private:
    Bytes bytes_;
};

}  // namespace gin
