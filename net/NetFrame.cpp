/*
 * Implements the bounds-checked access to the frame's 350 bytes: little-endian numbers, raw
 * blocks, free text and fixed text fields. Writers test the whole range before they touch a byte,
 * so a refused write leaves the frame as it was. Text writers stay within the payload, which keeps
 * the sequence number behind it intact.
 */
#include "net/NetFrame.h"

#include <algorithm>
#include <cstring>

namespace gin {

uint32_t NetFrame::GetU32(size_t offset) const {
    // Offset 346 is the last that fits, covering bytes 346 to 349. Comparing with the size less 4
    // avoids an addition that could wrap.
    if (offset > kFrameSize - 4) return 0;
    return uint32_t(bytes_[offset]) | uint32_t(bytes_[offset + 1]) << 8 | uint32_t(bytes_[offset + 2]) << 16 |
           uint32_t(bytes_[offset + 3]) << 24;
}

bool NetFrame::SetU32(size_t offset, uint32_t value) {
    if (offset > kFrameSize - 4) return false;
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
}

bool NetFrame::Write(size_t offset, std::span<const uint8_t> data) {
    // The offset is tested first, so the subtraction cannot go below zero.
    if (offset > kFrameSize || data.size() > kFrameSize - offset) return false;
    if (!data.empty()) std::memcpy(bytes_.data() + offset, data.data(), data.size());
    return true;
}

std::span<const uint8_t> NetFrame::Read(size_t offset, size_t count) const {
    if (offset > kFrameSize || count > kFrameSize - offset) return {};
    return std::span<const uint8_t>(bytes_.data() + offset, count);
}

bool NetFrame::WriteText(size_t offset, std::string_view text) {
    if (offset < kPayloadBegin || offset >= kPayloadEnd) return false;
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    // From offset 1 there is room for 344 characters, with the NUL at byte 345.
    size_t room = kPayloadEnd - 1 - offset;  // characters before the last NUL position
    size_t n = std::min(text.size(), room);
    std::memcpy(bytes_.data() + offset, text.data(), n);
    bytes_[offset + n] = 0;
    return n == text.size();
}

std::string NetFrame::ReadText(size_t offset) const {
    if (offset >= kPayloadEnd) return {};
    const uint8_t* begin = bytes_.data() + offset;
    const uint8_t* end = bytes_.data() + kPayloadEnd;
    const uint8_t* nul = std::find(begin, end, uint8_t{0});
    return std::string(begin, nul);
}

bool NetFrame::WriteField(size_t begin, size_t end, std::string_view text, size_t maxChars) {
    if (begin < kPayloadBegin || end > kPayloadEnd || begin >= end) return false;
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    // For bytes 60 to 79 and a maximum of 15, at most 15 characters are copied and at least five
    // zeros follow.
    const size_t n = std::min({text.size(), maxChars, end - begin - 1});
    std::memcpy(bytes_.data() + begin, text.data(), n);
    std::memset(bytes_.data() + begin + n, 0, end - begin - n);
    return true;
}

std::string NetFrame::ReadField(size_t begin, size_t end) const {
    if (end > kFrameSize || begin >= end) return {};
    const uint8_t* first = bytes_.data() + begin;
    const uint8_t* last = bytes_.data() + end;
    return std::string(first, std::find(first, last, uint8_t{0}));
}

}  // namespace gin
