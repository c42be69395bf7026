// TableMenus: the menus, their prompts and check marks, and the commands.
#include "client/TableMenus.h"

#include "client/CardImages.h"
#include "client/MatchRecorder.h"
#include "client/Mnemonics.h"
#include "client/TableOptions.h"
#include "client/TablePrompts.h"
#include "client/TableRenderer.h"
#include "client/TableStatusBar.h"
#include "client/dialogs/ClientSettings.h"
#include "net/NetLink.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include <cmath>

namespace gin {

namespace {

// Status-bar prompts of the menu commands.
const QHash<int, const char*>& MenuPrompts() {
    // Built once, on the first call. The strings are only marked for translation here and
    // translated when shown, so the table does not depend on which translation is loaded when it
    // is built. Commands without a row, such as the card faces and the waiting times, carry their
    // prompt as the action's own status tip.
    static const QHash<int, const char*> prompts = {
        {CMD_SCORE, QT_TRANSLATE_NOOP("gin", "Results of the hands")},
        {CMD_STATISTICS, QT_TRANSLATE_NOOP("gin", "Show your statistics")},
        {CMD_SORT_MELDS,
         QT_TRANSLATE_NOOP("gin",
                           "Arrange your hand: the melds first, then the other cards by suit and rank")},
        {CMD_SORT_RANK, QT_TRANSLATE_NOOP("gin", "Arrange your hand by rank")},
        {CMD_HINT,
         QT_TRANSLATE_NOOP("gin", "Show the move the expert computer opponent would make in your place")},
        {CMD_CONTENTS, QT_TRANSLATE_NOOP("gin", "Display the table of contents")},
        {CMD_WEB, QT_TRANSLATE_NOOP("gin", "Open the Velmora home page")},
        {CMD_CHAT, QT_TRANSLATE_NOOP("gin", "Display the chat dialog")},
        {CMD_START_NOTICE, QT_TRANSLATE_NOOP("gin", "Enable or disable start sound notice")},
        {CMD_MESSAGE_NOTICE, QT_TRANSLATE_NOOP("gin", "Enable or disable income message sound notice")},
        {CMD_COMPUTER, QT_TRANSLATE_NOOP("gin", "Run the intellectual computer opponent")},
        {CMD_ANIM_SLOW, QT_TRANSLATE_NOOP("gin", "Slow animation")},
        {CMD_ANIM_NORMAL, QT_TRANSLATE_NOOP("gin", "Normal animation")},
        {CMD_ANIM_FAST, QT_TRANSLATE_NOOP("gin", "Fast animation")},
        {CMD_SOUND, QT_TRANSLATE_NOOP("gin", "Enable or disable the sound effects")},
        {CMD_CARD_BACKS, QT_TRANSLATE_NOOP("gin", "Choose card back")},
        {CMD_ATTEMPTS_2, QT_TRANSLATE_NOOP("gin", "Two repeated attempts of the sending")},
        {CMD_ATTEMPTS_5, QT_TRANSLATE_NOOP("gin", "Five repeated attempts of the sending")},
        {CMD_ATTEMPTS_10, QT_TRANSLATE_NOOP("gin", "Ten repeated attempts of the sending")},
        {CMD_INTERVAL_5, QT_TRANSLATE_NOOP("gin", "Five second between attempts")},
        {CMD_INTERVAL_10, QT_TRANSLATE_NOOP("gin", "Ten second between attempts")},
        {CMD_INTERVAL_20, QT_TRANSLATE_NOOP("gin", "Twenty second between attempts")},
        {CMD_INTERVAL_30, QT_TRANSLATE_NOOP("gin", "Thirty second between attempts")},
        {CMD_AUTOCHECK_NONE, QT_TRANSLATE_NOOP("gin", "None autochecks")},
        {CMD_AUTOCHECK_15, QT_TRANSLATE_NOOP("gin", "Fifteen second between autochecks")},
        {CMD_AUTOCHECK_30, QT_TRANSLATE_NOOP("gin", "Thirty second between autochecks")},
        {CMD_AUTOCHECK_60, QT_TRANSLATE_NOOP("gin", "Sixty second between autochecks")},
        // The level goes on the computer opponent's command line: a change
        // reaches the next one started.
        {CMD_LEVEL_STANDARD, QT_TRANSLATE_NOOP("gin", "The standard computer opponent, from the next F2")},
        {CMD_LEVEL_EXPERT, QT_TRANSLATE_NOOP("gin", "The expert computer opponent, from the next F2")},
        {CMD_ZOOM_100, QT_TRANSLATE_NOOP("gin", "Draw the table at its own size")},
        {CMD_ZOOM_125, QT_TRANSLATE_NOOP("gin", "Draw the table at 125%")},
        {CMD_ZOOM_150, QT_TRANSLATE_NOOP("gin", "Draw the table at 150%")},
        {CMD_ZOOM_200, QT_TRANSLATE_NOOP("gin", "Draw the table at twice its size")},
        {CMD_LANGUAGE_SYSTEM,
         QT_TRANSLATE_NOOP("gin", "Use the language of the system, from the next start")},
        {CMD_LANGUAGE_EN, QT_TRANSLATE_NOOP("gin", "Show the game in English, from the next start")},
        {CMD_LANGUAGE_DE, QT_TRANSLATE_NOOP("gin", "Show the game in German, from the next start")},
        {CMD_LANGUAGE_FR, QT_TRANSLATE_NOOP("gin", "Show the game in French, from the next start")},
        {CMD_ABOUT, QT_TRANSLATE_NOOP("gin", "Display the program information and copyright")},
        {CMD_EXIT, QT_TRANSLATE_NOOP("gin", "Exit Crestwell")},
    };
    return prompts;
}

// One row is one choice of how long to wait for a lost opponent: the command, the time in
// milliseconds, the menu text and the status-bar prompt. Building the menu, running the command
// and setting the check marks all walk the same rows, so a new row with its own command number is
// handled in all three places.
struct GraceChoice {
    int command;
    int ms;
    const char* text;
    const char* prompt;
};
// The times must agree with their texts by hand: 180000 ms is 3 minutes, and 0 stands for not
// waiting. The texts are source strings, translated when the menu is built.
constexpr GraceChoice kGraceChoices[] = {
    {CMD_GRACE_NONE, 0, QT_TRANSLATE_NOOP("gin", "&Do not wait"),
     QT_TRANSLATE_NOOP("gin", "End the match at once when the connection is lost")},
    {CMD_GRACE_1, 60000, QT_TRANSLATE_NOOP("gin", "&1 minute"),
     QT_TRANSLATE_NOOP("gin", "Wait one minute for an opponent whose connection was lost")},
    {CMD_GRACE_3, 180000, QT_TRANSLATE_NOOP("gin", "&3 minutes"),
     QT_TRANSLATE_NOOP("gin", "Wait three minutes for an opponent whose connection was lost")},
    {CMD_GRACE_10, 600000, QT_TRANSLATE_NOOP("gin", "1&0 minutes"),
     QT_TRANSLATE_NOOP("gin", "Wait ten minutes for an opponent whose connection was lost")},
};

}  // namespace

// The menus are built last, when the members are set, because Build reaches the menu bar through
// window_ and fills the action table that the later state updates look into.
TableMenus::TableMenus(QMainWindow& window, const Parts& parts, Hooks hooks)
    : window_(window),
      prompts_(parts.prompts),
      options_(parts.options),
      settings_(parts.settings),
      link_(parts.link),
      status_(parts.status),
      renderer_(parts.renderer),
      recorder_(parts.recorder),
      hooks_(std::move(hooks)) {
    Build();
}

TableMenus::~TableMenus() = default;

// Creates the three menus and their submenus once. Each item is entered in actions_ under its
// command number, and each trigger ends in RunCommand, so a click in the menu and a shortcut take
// the same path. Check marks are not set here: they are brought up to date when a menu is about to
// show and after each command.
void TableMenus::Build() {
    // The command number goes to three places: the action's data, where MenuHovered finds it for
    // the prompt; the trigger, which captures it by value because it fires long after this method
    // has returned; and actions_, where ActionFor looks it up. The action is returned so that a
    // caller can add it to a group or give it a status tip.
    auto add = [this](QMenu* menu, const QString& text, int command, QKeySequence key = {},
                      bool checkable = false) {
        QAction* a = menu->addAction(text);
        a->setData(command);
        // An item added without a key gets no shortcut. With one, the window context lets the key
        // work while the window is active, whether or not a menu is open.
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
        actions_.insert(command, a);
        return a;
    };
    auto watch = [this](QMenu* menu) { Watch(menu); };

    gameMenu_ = window_.menuBar()->addMenu(QCoreApplication::translate("gin", "&Game"));
    add(gameMenu_, QCoreApplication::translate("gin", "&Computer opponent"), CMD_COMPUTER, Qt::Key_F2);
    add(gameMenu_, QCoreApplication::translate("gin", "&Score"), CMD_SCORE, Qt::Key_F9);
    add(gameMenu_, QCoreApplication::translate("gin", "S&tatistics..."), CMD_STATISTICS);
    gameMenu_->addSeparator();
    add(gameMenu_, QCoreApplication::translate("gin", "Sort by &melds"), CMD_SORT_MELDS, Qt::Key_M);
    add(gameMenu_, QCoreApplication::translate("gin", "Sort by &rank"), CMD_SORT_RANK, Qt::Key_R);
    add(gameMenu_, QCoreApplication::translate("gin", "&Hint"), CMD_HINT, Qt::Key_H);
    gameMenu_->addSeparator();
    add(gameMenu_, QCoreApplication::translate("gin", "&Exit"), CMD_EXIT);
    watch(gameMenu_);

    optionsMenu_ = window_.menuBar()->addMenu(QCoreApplication::translate("gin", "&Options"));
    add(optionsMenu_, QCoreApplication::translate("gin", "&Chat"), CMD_CHAT, Qt::Key_F5);
    optionsMenu_->addSeparator();
    add(optionsMenu_, QCoreApplication::translate("gin", "&Start notice"), CMD_START_NOTICE, {}, true);
    add(optionsMenu_, QCoreApplication::translate("gin", "&Message notice"), CMD_MESSAGE_NOTICE, {}, true);
    QMenu* anim = optionsMenu_->addMenu(QCoreApplication::translate("gin", "&Animation"));
    add(anim, QCoreApplication::translate("gin", "&Slow"), CMD_ANIM_SLOW, {}, true);
    add(anim, QCoreApplication::translate("gin", "&Normal"), CMD_ANIM_NORMAL, {}, true);
    add(anim, QCoreApplication::translate("gin", "&Fast"), CMD_ANIM_FAST, {}, true);
    watch(anim);
    add(optionsMenu_, QCoreApplication::translate("gin", "Sound &effects"), CMD_SOUND, {}, true);
    QMenu* level = optionsMenu_->addMenu(QCoreApplication::translate("gin", "C&omputer opponent"));
    // The group is exclusive by default, so checking one level unchecks the other. It is a child
    // of the submenu and is deleted with it. The animation items have no group; their single mark
    // comes from UpdateCommandStates alone.
    auto* levels = new QActionGroup(level);
    levels->addAction(
        add(level, QCoreApplication::translate("gin", "&Standard"), CMD_LEVEL_STANDARD, {}, true));
    levels->addAction(add(level, QCoreApplication::translate("gin", "&Expert"), CMD_LEVEL_EXPERT, {}, true));
    watch(level);
    optionsMenu_->addSeparator();
    add(optionsMenu_, QCoreApplication::translate("gin", "Card &backs"), CMD_CARD_BACKS);
    QMenu* faces = optionsMenu_->addMenu(QCoreApplication::translate("gin", "Card &faces"));
    auto* faceGroup = new QActionGroup(faces);
    QAction* plain = add(faces, QCoreApplication::translate("gin", "&Plain"), CMD_FACES_PLAIN, {}, true);
    // The faces have no row in MenuPrompts, so their prompt is given as a status tip, which
    // MenuHovered falls back to.
    plain->setStatusTip(QCoreApplication::translate("gin", "Draw plain card faces"));
    faceGroup->addAction(plain);
    faces->addSeparator();
    // The two lists run in parallel, one entry per deck in the menu: the id that is stored when
    // the deck is chosen, and the path that tells which deck is in use. They start empty because
    // their length gives the next command number.
    faceDecks_.clear();
    faceDeckPaths_.clear();
    // Starts with the letter that Plain already uses, so that the deck names are given their
    // access keys with that one known to be taken.
    QSet<QChar> faceKeys{MnemonicOf(plain->text())};
    for (const CardImages::Deck& deck : CardImages::InstalledDecks()) {
        // A deck's place in the list is its distance from CMD_FACES_FIRST: the third deck gets
        // CMD_FACES_FIRST + 2, and RunCommand subtracts the same base to find it again. Both lists
        // must therefore keep the order in which the items were added.
        const int command = CMD_FACES_FIRST + static_cast<int>(faceDecks_.size());
        // The command range limits how many decks the menu can offer. Installed decks beyond it
        // get no item, and the test comes before the lists grow, so they get no entry there
        // either.
        if (command > CMD_FACES_LAST) break;
        faceDecks_.append(deck.id);
        faceDeckPaths_.append(deck.path);
        QAction* a = add(faces, WithFreeMnemonic(deck.name, faceKeys), command, {}, true);
        a->setStatusTip(
            QCoreApplication::translate("gin", "Draw the card faces of the %1 deck").arg(deck.name));
        faceGroup->addAction(a);
    }
    watch(faces);
    QMenu* size = optionsMenu_->addMenu(QCoreApplication::translate("gin", "&Table size"));
    add(size, QCoreApplication::translate("gin", "&100%"), CMD_ZOOM_100, {}, true);
    add(size, QCoreApplication::translate("gin", "12&5%"), CMD_ZOOM_125, {}, true);
    add(size, QCoreApplication::translate("gin", "15&0%"), CMD_ZOOM_150, {}, true);
    add(size, QCoreApplication::translate("gin", "&200%"), CMD_ZOOM_200, {}, true);
    watch(size);
    // The languages by their own names; read at the next start.
    QMenu* language = optionsMenu_->addMenu(QCoreApplication::translate("gin", "&Language"));
    auto* languages = new QActionGroup(language);
    languages->addAction(
        add(language, QCoreApplication::translate("gin", "&System language"), CMD_LANGUAGE_SYSTEM, {}, true));
    language->addSeparator();
    languages->addAction(add(language, QStringLiteral("&English"), CMD_LANGUAGE_EN, {}, true));
    languages->addAction(add(language, QStringLiteral("&Deutsch"), CMD_LANGUAGE_DE, {}, true));
    languages->addAction(add(language, QStringLiteral("&Fran\u00e7ais"), CMD_LANGUAGE_FR, {}, true));
    watch(language);
    optionsMenu_->addSeparator();
    QMenu* internet = optionsMenu_->addMenu(QCoreApplication::translate("gin", "&Internet play"));
    // Watching works on the menu's signals, not on its items, so it may be set up before the
    // submenus are added. Each submenu is watched on its own as well, which refreshes its marks
    // when it opens.
    watch(internet);
    QMenu* attempts = internet->addMenu(QCoreApplication::translate("gin", "&Repeated attempts"));
    add(attempts, QCoreApplication::translate("gin", "&2"), CMD_ATTEMPTS_2, {}, true);
    add(attempts, QCoreApplication::translate("gin", "&5"), CMD_ATTEMPTS_5, {}, true);
    add(attempts, QCoreApplication::translate("gin", "&10"), CMD_ATTEMPTS_10, {}, true);
    watch(attempts);
    QMenu* interval = internet->addMenu(QCoreApplication::translate("gin", "&Time between attempts"));
    add(interval, QCoreApplication::translate("gin", "&5 second"), CMD_INTERVAL_5, {}, true);
    add(interval, QCoreApplication::translate("gin", "&10 second"), CMD_INTERVAL_10, {}, true);
    add(interval, QCoreApplication::translate("gin", "&20 second"), CMD_INTERVAL_20, {}, true);
    add(interval, QCoreApplication::translate("gin", "&30 second"), CMD_INTERVAL_30, {}, true);
    watch(interval);
    QMenu* autocheck = internet->addMenu(QCoreApplication::translate("gin", "&Online autocheck time"));
    add(autocheck, QCoreApplication::translate("gin", "&None"), CMD_AUTOCHECK_NONE, {}, true);
    add(autocheck, QCoreApplication::translate("gin", "&15 second"), CMD_AUTOCHECK_15, {}, true);
    add(autocheck, QCoreApplication::translate("gin", "&30 second"), CMD_AUTOCHECK_30, {}, true);
    add(autocheck, QCoreApplication::translate("gin", "&60 second"), CMD_AUTOCHECK_60, {}, true);
    watch(autocheck);
    // This submenu is filled from kGraceChoices and not through the local helper, and it sets up
    // its own watching.
    BuildGraceMenu(internet);
    watch(optionsMenu_);

    helpMenu_ = window_.menuBar()->addMenu(QCoreApplication::translate("gin", "&Help"));
    add(helpMenu_, QCoreApplication::translate("gin", "&Contents"), CMD_CONTENTS, Qt::Key_F1);
    helpMenu_->addSeparator();
    add(helpMenu_, QCoreApplication::translate("gin", "&Velmora on the Web"), CMD_WEB);
    add(helpMenu_, QCoreApplication::translate("gin", "&About..."), CMD_ABOUT);
    watch(helpMenu_);

    // The credits box has an accelerator and no menu item.
    auto* credits = new QAction(&window_);
    credits->setData(CMD_CREDITS);
    credits->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F12));
    credits->setShortcutContext(Qt::WindowShortcut);
    connect(credits, &QAction::triggered, this, [this] { RunCommand(CMD_CREDITS); });
    actions_.insert(CMD_CREDITS, credits);
    // A shortcut works only for an action that belongs to a widget. Menu items get that from their
    // menu; this one has no menu and must be added to the window itself, or its keys would do
    // nothing.
    window_.addAction(credits);
}

