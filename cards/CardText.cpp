/*
 * Converts between card codes and two-character names, with the position of a character in each
 * string giving its rank or suit, so both directions follow one order.
 */
#include "cards/CardText.h"

namespace gin {

namespace {
constexpr char kRanks[] = "A23456789TJQK";
constexpr char kSuits[] = "SCDH";  // suit positions 0..3

int Upper(char c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}
}  // namespace

CardCode ParseCard(std::string_view text) {
    if (text.size() != 2) return kNoCard;
    int rank = 0;
    for (int i = 0; i < 13; ++i)
        if (Upper(text[0]) == kRanks[i]) rank = i + 1;
    int suit = -1;
    for (int i = 0; i < 4; ++i)
        if (Upper(text[1]) == kSuits[i]) suit = i;
    if (rank == 0 || suit < 0) return kNoCard;
    return MakeCard(rank, suit);
}

std::string CardName(CardCode code) {
    if (code < 1 || code > 52) return "--";
    // Codes 1..48 run four to a rank from the two: 37 gives 36 / 4 + 2 = 11, the jack.
    int rank = code >= 49 ? 1 : (code - 1) / 4 + 2;
    return std::string{kRanks[rank - 1], kSuits[SuitPositionOf(code)]};
}

}  // namespace gin
