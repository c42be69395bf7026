/*
 * Draws random invite codes, checks typed ones against the same alphabet, and rations attempts per
 * address prefix. The ration is a token bucket refilled lazily from the caller's clock reading, so
 * it needs no timer. One mutex guards the whole table.
 */
#include "tools/lobby/Invite.h"

#include <algorithm>
#include <array>

#include "net/Signalling.h"
#include "tools/lobby/Signalling.h"

namespace gin::lobby {

std::string NewInviteCode() {
    std::string code;
    const uint32_t n = uint32_t(kInviteAlphabet.size());
    // With 31 letters this is 248: bytes 248 to 255 are dropped, since they would favour the first
    // eight letters.
    const uint32_t unbiased = 256 - 256 % n;  // no letter more likely than another
    while (code.size() < kInviteLength) {
        std::array<uint8_t, 16> bytes{};
        if (!RandomBytes(bytes.data(), bytes.size())) return {};
        for (uint8_t b : bytes) {
            if (b >= unbiased) continue;
            code += kInviteAlphabet[b % n];
            if (code.size() == kInviteLength) break;
        }
    }
    return code.substr(0, 3) + "-" + code.substr(3);
}

std::string NormalizeInviteCode(std::string_view typed) {
    // The clients' own reading of a typed code, then this lobby's alphabet.
    auto code = gin::NormalizeInviteCode(typed);
    // Six letters plus the dash; index 3 is the dash's place, so the loop skips it.
    if (!code || code->size() != kInviteLength + 1) return {};
    for (size_t i = 0; i < code->size(); ++i)
        if (i != 3 && kInviteAlphabet.find((*code)[i]) == std::string_view::npos) return {};
    return *code;
}

}  // namespace gin::lobby

namespace gin::lobby {

InviteBudget::InviteBudget(double burst, std::chrono::seconds refill, size_t maxEntries)
    : burst_(burst), refill_(refill), maxEntries_(maxEntries) {}

double InviteBudget::Level(Bucket& b, Time now) const {
    // An earlier time, as from a thread that got the lock late, changes nothing. With a 60 s
    // refill, 90 s add 1.5, capped at the burst.
    if (now > b.last) {
        b.level = std::min(burst_, b.level + std::chrono::duration<double>(now - b.last).count() /
                                                 std::chrono::duration<double>(refill_).count());
        b.last = now;
    }
    return b.level;
}

bool InviteBudget::Take(const std::string& address, Time now) {
    std::string prefix = AddressPrefix(address);
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(prefix);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxEntries_) {
            // A full bucket equals a new one, so forgetting it grants no extra tries.
            for (auto b = buckets_.begin(); b != buckets_.end();)
                b = Level(b->second, now) >= burst_ ? buckets_.erase(b) : std::next(b);
            if (buckets_.size() >= maxEntries_) return false;
        }
        it = buckets_.emplace(prefix, Bucket{burst_, now}).first;
    }
    if (Level(it->second, now) < 1) return false;
    it->second.level -= 1;
    return true;
}

}  // namespace gin::lobby
