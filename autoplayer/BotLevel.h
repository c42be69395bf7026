// How the computer opponent plays, and the words that name the levels on
// every command line (gin's --level, autoplayer's fourth part, gin-sim's
// --server-level and --computer-level) and in the statistics.
#pragma once

#include <cstdint>
#include <string_view>

namespace gin {

// The greedy one-card choice, or the expert's search over what it has seen.
enum class BotLevel : std::uint8_t { Standard = 0, Expert = 1 };

// The word of each level, by its value.
inline constexpr const char* kBotLevelWords[] = {"standard", "expert"};

constexpr const char* BotLevelName(BotLevel level) {
    return kBotLevelWords[level == BotLevel::Expert ? 1 : 0];
}

// One of the level words, exactly; anything else is not a level.
constexpr bool ParseBotLevel(std::string_view word, BotLevel& level) {
    for (BotLevel l : {BotLevel::Standard, BotLevel::Expert}) {
        if (word == BotLevelName(l)) {
            level = l;
            return true;
        }
    }
    return false;
}

}  // namespace gin