QAction* TableMenus::ActionFor(int command) const {
    // Gives null for a number that has no action. The callers that set marks test for it; the
    // computer opponent's case in RunCommand does not, and relies on Build having added that item.
    return actions_.value(command, nullptr);
}

// Sets the marks from the current values and not from the last click, so they stay right when a
// value was changed elsewhere. A value that matches none of the offered ones leaves its whole
// submenu unmarked: an animation delay of 100, for example, marks neither Slow, Normal nor Fast.
void TableMenus::UpdateCommandStates() {
    auto check = [this](int command, bool on) {
        if (QAction* a = ActionFor(command)) a->setChecked(on);
    };
    // The two notices are stored the other way round from the mark: 0 means switched on and shows
    // the mark, any other value means off.
    check(CMD_START_NOTICE, options_.startNotice == 0);
    check(CMD_MESSAGE_NOTICE, options_.messageNotice == 0);
    // These numbers must stay equal to those that RunCommand stores for the same commands, or the
    // chosen item would lose its mark. The same holds for the attempts, intervals, autochecks and
    // table sizes below.
    check(CMD_ANIM_SLOW, options_.animDelay == 350);
    check(CMD_ANIM_NORMAL, options_.animDelay == 200);
    check(CMD_ANIM_FAST, options_.animDelay == 50);
    check(CMD_SOUND, options_.SoundOn());
    check(CMD_LEVEL_STANDARD, options_.level == LEVEL_STANDARD);
    check(CMD_LEVEL_EXPERT, options_.level == LEVEL_EXPERT);
    const QString language = settings_.Language();
    // An empty language code stands for following the system.
    check(CMD_LANGUAGE_SYSTEM, language.isEmpty());
    check(CMD_LANGUAGE_EN, language == QLatin1String("en"));
    check(CMD_LANGUAGE_DE, language == QLatin1String("de"));
    check(CMD_LANGUAGE_FR, language == QLatin1String("fr"));
    // The limit and the interval are read from the link, which holds the values in force, and not
    // from the saved settings. Intervals are in milliseconds, so 5000 marks the 5 second item.
    const uint32_t limit = link_.AttemptLimit();
    check(CMD_ATTEMPTS_2, limit == 2);
    check(CMD_ATTEMPTS_5, limit == 5);
    check(CMD_ATTEMPTS_10, limit == 10);
    const uint32_t interval = link_.ResendInterval();
    check(CMD_INTERVAL_5, interval == 5000);
    check(CMD_INTERVAL_10, interval == 10000);
    check(CMD_INTERVAL_20, interval == 20000);
    check(CMD_INTERVAL_30, interval == 30000);
    check(CMD_AUTOCHECK_NONE, options_.autocheck == 0);
    check(CMD_AUTOCHECK_15, options_.autocheck == 15000);
    check(CMD_AUTOCHECK_30, options_.autocheck == 30000);
    check(CMD_AUTOCHECK_60, options_.autocheck == 60000);
    UpdateGraceCommandStates();
    // The marks follow the deck actually in use, known by its path, and not the id that was asked
    // for. An empty path means plain faces. If the path in use belongs to no listed deck, no item
    // of the submenu is marked.
    check(CMD_FACES_PLAIN, options_.faceDeckInUse.isEmpty());
    for (int i = 0; i < faceDecks_.size(); ++i)
        check(CMD_FACES_FIRST + i,
              !options_.faceDeckInUse.isEmpty() && faceDeckPaths_[i] == options_.faceDeckInUse);
    // Without a hook the table counts as drawn at its own size.
    const int percent = hooks_.zoomPercent ? hooks_.zoomPercent() : 100;
    check(CMD_ZOOM_100, percent == 100);
    check(CMD_ZOOM_125, percent == 125);
    check(CMD_ZOOM_150, percent == 150);
    check(CMD_ZOOM_200, percent == 200);
    // The item is disabled when the window refuses it and also when no hook was given.
    if (QAction* a = ActionFor(CMD_COMPUTER))
        a->setEnabled(hooks_.computerAllowed && hooks_.computerAllowed());
}

