// The fixed texts of the client's dialogs and message boxes, kept in one place
// so that the main window and the dialogs use exactly the same words.
#pragma once

#include <QCoreApplication>
#include <QString>

#include "MakerAddress.h"

class QMessageBox;
class QWidget;

namespace gin {

// A text the player reads, in the language chosen at start-up. Every such
// text is marked where it is written, QT_TRANSLATE_NOOP("gin", ...) or
// QCoreApplication::translate("gin", ...), so that lupdate finds it; the
// translations are in translations/ and the English text is its own key.
inline QString Tr(const char* text) {
    return QCoreApplication::translate("gin", text);
}

// Caption of every message box and of most dialogs.
inline constexpr const char* TEXT_CAPTION = "Crestwell";

// Start-up.
inline constexpr const char* TEXT_ENTER_NAME = QT_TRANSLATE_NOOP("gin", "Please, enter your name:");
inline constexpr const char* TEXT_GAME_BEGINNING = QT_TRANSLATE_NOOP("gin", "Game beginning");
inline constexpr const char* TEXT_MODE_SERVE = QT_TRANSLATE_NOOP("gin", "As the Game Server");
inline constexpr const char* TEXT_MODE_JOIN = QT_TRANSLATE_NOOP("gin", "Connect to the Game Server");
inline constexpr const char* TEXT_MODE_LOOKUP =
    QT_TRANSLATE_NOOP("gin", "Connect through the Velmora Server");
// Meeting a friend through the lobby with an invite code.
inline constexpr const char* TEXT_MODE_HOST = QT_TRANSLATE_NOOP("gin", "Host a game online");
inline constexpr const char* TEXT_MODE_INVITE =
    QT_TRANSLATE_NOOP("gin", "Join a friend's game, invite code:");
inline constexpr const char* TEXT_INVITE_MISSING =
    QT_TRANSLATE_NOOP("gin", "Please enter the invite code your friend was given (for example K7X-2QF).");
inline constexpr const char* TEXT_EXIT = QT_TRANSLATE_NOOP("gin", "Exit");
inline constexpr const char* TEXT_HELP = QT_TRANSLATE_NOOP("gin", "Help");
inline constexpr const char* TEXT_ENTER_SERVER =
    QT_TRANSLATE_NOOP("gin", "Enter the name or IP address of the Server computer:");

// Status texts the main window shows while it waits.
inline constexpr const char* TEXT_WAIT_CONNECTION = QT_TRANSLATE_NOOP("gin", "Please wait for connection...");
inline constexpr const char* TEXT_WAIT_CONNECTION_F2 =
    QT_TRANSLATE_NOOP("gin", "Please wait for connection... F2 - run the computer opponent");

// Failures, each shown in a message box captioned TEXT_CAPTION.
inline constexpr const char* TEXT_NAME_MISSING =
    QT_TRANSLATE_NOOP("gin", "You should enter your name!");  // exclamation icon
inline constexpr const char* TEXT_NETWORK_ERROR = QT_TRANSLATE_NOOP("gin", "Network error.");  // error icon
inline constexpr const char* TEXT_OPPONENT_QUIT =
    QT_TRANSLATE_NOOP("gin", "Your opponent has quitted the game.");  // error icon

// Score dialog.
inline constexpr const char* TEXT_SCORE_CAPTION = QT_TRANSLATE_NOOP("gin", "Score");

// Game variations dialog.
inline constexpr const char* TEXT_VARIATIONS = QT_TRANSLATE_NOOP("gin", "Gin Rummy Variations");
inline constexpr const char* TEXT_VARIATION_SIMPLE =
    QT_TRANSLATE_NOOP("gin", "Simple (requires Gin to knock)");
inline constexpr const char* TEXT_VARIATION_STANDARD =
    QT_TRANSLATE_NOOP("gin", "Standart (max. knock score is 10)");
inline constexpr const char* TEXT_PLAY_TO = QT_TRANSLATE_NOOP("gin", "Play To");
inline constexpr const char* TEXT_PLAY_TO_100 = QT_TRANSLATE_NOOP("gin", "100 points");
inline constexpr const char* TEXT_PLAY_TO_150 = QT_TRANSLATE_NOOP("gin", "150 points");
inline constexpr const char* TEXT_PLAY_TO_300 = QT_TRANSLATE_NOOP("gin", "300 points");
inline constexpr const char* TEXT_PLAY_TO_500 = QT_TRANSLATE_NOOP("gin", "500 points");

// Chat window.
inline constexpr const char* TEXT_CHAT_CAPTION = QT_TRANSLATE_NOOP("gin", "Chat");
inline constexpr const char* TEXT_CHAT_PROMPT =
    QT_TRANSLATE_NOOP("gin", "Put down your message and press \"enter\" please:");

// Card backs dialog.
inline constexpr const char* TEXT_CARD_BACKS_CAPTION = QT_TRANSLATE_NOOP("gin", "Card Backs");

// About and credits boxes.
inline constexpr const char* TEXT_ABOUT_TITLE = "Crestwell v 4.00";
inline constexpr const char* TEXT_ABOUT_NOTICE = QT_TRANSLATE_NOOP("gin", "Copyright (C) 2026 Velmora");
inline constexpr const char* TEXT_ABOUT_SUPPORT = "Support: " GIN_SUPPORT_MAIL;
inline constexpr const char* TEXT_GAME_AUTHORS = QT_TRANSLATE_NOOP("gin", "Game authors:");
inline constexpr const char* TEXT_AUTHOR_NAMES = QT_TRANSLATE_NOOP("gin", "The Velmora game team");

// The maker's home page: the default of the "HomePage" setting, opened by the
// Help menu and shown in the About box (set when the build is configured).
inline constexpr const char* HOME_PAGE_URL = GIN_HOME_PAGE_URL;

// Makes a message box at least as wide as its title needs in a title bar
// (the title in bold, with room for the window buttons), so that a box with a
// short text, such as "Network error.", does not cut its caption.
void FitTitle(QMessageBox& box);
// The width FitTitle gives a box at the least.
int TitleWidth(const QMessageBox& box);

// The failure message boxes of start-up and play, modal, captioned
// TEXT_CAPTION. Each returns when the player has closed it.
void ShowNameMissing(QWidget* parent);   // TEXT_NAME_MISSING, exclamation icon
void ShowNetworkError(QWidget* parent);  // TEXT_NETWORK_ERROR, error icon
void ShowOpponentQuit(QWidget* parent);  // TEXT_OPPONENT_QUIT, error icon

}  // namespace gin
