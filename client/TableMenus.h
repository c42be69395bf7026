// The menus of the table window and their commands: the Game, Options and
// Help menus with their accelerators and mnemonics, the status-bar prompt of
// each item while a menu is open, the check marks and enabled states as a
// menu about to open shows them, and what each command does. The Options
// menu's choices are changed and stored here (TableOptions, the settings,
// NetLink's attempts, interval and grace time); what belongs to the window
// (Pass, the computer opponent, the table size, the hint, the hand's order,
// the card faces) it asks through its Hooks.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;

namespace gin {

class ClientSettings;
class MatchRecorder;
class NetLink;
class TableRenderer;
class TableStatusBar;
struct TableOptions;
struct TablePrompts;

// Commands of the menus, the accelerators and the Pass button.
enum Command : int {
    CMD_PASS = 200,
    CMD_SCORE = 32770,
    CMD_CONTENTS = 32773,
    CMD_WEB = 32774,
    CMD_CREDITS = 32775,
    CMD_CHAT = 32777,
    CMD_START_NOTICE = 32778,
    CMD_MESSAGE_NOTICE = 32779,
    CMD_COMPUTER = 32780,
    CMD_ANIM_SLOW = 32781,
    CMD_ANIM_NORMAL = 32782,
    CMD_ANIM_FAST = 32783,
    CMD_SOUND = 32784,
    CMD_CARD_BACKS = 32785,
    CMD_ATTEMPTS_2 = 32786,
    CMD_ATTEMPTS_5 = 32787,
    CMD_ATTEMPTS_10 = 32788,
    CMD_INTERVAL_5 = 32789,
    CMD_INTERVAL_10 = 32790,
    CMD_INTERVAL_20 = 32791,
    CMD_INTERVAL_30 = 32792,
    CMD_AUTOCHECK_NONE = 32793,
    CMD_AUTOCHECK_15 = 32794,
    CMD_AUTOCHECK_30 = 32795,
    CMD_AUTOCHECK_60 = 32796,
    CMD_STATISTICS = 32850,
    CMD_ZOOM_100 = 32851,
    CMD_ZOOM_125 = 32852,
    CMD_ZOOM_150 = 32853,
    CMD_ZOOM_200 = 32854,
    CMD_LEVEL_STANDARD = 32855,
    CMD_LEVEL_EXPERT = 32856,
    CMD_FACES_PLAIN = 32857,
    CMD_SORT_MELDS = 32858,
    CMD_SORT_RANK = 32859,
    CMD_HINT = 32860,
    // Options > Language: the system's, then English, German, French.
    CMD_LANGUAGE_SYSTEM = 32861,
    CMD_LANGUAGE_EN = 32862,
    CMD_LANGUAGE_DE = 32863,
    CMD_LANGUAGE_FR = 32864,
    // How long a lost opponent is waited for: not at all, 1, 3 or 10 minutes.
    CMD_GRACE_NONE = 32870,
    CMD_GRACE_1 = 32871,
    CMD_GRACE_3 = 32872,
    CMD_GRACE_10 = 32873,
    // Card faces: the installed decks in the order of the menu.
    CMD_FACES_FIRST = 32900,
    CMD_FACES_LAST = 32999,
    CMD_ABOUT = 57664,
    CMD_EXIT = 57665,
};

class TableMenus : public QObject {
  public:
    // What the menus ask of the window around them.
    struct Hooks {
        std::function<void()> pass;              // the Pass button's command
        std::function<bool()> computerAllowed;   // F2 may start the computer opponent now
        std::function<void()> launchComputer;    // F2
        std::function<void()> autocheckChanged;  // the autocheck's interval is another now
        std::function<void(int percent)> zoom;   // a Table size command
        std::function<int()> zoomPercent;        // the table's size now, in percent
        std::function<void()> hint;              // Game > Hint
        std::function<void(bool byMelds)> sort;  // Sort by melds, Sort by rank
        std::function<void()> backChanged;       // another card back was chosen
        std::function<void()> redraw;            // the table drawn anew (other card faces)
        std::function<QString()> playerName;     // the name the chat writes under
    };
    // What the commands read and change.
    struct Parts {
        TablePrompts& prompts;
        TableOptions& options;
        ClientSettings& settings;
        NetLink& link;
        TableStatusBar& status;
        TableRenderer& renderer;
        const MatchRecorder& recorder;
    };

    // Builds the menus into the window's menu bar, and the credits box's
    // accelerator (which has no menu item) into the window.
    TableMenus(QMainWindow& window, const Parts& parts, Hooks hooks);
    ~TableMenus() override;

    // A command of a menu, an accelerator or the Pass button; the check
    // marks follow.
    void RunCommand(int command);
    // The menu item or accelerator of a command; none for one without (Pass).
    QAction* ActionFor(int command) const;
    // Sets every check mark and enabled state as a menu about to open would.
    void UpdateCommandStates();

    QMenu* GameMenu() const { return gameMenu_; }
    QMenu* OptionsMenu() const { return optionsMenu_; }
    QMenu* HelpMenu() const { return helpMenu_; }

  private:
    void Build();
    // The menu's prompts and check marks follow it.
    void Watch(QMenu* menu);
    void BuildGraceMenu(QMenu* internet);
    bool RunGraceCommand(int command);
    // The card faces, as the Card faces menu chooses them: the id of a KDE
    // SVG deck or FACES_PLAIN; stored as `Faces`. A deck that is not
    // installed (or cannot be read) gives the default deck, and without that
    // the drawn faces.
    void SetFaces(const QString& faces);
    void UpdateGraceCommandStates();
    void MenuHovered(QAction* action);
    void MenuShown();

    QMainWindow& window_;
    TablePrompts& prompts_;
    TableOptions& options_;
    ClientSettings& settings_;
    NetLink& link_;
    TableStatusBar& status_;
    TableRenderer& renderer_;
    const MatchRecorder& recorder_;
    Hooks hooks_;

    QHash<int, QAction*> actions_;
    QMenu* gameMenu_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    // The decks the Card faces menu offers, in its order.
    QStringList faceDecks_;
    QStringList faceDeckPaths_;
};

}  // namespace gin
