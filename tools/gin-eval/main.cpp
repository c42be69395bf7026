// gin-eval: evaluates and scores Gin Rummy hands given as text lines.
//
//   gin-eval eval  [FILE]   one line of ten cards per hand -> its unmatched points
//   gin-eval score [FILE]   "K S0 S1 W0 W1 P | ten cards | ten cards" -> "R S0 S1 W0 W1"
//
// Cards are two characters, rank A23456789TJQK and suit SCDH, in any case.
// Blank lines and lines starting with '#' are skipped. The first bad line
// stops the run with a message naming its line number, and exit status 2.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cards/CardText.h"
#include "cards/GameState.h"

namespace {

using namespace gin;

// Also returned when FILE cannot be opened or reading breaks off, so a caller cannot take 2 to
// mean a bad line without looking at the message.
constexpr int kExitBadInput = 2;
constexpr int kExitUsage = 64;
// Stays below 2,147,483,647, the largest int32_t, so the casts in Score cannot change a number
// that ParseNumber let through.
constexpr long long kMaxScore = 1'000'000'000;

void Usage(std::FILE* to) {
    std::fputs(
        "usage: gin-eval eval  [FILE]   read hands of ten cards, print their unmatched points\n"
        "       gin-eval score [FILE]   read 'K S0 S1 W0 W1 P | hand0 | hand1', print 'R S0 S1 W0 W1'\n"
        "\n"
        "Cards: rank A 2 3 4 5 6 7 8 9 T J Q K and suit S C D H (case-insensitive), separated by spaces.\n"
        "eval:  the ten cards fill slots 0 to 9; the answer is the engine's count of unmatched points.\n"
        "score: K is 0 when player 0 knocked and 1 when player 1 did; S0 S1 are the scores before the hand,\n"
        "       W0 W1 the hands won so far, P the score that ends the match. R is the match winner (0 or 1)\n"
        "       or 255 when the match goes on, followed by the scores and hands won after the hand.\n"
        "Reads standard input when no FILE is given. Blank lines and lines starting with # are skipped.\n",
        to);
}

// Reads lines from a FILE* through a large buffer; a line may be of any length.
class LineReader {
  public:
    explicit LineReader(std::FILE* in) : in_(in), buf_(new char[kSize]) {}
    // Hands out the next line without its '\n', or false at the end. The view points into buf_ or
    // held_ and the next call may overwrite either, so a caller must finish with one line before
    // asking for another.
    bool Next(std::string_view& line) {
        for (;;) {
            // On the first call pos_ and len_ are both 0, so the search covers nothing and control
            // falls through to the first fread.
            if (const char* nl =
                    static_cast<const char*>(std::memchr(buf_.get() + pos_, '\n', len_ - pos_))) {
                const char* start = buf_.get() + pos_;
                const std::size_t n = static_cast<std::size_t>(nl - start);
                pos_ += n + 1;
                // A non-empty carry_ means the line began in an earlier block. The joined text is
                // swapped into held_, because carry_ has to be empty for the next line while the
                // returned view still needs its characters.
                if (!carry_.empty()) {
                    carry_.append(start, n);
                    held_.swap(carry_);
                    carry_.clear();
                    line = held_;
                } else {
                    line = std::string_view(start, n);
                }
                return true;
            }
            // The unfinished tail must be saved before fread overwrites the buffer. A line longer
            // than several blocks grows here once per block.
            carry_.append(buf_.get() + pos_, len_ - pos_);
            pos_ = len_ = 0;
            len_ = std::fread(buf_.get(), 1, kSize, in_);
            // Nothing more came in. A last line without '\n' is still handed out once; the call
            // after that finds carry_ empty and returns false.
            if (len_ == 0) {
                if (carry_.empty()) return false;
                held_.swap(carry_);
                carry_.clear();
                line = held_;
                return true;
            }
        }
    }
    // Next ends the same way on a read error as at the end of the file, so main asks here after
    // its loop to tell the two apart.
    bool Failed() const { return std::ferror(in_) != 0; }

