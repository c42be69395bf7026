// The places where the main window hands control to the player: dialogs,
// message boxes, sounds and the programs it starts. TableWindow calls only
// these functions; the program fills them with the real dialogs
// (InstallStandardPrompts), tests fill them with answers of their own so that
// whole matches run without anybody at the keyboard.
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "client/dialogs/StartDialogs.h"

namespace gin {

enum class MessageIcon { Information, Exclamation, Error };

struct TablePrompts {
    // The start dialog and, for the client modes, the server-address dialog,
    // with the answers the command line already gave; they store what was
    // entered. Nothing when the player chose "Exit".
    std::function<std::optional<StartChoice>(const StartPrefill& given)> startDialogs;
    // The Game Variations dialog: sets the match options and stores the choice.
    std::function<void(std::uint8_t& maxKnock, std::int32_t& playTo)> chooseVariation;
    // The Score dialog, modal, on the current game.
    std::function<void()> showScore;
    // The statistics dialog, modal.
    std::function<void()> showStatistics;
    // A Yes/No question with the question icon; true for Yes.
    std::function<bool(const QString& question)> askYesNo;
    // The same with No as the default button, for a question whose Yes loses
    // something; true for Yes.
    std::function<bool(const QString& question)> askYesNoDefaultNo;
    // A message box captioned "Crestwell".
    std::function<void(const QString& text, MessageIcon icon)> message;
    // The card backs dialog: the chosen back 53..58, or 0 when cancelled.
    std::function<int(int currentBack)> chooseCardBack;
    std::function<void()> about;
    std::function<void()> credits;
    std::function<void()> helpContents;
    std::function<void(const QString& url)> openUrl;
    // The chat window: append a received line; show and activate it with the
    // player's name for the next line.
    std::function<void(const QString& text)> appendChat;
    std::function<void(const QString& playerName)> showChat;
    // For an arriving line: opens the chat window beside the table without
    // taking the focus (an open one stays as it is); showChat when unset.
    std::function<void(const QString& playerName)> showIncomingChat;
    // The picture of card code 1..52 or of back 53..58, 69 x 92 logical
    // pixels at the given pixel ratio.
    std::function<QPixmap(int code, qreal dpr)> cardPicture;
    // The card faces come from this SVG deck file from now on (empty: the
    // drawn faces); false when it cannot be used, and the faces are drawn.
    std::function<bool(const QString& deckPath)> setFaceDeck;
    // The pointer shown where a click would act on the selected card.
    std::function<QCursor()> downCursor;
    // Plays a wave file by its bare name, asynchronously.
    std::function<void(const QString& file)> playSound;
    // playSound where `condition` holds (the sound options).
    void PlaySound(const char* file, bool condition = true) const {
        if (condition && playSound) playSound(QString::fromLatin1(file));
    }
    // Starts a program without a shell; false when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
};

}  // namespace gin
