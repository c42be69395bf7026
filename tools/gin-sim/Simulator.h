// gin-sim's engine: whole matches between a game server side and the
// computer opponent, each with its own copy of the game, talking through
// the real message bytes, in memory or through two NetLinks over the
// simulated lossy network. After every message the receiver's copy is
// compared with the sender's; the first disagreement stops the run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "autoplayer/Strategy.h"
#include "net/NetLink.h"

namespace gin::sim {

// Where in the play a cut of the link may be placed (--cut-at): while the
// server's player looks at the upcard offer, right after the server took a
// card and before its discard, while its Score box is open, while it is
// asked whether to play another match.
enum class CutPlace : std::uint8_t { None, Upcard, AfterTake, ScoreBox, MatchEnd };
const char* CutPlaceName(CutPlace place);
bool ParseCutPlace(const char* text, CutPlace& place);

struct SimOptions {
    std::uint64_t matches = 100;
    std::uint32_t seed = 1;
    std::uint8_t maxKnock = 10;  // 10 standard, 0 "Simple (requires Gin to knock)"
    std::int32_t playTo = 100;
    // A hand that runs longer than this many messages counts as stuck.
    std::uint64_t handMessageLimit = 20000;
    // Through two NetLinks over the simulated network.
    bool net = false;
    double loss = 0.0;
    double duplicate = 0.0;
    std::uint32_t delayMs = 1;
    std::uint32_t jitterMs = 0;
    // Transmissions of a frame before a NetLink gives the link up, on both
    // sides; the programs' own limits would end a heavily lossy run early.
    // 0: each side's own program's limit (gin's default and the computer
    // opponent's), as the programs really play.
    std::uint32_t attemptLimit = 60;
    // --net: the link is cut both ways for cutSeconds of simulated time once
    // every cutEvery game messages (0: never), or at every cutAt of the
    // server's play (the server's side waits there meanwhile).
    std::uint64_t cutEvery = 0;
    std::uint32_t cutSeconds = 0;
    CutPlace cutAt = CutPlace::None;
    // Resume grace of both NetLinks in ms; below 0: 180000 when cutting,
    // else 0 (a lost link ends the run).
    std::int64_t graceMs = -1;
    // For testing the comparison itself: just before the n-th message is
    // delivered (in memory), the computer's copy of the stock loses its
    // order (its top two cards change places). 0: never.
    std::uint64_t tamperAtMessage = 0;
    // How each side plays.
    BotLevel serverLevel = BotLevel::Standard;
    BotLevel computerLevel = BotLevel::Standard;
    // Who plays first in the first match (then alternating).
    std::uint8_t firstMatchFirst = 0;
    // The expert's determinizations per decision (0: its default), for
    // short smoke runs.
    std::uint32_t expertDeals = 0;
    // When above 0 (in memory only): every match on its own, seeded from
    // the seed and its number, played on this many threads; the report is
    // the same for any number of threads.
    std::uint32_t jobs = 0;
    // In memory and without jobs: every delivered game message as one line
    // (who sent it, the move, then the match after it), for a record of a
    // whole match that can be compared line by line with another run.
    std::ostream* moveLog = nullptr;
};

struct SimStats {
    bool ok = true;
    std::string failure;  // the first disagreement or fault, when !ok
    std::uint64_t matches = 0;
    std::uint64_t hands = 0;
    std::uint64_t knocks = 0;               // hands ended by a knock with unmatched points
    std::uint64_t gins = 0;                 // hands ended by a knock with none
    std::uint64_t undercuts = 0;            // hands won by the defender
    std::uint64_t matchWinsBySeat[2] = {};  // 0 the game server, 1 the computer opponent
    std::uint64_t handWinsBySeat[2] = {};
    std::uint64_t matchWinsOfFirstPlayer = 0;  // won by the side that played first in the match
    std::uint64_t handWinsOfFirstPlayer = 0;   // hands won by the side that played first in them
    std::uint64_t messages = 0;                // game messages delivered
    std::uint64_t refused = 0;                 // messages a side's match flow refused (0 between sound sides)
    std::uint64_t virtualMs = 0;               // --net: simulated time
    std::uint64_t largestSendQueue = 0;        // --net: the longest send queue of either NetLink
    // --net with resume: cuts made, suspensions of the server's and the
    // computer's link, resumes the server took, resume requests or answers
    // refused, the computer's checks of the server's copy after a resume,
    // and the simulated time from a healed link to the next game message.
    std::uint64_t cuts = 0;
    std::uint64_t suspensions[2] = {};
    std::uint64_t resumes = 0;
    std::uint64_t resumesRefused = 0;
    ResumeCounters serverResumes;      // the server's NetLink's counts
    std::uint64_t answersRefused = 0;  // the computer's: answers not to its attempt
    std::uint64_t checksAgreed = 0;
    std::uint64_t checksSkipped = 0;
    std::uint64_t desyncs = 0;  // checks whose copies differed
    std::uint64_t heals = 0;    // heals followed by a game message
    std::uint64_t healToMoveMsSum = 0;
    std::uint64_t healToMoveMsMax = 0;
    double seconds = 0.0;  // wall-clock time of the run
};

SimStats RunSimulation(const SimOptions& options);
std::string FormatReport(const SimOptions& options, const SimStats& stats);

}  // namespace gin::sim
