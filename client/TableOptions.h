// The player's choices of the Options menu as this run uses them: read from
// the settings at start-up, changed and stored again by the menu's commands.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "cards/GameState.h"

namespace gin {

class ClientSettings;

struct TableOptions {
    int startNotice = 1;            // 0: the start sound plays (the menu's check mark)
    int messageNotice = 1;          // 0: an arriving chat line sounds
    std::uint8_t sound = FLAG_YES;  // the sound effects
    int animDelay = 200;            // how long each step of a movement is shown, ms
    int level = 0;          // the computer opponent F2 and --computer start: LEVEL_STANDARD or LEVEL_EXPERT
    int autocheck = 0;      // between two keep-alives of the online autocheck, ms; 0 none
    QString faces;          // the card faces: the id of a KDE SVG deck or FACES_PLAIN
    QString faceDeckInUse;  // the deck file the faces come from now; empty for the drawn faces

    bool SoundOn() const { return sound == FLAG_YES; }
    // The stored values (the store keeps each within what the program can
    // work with); `level` of -1 takes the stored level, else it chooses for
    // this run only. The deck in use is found by ChooseFaceDeck.
    void Load(const ClientSettings& settings, int level);
    // The deck file of `faces` (CardImages::ChooseDeck), handed to `use`,
    // as `faceDeckInUse`.
    void ChooseFaceDeck(const std::function<bool(const QString& deckPath)>& use);
};

}  // namespace gin
