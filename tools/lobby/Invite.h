#pragma once
// Invite codes: "K7X-2QF", six characters of an alphabet without the look-
// alikes (no 0 O 1 I L), case-insensitive, the dash optional when typed.
// 31^6 = 887,503,681 codes (29.7 bits); a waiting server's code is valid
// while it waits, at most kInviteSeconds, and each address prefix may try
// only a few codes (InviteBudget), so a guess is hopeless.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gin::lobby {

constexpr std::string_view kInviteAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr size_t kInviteLength = 6;
constexpr int kInviteSeconds = 600;

// A fresh code in its written form ("K7X-2QF"); empty when the kernel gave
// no random bytes.
std::string NewInviteCode();
// The written form of what a user typed (any case, with or without the
// dash, blanks; read as the clients read it); empty when it is not a code
// of this alphabet.
std::string NormalizeInviteCode(std::string_view typed);

}  // namespace gin::lobby

namespace gin::lobby {

// How many codes an address prefix (IPv4 /24, IPv6 /64) may try: `burst` at
// once, then one every `refill`. Bounded: at most `maxEntries` prefixes are
// remembered, full buckets are forgotten first; when the table is full of
// buckets that are still in use, new prefixes are refused.
class InviteBudget {
  public:
    using Time = std::chrono::steady_clock::time_point;
    explicit InviteBudget(double burst = 10, std::chrono::seconds refill = std::chrono::seconds(60),
                          size_t maxEntries = 100000);
    bool Take(const std::string& address, Time now);

  private:
    struct Bucket {
        double level;
        Time last;
    };
    double Level(Bucket& b, Time now) const;
    std::mutex mutex_;
    double burst_;
    std::chrono::seconds refill_;
    size_t maxEntries_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace gin::lobby
