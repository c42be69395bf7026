// Credit lines for the artwork the program uses, shown in the About box.
#pragma once

// The card faces are the KDE standard card deck, read from the system's copy
// at run time; the backs, icon, pointer and sounds are the program's own.
inline constexpr const char* ARTWORK_CREDITS =
    "Card faces: the \"Standard\" card deck of the KDE games (carddecks/svg-standard), "
    "licensed under the GNU GPL, version 2 or later. Card backs, icon, pointer and sounds: "
    "made for this program.";