// Ties a menu to the status bar: its opening refreshes the marks, the item under the pointer shows
// its prompt, and its closing is reported. A menu that is not passed here would do none of this.
void TableMenus::Watch(QMenu* menu) {
    connect(menu, &QMenu::hovered, this, &TableMenus::MenuHovered);
    connect(menu, &QMenu::aboutToShow, this, &TableMenus::MenuShown);
    connect(menu, &QMenu::aboutToHide, this, [this] { status_.MenuClosed(); });
}

void TableMenus::MenuShown() {
    // The signal comes just before the menu appears, so the marks and the enabled state are
    // already right when it is drawn.
    UpdateCommandStates();
    status_.MenuOpened();
}

void TableMenus::MenuHovered(QAction* action) {
    // Separators and the titles of submenus carry no command; they give 0 here.
    const int command = action && action->data().isValid() ? action->data().toInt() : 0;
    const char* prompt = MenuPrompts().value(command, nullptr);
    // The table's prompt comes first and is translated now. Otherwise the action's own status tip
    // is used, as for the card faces and the waiting times. With no action at all an empty text
    // clears the prompt.
    status_.MenuPrompt(prompt   ? QCoreApplication::translate("gin", prompt)
                       : action ? action->statusTip()
                                : QString());
}

// Runs a command from a menu item or a shortcut. Options that the menus keep are changed twice,
// once where they take effect and once in the saved settings; what belongs to the window or to a
// dialog is left to a hook or a prompt, and nothing happens when that one is not set.
void TableMenus::RunCommand(int command) {
    auto storeAnim = [this](int ms) {
        options_.animDelay = ms;
        settings_.SetAnim(ms);
    };
    auto storeAttempts = [this](uint32_t n) {
        link_.SetAttemptLimit(n);
        settings_.SetIntRa(static_cast<int>(n));
    };
    auto storeInterval = [this](uint32_t ms) {
        link_.SetResendInterval(ms);
        settings_.SetIntRt(static_cast<int>(ms));
    };
    // The hook comes last, so that whoever is told of the change already finds the new time in the
    // options. 0 switches the autocheck off.
    auto storeAutocheck = [this](int ms) {
        options_.autocheck = ms;
        settings_.SetTimeOut(ms);
        if (hooks_.autocheckChanged) hooks_.autocheckChanged();
    };
    switch (command) {
        case CMD_PASS:
            if (hooks_.pass) hooks_.pass();
            break;
        case CMD_COMPUTER:
            // The enabled state dates from the last menu opened or command run and may be out of
            // date by now. It is worked out anew, so that the launch is decided by what holds at
            // this moment.
            UpdateCommandStates();
            if (ActionFor(CMD_COMPUTER)->isEnabled() && hooks_.launchComputer) hooks_.launchComputer();
            break;
        case CMD_SCORE:
            prompts_.PlaySound("score.wav", options_.SoundOn());
            if (prompts_.showScore) prompts_.showScore();
            break;
        case CMD_STATISTICS:
            if (prompts_.showStatistics) prompts_.showStatistics();
            break;
        case CMD_EXIT:
            window_.close();
            break;
        case CMD_CHAT:
            if (prompts_.showChat) prompts_.showChat(hooks_.playerName ? hooks_.playerName() : QString());
            break;
        case CMD_START_NOTICE:
            // Turns 0 into 1 and any other value into 0, so a stored value other than these two is
            // also brought back into range.
            options_.startNotice = options_.startNotice == 0 ? 1 : 0;
            settings_.SetStart(options_.startNotice);
            break;
        case CMD_MESSAGE_NOTICE:
            options_.messageNotice = options_.messageNotice == 0 ? 1 : 0;
            settings_.SetMessage(options_.messageNotice);
            break;
        case CMD_ANIM_SLOW:
            storeAnim(350);
            break;
        case CMD_ANIM_NORMAL:
            storeAnim(200);
            break;
        case CMD_ANIM_FAST:
            storeAnim(50);
            break;
        case CMD_SOUND:
            // The new flag is the opposite of what SoundOn reports, so one item serves for both
            // directions.
            options_.sound = options_.SoundOn() ? FLAG_NO : FLAG_YES;
            settings_.SetSound(options_.sound);
            break;
        case CMD_CARD_BACKS: {
            // Card backs are numbered 53 to 58. Any other result, such as the 0 used when there is
            // no dialog, leaves the back, the setting and the picture as they are. The hook runs
            // after the renderer has the new back, so a redraw made from it shows the right one.
            const int chosen = prompts_.chooseCardBack ? prompts_.chooseCardBack(renderer_.Back()) : 0;
            if (chosen > 52 && chosen <= 58) {
                settings_.SetRub(chosen);
                renderer_.SetBack(chosen);
                if (hooks_.backChanged) hooks_.backChanged();
            }
            break;
        }
        case CMD_ATTEMPTS_2:
            storeAttempts(2);
            break;
        case CMD_ATTEMPTS_5:
            storeAttempts(5);
            break;
        case CMD_ATTEMPTS_10:
            storeAttempts(10);
            break;
        case CMD_INTERVAL_5:
            storeInterval(5000);
            break;
        case CMD_INTERVAL_10:
            storeInterval(10000);
            break;
        case CMD_INTERVAL_20:
            storeInterval(20000);
            break;
        case CMD_INTERVAL_30:
            storeInterval(30000);
            break;
        case CMD_AUTOCHECK_NONE:
            storeAutocheck(0);
            break;
        case CMD_AUTOCHECK_15:
            storeAutocheck(15000);
            break;
        case CMD_AUTOCHECK_30:
            storeAutocheck(30000);
            break;
        case CMD_AUTOCHECK_60:
            storeAutocheck(60000);
            break;
        case CMD_ZOOM_100:
            // The size is not kept here: the hook applies it, and the marks read it back through
            // zoomPercent.
            if (hooks_.zoom) hooks_.zoom(100);
            break;
        case CMD_ZOOM_125:
            if (hooks_.zoom) hooks_.zoom(125);
            break;
        case CMD_ZOOM_150:
            if (hooks_.zoom) hooks_.zoom(150);
            break;
        case CMD_ZOOM_200:
            if (hooks_.zoom) hooks_.zoom(200);
            break;
        case CMD_LEVEL_STANDARD:
        case CMD_LEVEL_EXPERT:
            // One case serves both levels. The notice appears only if a computer opponent has been
            // launched at another level: after a launch at standard, choosing expert shows it, and
            // going back to standard does not.
            options_.level = command == CMD_LEVEL_EXPERT ? LEVEL_EXPERT : LEVEL_STANDARD;
            settings_.SetLevel(options_.level);
            // The one already started keeps the level it was started with.
            if (recorder_.ComputerLaunched() && options_.level != recorder_.LaunchedLevel())
                status_.ShowRefusal(
                    options_.level == LEVEL_EXPERT
                        ? QCoreApplication::translate(
                              "gin", "The expert level applies to the next computer opponent (F2).")
                        : QCoreApplication::translate(
                              "gin", "The standard level applies to the next computer opponent (F2)."));
            break;
        case CMD_LANGUAGE_SYSTEM:
        case CMD_LANGUAGE_EN:
        case CMD_LANGUAGE_DE:
        case CMD_LANGUAGE_FR: {
            // The code is picked by the command's distance from CMD_LANGUAGE_SYSTEM, so the four
            // commands must be numbered one after another in the order of this array. German lies
            // 2 further on and gives "de"; the system's language gives the empty code.
            static const char* const codes[] = {"", "en", "de", "fr"};
            const QString chosen = QLatin1String(codes[command - CMD_LANGUAGE_SYSTEM]);
            // Choosing the language already set saves nothing and shows no notice.
            if (chosen != settings_.Language()) {
                settings_.SetLanguage(chosen);
                status_.ShowRefusal(QCoreApplication::translate(
                    "gin", "The language changes at the next start of the game."));
            }
            break;
        }
        case CMD_CONTENTS:
            if (prompts_.helpContents) prompts_.helpContents();
            break;
        case CMD_WEB:
            if (prompts_.openUrl) prompts_.openUrl(settings_.HomePage());
            break;
        case CMD_ABOUT:
            if (prompts_.about) prompts_.about();
            break;
        case CMD_CREDITS:
            if (prompts_.credits) prompts_.credits();
            break;
        case CMD_SORT_MELDS:
        case CMD_SORT_RANK:
            // The hook takes true for sorting by melds and false for sorting by rank.
            if (hooks_.sort) hooks_.sort(command == CMD_SORT_MELDS);
            break;
        case CMD_HINT:
            if (hooks_.hint) hooks_.hint();
            break;
        case CMD_FACES_PLAIN:
            SetFaces(QString::fromLatin1(FACES_PLAIN));
            break;
        default:
            // The waiting times and the card decks have no case of their own, as both come from
            // lists. The deck test uses the number of decks listed and not the end of the command
            // range, so a number without a deck is ignored and never indexes past the list.
            if (RunGraceCommand(command)) break;
            if (command >= CMD_FACES_FIRST && command < CMD_FACES_FIRST + faceDecks_.size())
                SetFaces(faceDecks_[command - CMD_FACES_FIRST]);
            break;
    }
    // A checkable item flips its own mark when it is clicked. Choosing Slow while Slow is already
    // set would leave it unmarked, and Fast would be marked beside the old choice; setting all
    // marks from the values puts this right.
    UpdateCommandStates();
}