  private:
    static constexpr std::size_t kSize = 1 << 16;
    std::FILE* in_;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0, len_ = 0;
    std::string carry_, held_;
};

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& rest) {
    // With "  AS KD" i stops at 2 and j at 4: the word is "AS" and rest becomes " KD". When only
    // blanks are left the word is empty, which callers take as the end.
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t') ++j;
    std::string_view word = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return word;
}

struct LineError {
    std::string text;
};

// Parses exactly ten distinct cards into a player's slots 0..9; `used` marks
// cards already seen on this line.
bool ParseHand(std::string_view text, GameState& state, int player, bool (&used)[53], std::string& error) {
    int n = 0;
    for (;;) {
        std::string_view word = NextWord(text);
        if (word.empty()) break;
        // Checked before the word is parsed, so an eleventh word is refused whatever it says and
        // the loop never writes past the tenth slot.
        if (n == kHandCards) {
            error = "more than ten cards";
            return false;
        }
        const CardCode code = ParseCard(word);
        if (code == kNoCard) {
            error = "unknown card '" + std::string(word) + "'";
            return false;
        }
        // Score passes the same array for both hands, so a card held by both players is caught
        // here as well as one repeated within a hand.
        if (used[code]) {
            error = "card " + CardName(code) + " appears twice";
            return false;
        }
        used[code] = true;
        HandSlot& slot = state.players[player].slots[n++];
        slot.card = code;
        slot.present = FLAG_YES;
        slot.raised = FLAG_NO;
    }
    if (n != kHandCards) {
        error = "expected ten cards, found " + std::to_string(n);
        return false;
    }
    // The state is reused from line to line, so the eleventh slot is emptied explicitly and the
    // hand counts as ten cards.
    HandSlot& extra = state.players[player].slots[10];
    extra.present = FLAG_NO;
    extra.card = kNoCard;
    return true;
}

// Accepts a word only if the whole of it is a number within low and high, both included. "12x"
// fails because end stops at the x, "+5" because from_chars takes no plus sign, and an overflowing
// number through ec.
bool ParseNumber(std::string_view word, long long low, long long high, long long& value) {
    if (word.empty()) return false;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size() && value >= low && value <= high;
}

bool Evaluate(std::string_view line, GameState& state, std::string& out, std::string& error) {
    bool used[53] = {};
    if (!ParseHand(line, state, 0, used, error)) return false;
    out += std::to_string(state.EvaluateHand(0, kNoSlot));
    out += '\n';
    return true;
}

bool Score(std::string_view line, GameState& state, std::string& out, std::string& error) {
    // Without a first bar, bar2 is npos too, so the one test below covers no bar and a single bar;
    // its second half refuses a third.
    const std::size_t bar1 = line.find('|');
    const std::size_t bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos || line.find('|', bar2 + 1) != std::string_view::npos) {
        error = "expected 'K S0 S1 W0 W1 P | ten cards | ten cards'";
        return false;
    }
    std::string_view head = line.substr(0, bar1);
    // The three tables run in parallel and their order fixes the meaning of v: scores at 1 and 2,
    // hands won at 3 and 4, the target at 5. The limit of 255 lets hands won fit the uint8_t they
    // are cast to.
    static constexpr const char* kNames[6] = {"K", "S0", "S1", "W0", "W1", "P"};
    static constexpr long long kLow[6] = {0, 0, 0, 0, 0, 1};
    static constexpr long long kHigh[6] = {1, kMaxScore, kMaxScore, 255, 255, kMaxScore};
    long long v[6];
    for (int i = 0; i < 6; ++i) {
        std::string_view word = NextWord(head);
        if (!ParseNumber(word, kLow[i], kHigh[i], v[i])) {
            error = word.empty() ? std::string("missing ") + kNames[i]
                                 : std::string("bad number for ") + kNames[i] + " '" + std::string(word) +
                                       "' (allowed " + std::to_string(kLow[i]) + " to " +
                                       std::to_string(kHigh[i]) + ")";
            return false;
        }
    }
    if (!NextWord(head).empty()) {
        error = "more than six numbers before the first '|'";
        return false;
    }
    bool used[53] = {};
    std::string handError;
    if (!ParseHand(line.substr(bar1 + 1, bar2 - bar1 - 1), state, 0, used, handError)) {
        error = "hand of player 0: " + handError;
        return false;
    }
    if (!ParseHand(line.substr(bar2 + 1), state, 1, used, handError)) {
        error = "hand of player 1: " + handError;
        return false;
    }
    for (int p = 0; p < 2; ++p) {
        state.players[p].score = static_cast<std::int32_t>(v[1 + p]);
        state.players[p].handsWon = static_cast<std::uint8_t>(v[3 + p]);
        state.players[p].history.clear();
    }
    state.playTo = static_cast<std::int32_t>(v[5]);
    // K is turned round: 0 becomes FLAG_YES, since the flag says whether player 0 knocked. The new
    // scores and hands won are then read back from the state.
    const std::uint8_t result = state.ScoreHand(v[0] == 0 ? FLAG_YES : FLAG_NO, true);
    out += std::to_string(result);
    for (int p = 0; p < 2; ++p) (out += ' ') += std::to_string(state.players[p].score);
    for (int p = 0; p < 2; ++p) (out += ' ') += std::to_string(state.players[p].handsWon);
    out += '\n';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        Usage(stdout);
        return 0;
    }
    const bool evalMode = argc >= 2 && std::strcmp(argv[1], "eval") == 0;
    const bool scoreMode = argc >= 2 && std::strcmp(argv[1], "score") == 0;
    if ((!evalMode && !scoreMode) || argc > 3) {
        Usage(stderr);
        return kExitUsage;
    }
    std::FILE* in = stdin;
    if (argc == 3) {
        in = std::fopen(argv[2], "rb");
        if (!in) {
            std::fprintf(stderr, "gin-eval: cannot open %s: %s\n", argv[2], std::strerror(errno));
            return kExitBadInput;
        }
    }

    DeckTable deckTable;
    GameState state(GameFlavor::Bot, deckTable);
    LineReader reader(in);
    std::string out, error;
    out.reserve(1 << 17);
    std::string_view line;
    long lineNumber = 0;
    int status = 0;
    while (reader.Next(line)) {
        ++lineNumber;
        // The file is opened in binary and Next cuts at '\n' alone, so lines ending in "\r\n"
        // still carry the '\r'.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = line.find_first_not_of(" \t");
        // Skipped lines have already been counted, so the number in a message matches the one an
        // editor shows. Blanks may stand before the '#'.
        if (first == std::string_view::npos || line[first] == '#') continue;
        const bool ok = evalMode ? Evaluate(line, state, out, error) : Score(line, state, out, error);
        if (!ok) {
            // The answers to the good lines go out before the message, and out is cleared so that
            // the final write does not repeat them.
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
            std::fflush(stdout);
            std::fprintf(stderr, "gin-eval: line %ld: %s\n", lineNumber, error.c_str());
            status = kExitBadInput;
            break;
        }
        // Output is gathered and written in pieces of at least 65,536 bytes; the reserve of twice
        // that leaves room for the answer that crosses the mark.
        if (out.size() >= (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    if (status == 0 && reader.Failed()) {
        std::fprintf(stderr, "gin-eval: read error after line %ld\n", lineNumber);
        status = kExitBadInput;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A failed flush, as on a full disk, gives status 1, but does not replace the 2 of an earlier
    // error.
    if (std::fflush(stdout) != 0 && status == 0) status = 1;
    if (in != stdin) std::fclose(in);
    return status;
}