// Takes a deck's id or FACES_PLAIN. The order matters: the choice is stored in the options first,
// then the deck is chosen from them, and only then are the pictures loaded.
void TableMenus::SetFaces(const QString& faces) {
    options_.faces = faces;
    settings_.SetFaces(faces);
    options_.ChooseFaceDeck(prompts_.setFaceDeck);
    renderer_.LoadPictures();
    // Before the first drawing there is nothing to replace, so a redraw is asked for only when the
    // table has been drawn.
    if (renderer_.Drawn() && hooks_.redraw) hooks_.redraw();
}

void TableMenus::BuildGraceMenu(QMenu* internet) {
    QMenu* menu = internet->addMenu(QCoreApplication::translate("gin", "&Wait for a lost opponent"));
    auto* group = new QActionGroup(menu);
    // The prompt is set as a status tip, since these commands have no row in MenuPrompts. Entering
    // each action in actions_ is what lets UpdateGraceCommandStates find it later.
    for (const GraceChoice& choice : kGraceChoices) {
        QAction* a = menu->addAction(QCoreApplication::translate("gin", choice.text));
        a->setData(choice.command);
        a->setCheckable(true);
        a->setStatusTip(QCoreApplication::translate("gin", choice.prompt));
        group->addAction(a);
        const int command = choice.command;
        connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
        actions_.insert(command, a);
    }
    Watch(menu);
}

// Tells the caller whether the command was one of the waiting times, so that RunCommand goes on to
// the card decks only when it was not.
bool TableMenus::RunGraceCommand(int command) {
    for (const GraceChoice& choice : kGraceChoices) {
        if (choice.command != command) continue;
        // Read when the next session is opened: the ability to come back is
        // agreed when the players meet.
        link_.SetResumeGrace(static_cast<std::uint32_t>(choice.ms));
        settings_.SetResumeGrace(choice.ms);
        return true;
    }
    return false;
}

// The mark follows the link's current value: 180000 marks the 3 minutes item, and a time that is
// in no row marks none.
void TableMenus::UpdateGraceCommandStates() {
    const std::uint32_t grace = link_.ResumeGrace();
    for (const GraceChoice& choice : kGraceChoices)
        if (QAction* a = ActionFor(choice.command))
            a->setChecked(grace == static_cast<std::uint32_t>(choice.ms));
}

}  // namespace gin
