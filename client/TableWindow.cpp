// TableWindow: construction, the off-screen table, the status bar, the menus
// and their commands. The presenter of the match flow and the movements are
// in TableFlow.cpp, the session in TableSession.cpp.
#include "client/TableWindow.h"

#include "client/CardImages.h"
#include "client/Mnemonics.h"
#include "client/TableAccessible.h"
#include "client/TableRenderer.h"

#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace gin {

namespace {

// Status-bar prompts of the menu commands.
const QHash<int, const char*>& MenuPrompts() {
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

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TableWindow::TableWindow(const TableServices& services, QuickStart quick, QWidget* parent)
    : QMainWindow(parent),
      link_(services.link),
      game_(services.game),
      deck_(services.deck),
      timers_(services.timers),
      loop_(services.loop),
      settings_(services.settings),
      recorder_(services.timers) {
    setWindowTitle(QStringLiteral("Crestwell"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Assistive technology reads the painted table through its accessible objects.
    InstallTableAccessibility();
    view_ = new TableView(this);
    column->addWidget(view_);
    setCentralWidget(central);
    view_->setFocus();

    passButton_ = new QPushButton(QCoreApplication::translate("gin", "Pass"), view_);
    passButton_->setFont(TableFont());
    passButton_->setGeometry(kPassButtonRect.left, kPassButtonRect.top,
                             kPassButtonRect.right - kPassButtonRect.left,
                             kPassButtonRect.bottom - kPassButtonRect.top);
    passButton_->setFocusPolicy(Qt::NoFocus);
    passButton_->setAccessibleDescription(
        QCoreApplication::translate("gin", "Refuse the upcard offered (P)"));
    passButton_->hide();
    connect(passButton_, &QPushButton::clicked, this, [this] { RunCommand(CMD_PASS); });
    status_ = std::make_unique<TableStatusBar>(*this, timers_);
    column->addWidget(status_->Bar());
    CreateSession(services, std::move(quick));
    CreateInput();
    BuildMenus();
    hintSearch_.SetBackground(services.background);

    dpr_ = devicePixelRatioF();
    // The first start takes the largest table size that fits the screen.
    if (settings_.Window().isEmpty() && !settings_.HasZoom()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        settings_.SetZoom(screen ? LargestFittingZoom(screen->availableGeometry().size()) : 100);
    }
    scale_ = settings_.Zoom() / 100.0;
    renderer_.NewImage(RenderRatio());

    // The window opens with the table at least at its own size; the chosen
    // table size makes it larger, and the player may resize it freely, once
    // shown down to three quarters of the table (showEvent).
    LayoutChrome();
    setMinimumSize(minimumSizeHint().expandedTo(QSize(kTableWidth, 0)));
    resize(sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    // The window comes back where and as large as it was closed.
    const QByteArray kept = settings_.Window();
    if (!kept.isEmpty()) restoreGeometry(kept);

    recorder_.SetFailureReport([this](const QString& text) {
        if (prompts_.message) prompts_.message(text, MessageIcon::Exclamation);
    });
    clock_ = services.clock;
    InstallResume();
}

void TableWindow::CreateInput() {
    TableInput::Hooks hooks;
    hooks.redraw = [this] { Redraw(); };
    hooks.update = [this] { view_->update(); };
    hooks.refusal = [this](const QString& text) { status_->ShowRefusal(text); };
    hooks.cardSound = [this] { prompts_.PlaySound("card.wav", options_.SoundOn()); };
    hooks.cursor = [this](bool down) {
        view_->setCursor(
            down ? ScaledCursor(prompts_.downCursor ? prompts_.downCursor() : QCursor(Qt::UpArrowCursor))
                 : QCursor(Qt::ArrowCursor));
    };
    hooks.beforeMove = [this] { session_->SyncSide(); };
    hooks.pass = [this] {
        if (PassVisible()) RunCommand(CMD_PASS);
    };
    hooks.cancelWait = [this] {
        // The Cancel of a client's wait, or Stop waiting for a lost
        // opponent; neither takes the keyboard focus.
        for (QPushButton* b : {session_->CancelButton(), giveUpButton_}) {
            if (!b || b->isHidden()) continue;
            b->click();
            return true;
        }
        return false;
    };
    // Nothing is played while a lost opponent is waited for.
    hooks.paused = [this] { return WaitingForReturn(); };
    hooks.sortAllowed = [this] { return !renderer_.HandEndShown(); };
    hooks.animDelay = [this] { return options_.animDelay; };
    input_ = std::make_unique<TableInput>(game_, session_->Flow(), timers_, std::move(hooks));
}

bool TableWindow::PassVisible() const {
    return !passButton_->isHidden();
}

// ---------------------------------------------------------------------------
// Card pictures and drawing

void TableWindow::LoadCardImages() {
    if (prompts_.cardPicture) renderer_.LoadPictures(prompts_.cardPicture);
}

void TableWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal) {
        const qreal dpr = devicePixelRatioF();
        if (dpr != dpr_) {
            dpr_ = dpr;
            RebuildForRatio();
        }
    }
}

void TableWindow::Redraw() {
    renderer_.Render(game_, *input_);
    view_->update();
    NotifyTableAccessibility(view_);
}

// ---------------------------------------------------------------------------
// Settings

void TableWindow::LoadSettings(int level) {
    // --level chooses for this run only; the menu stores a choice.
    options_.Load(settings_, level);
    link_.SetResendInterval(static_cast<uint32_t>(settings_.IntRt()));
    link_.SetAttemptLimit(static_cast<uint32_t>(settings_.IntRa()));
    link_.SetResumeGrace(static_cast<uint32_t>(settings_.ResumeGrace()));
    renderer_.SetBack(settings_.Rub(), prompts_.cardPicture);
    ApplyFaces();
}

void TableWindow::SetFaces(const QString& faces) {
    options_.faces = faces;
    settings_.SetFaces(faces);
    ApplyFaces();
    LoadCardImages();
    if (renderer_.Drawn()) Redraw();
}

void TableWindow::ApplyFaces() {
    QString path;
    if (options_.faces != QLatin1String(FACES_PLAIN)) {
        path = CardImages::FindDeck(options_.faces);
        if (path.isEmpty()) path = CardImages::FindDeck(QString::fromLatin1(FACES_DEFAULT));
    }
    // A deck file that cannot be read gives the default deck, then the drawn faces.
    if (prompts_.setFaceDeck && !prompts_.setFaceDeck(path) && !path.isEmpty()) {
        path = CardImages::FindDeck(QString::fromLatin1(FACES_DEFAULT));
        if (!prompts_.setFaceDeck(path)) path.clear();
    }
    options_.faceDeckInUse = path;
}

// ---------------------------------------------------------------------------
// Menus

void TableWindow::BuildMenus() {
    auto add = [this](QMenu* menu, const QString& text, int command, QKeySequence key = {},
                      bool checkable = false) {
        QAction* a = menu->addAction(text);
        a->setData(command);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
        return a;
    };
    auto watch = [this](QMenu* menu) {
        connect(menu, &QMenu::hovered, this, &TableWindow::MenuHovered);
        connect(menu, &QMenu::aboutToShow, this, &TableWindow::MenuShown);
        connect(menu, &QMenu::aboutToHide, this, [this] { status_->MenuClosed(); });
    };

    gameMenu_ = menuBar()->addMenu(QCoreApplication::translate("gin", "&Game"));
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

    optionsMenu_ = menuBar()->addMenu(QCoreApplication::translate("gin", "&Options"));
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
    plain->setStatusTip(QCoreApplication::translate("gin", "Draw plain card faces"));
    faceGroup->addAction(plain);
    faces->addSeparator();
    faceDecks_.clear();
    faceDeckPaths_.clear();
    QSet<QChar> faceKeys{MnemonicOf(plain->text())};
    for (const CardImages::Deck& deck : CardImages::InstalledDecks()) {
        const int command = CMD_FACES_FIRST + static_cast<int>(faceDecks_.size());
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
    BuildGraceMenu(internet);
    watch(optionsMenu_);

    helpMenu_ = menuBar()->addMenu(QCoreApplication::translate("gin", "&Help"));
    add(helpMenu_, QCoreApplication::translate("gin", "&Contents"), CMD_CONTENTS, Qt::Key_F1);
    helpMenu_->addSeparator();
    add(helpMenu_, QCoreApplication::translate("gin", "&Velmora on the Web"), CMD_WEB);
    add(helpMenu_, QCoreApplication::translate("gin", "&About..."), CMD_ABOUT);
    watch(helpMenu_);

    // The credits box has an accelerator and no menu item.
    auto* credits = new QAction(this);
    credits->setData(CMD_CREDITS);
    credits->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F12));
    credits->setShortcutContext(Qt::WindowShortcut);
    connect(credits, &QAction::triggered, this, [this] { RunCommand(CMD_CREDITS); });
    addAction(credits);
}

QAction* TableWindow::ActionFor(int command) const {
    for (QAction* a : findChildren<QAction*>())
        if (a->data().isValid() && a->data().toInt() == command) return a;
    return nullptr;
}

void TableWindow::UpdateCommandStates() {
    auto check = [this](int command, bool on) {
        if (QAction* a = ActionFor(command)) a->setChecked(on);
    };
    check(CMD_START_NOTICE, options_.startNotice == 0);
    check(CMD_MESSAGE_NOTICE, options_.messageNotice == 0);
    check(CMD_ANIM_SLOW, options_.animDelay == 350);
    check(CMD_ANIM_NORMAL, options_.animDelay == 200);
    check(CMD_ANIM_FAST, options_.animDelay == 50);
    check(CMD_SOUND, options_.SoundOn());
    check(CMD_LEVEL_STANDARD, options_.level == LEVEL_STANDARD);
    check(CMD_LEVEL_EXPERT, options_.level == LEVEL_EXPERT);
    const QString language = settings_.Language();
    check(CMD_LANGUAGE_SYSTEM, language.isEmpty());
    check(CMD_LANGUAGE_EN, language == QLatin1String("en"));
    check(CMD_LANGUAGE_DE, language == QLatin1String("de"));
    check(CMD_LANGUAGE_FR, language == QLatin1String("fr"));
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
    check(CMD_FACES_PLAIN, options_.faceDeckInUse.isEmpty());
    for (int i = 0; i < faceDecks_.size(); ++i)
        check(CMD_FACES_FIRST + i,
              !options_.faceDeckInUse.isEmpty() && faceDeckPaths_[i] == options_.faceDeckInUse);
    const int percent = static_cast<int>(std::lround(scale_ * 100));
    check(CMD_ZOOM_100, percent == 100);
    check(CMD_ZOOM_125, percent == 125);
    check(CMD_ZOOM_150, percent == 150);
    check(CMD_ZOOM_200, percent == 200);
    if (QAction* a = ActionFor(CMD_COMPUTER)) a->setEnabled(session_->ComputerMayStart());
}

void TableWindow::MenuShown() {
    UpdateCommandStates();
    status_->MenuOpened();
}

void TableWindow::MenuHovered(QAction* action) {
    const int command = action && action->data().isValid() ? action->data().toInt() : 0;
    const char* prompt = MenuPrompts().value(command, nullptr);
    status_->MenuPrompt(prompt   ? QCoreApplication::translate("gin", prompt)
                        : action ? action->statusTip()
                                 : QString());
}

void TableWindow::RunCommand(int command) {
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
    auto storeAutocheck = [this](int ms) {
        options_.autocheck = ms;
        settings_.SetTimeOut(ms);
        session_->StartAutocheck();
    };
    switch (command) {
        case CMD_PASS:
            OnPass();
            break;
        case CMD_COMPUTER:
            UpdateCommandStates();
            if (ActionFor(CMD_COMPUTER)->isEnabled()) session_->LaunchComputerOpponent();
            break;
        case CMD_SCORE:
            prompts_.PlaySound("score.wav", options_.SoundOn());
            if (prompts_.showScore) prompts_.showScore();
            break;
        case CMD_STATISTICS:
            if (prompts_.showStatistics) prompts_.showStatistics();
            break;
        case CMD_EXIT:
            close();
            break;
        case CMD_CHAT:
            if (prompts_.showChat) prompts_.showChat(session_->PlayerName());
            break;
        case CMD_START_NOTICE:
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
            options_.sound = options_.SoundOn() ? FLAG_NO : FLAG_YES;
            settings_.SetSound(options_.sound);
            break;
        case CMD_CARD_BACKS: {
            const int chosen = prompts_.chooseCardBack ? prompts_.chooseCardBack(renderer_.Back()) : 0;
            if (chosen > 52 && chosen <= 58) {
                settings_.SetRub(chosen);
                renderer_.SetBack(chosen, prompts_.cardPicture);
                if (session_->Connected()) Redraw();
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
            ApplyZoom(100);
            break;
        case CMD_ZOOM_125:
            ApplyZoom(125);
            break;
        case CMD_ZOOM_150:
            ApplyZoom(150);
            break;
        case CMD_ZOOM_200:
            ApplyZoom(200);
            break;
        case CMD_LEVEL_STANDARD:
        case CMD_LEVEL_EXPERT:
            options_.level = command == CMD_LEVEL_EXPERT ? LEVEL_EXPERT : LEVEL_STANDARD;
            settings_.SetLevel(options_.level);
            // The one already started keeps the level it was started with.
            if (recorder_.ComputerLaunched() && options_.level != recorder_.LaunchedLevel())
                status_->ShowRefusal(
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
            static const char* const codes[] = {"", "en", "de", "fr"};
            const QString chosen = QLatin1String(codes[command - CMD_LANGUAGE_SYSTEM]);
            if (chosen != settings_.Language()) {
                settings_.SetLanguage(chosen);
                status_->ShowRefusal(QCoreApplication::translate(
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
            input_->SortHand(command == CMD_SORT_MELDS);
            break;
        case CMD_HINT:
            ShowHint();
            break;
        case CMD_FACES_PLAIN:
            SetFaces(QString::fromLatin1(FACES_PLAIN));
            break;
        default:
            if (RunGraceCommand(command)) break;
            if (command >= CMD_FACES_FIRST && command < CMD_FACES_FIRST + faceDecks_.size())
                SetFaces(faceDecks_[command - CMD_FACES_FIRST]);
            break;
    }
    UpdateCommandStates();
}

// Off unless asked for (QT_LOGGING_RULES="gin.attention.debug=true"): a
// line on standard error each time the window asks for attention, which
// tests of the real program wait for.
Q_LOGGING_CATEGORY(lcAttention, "gin.attention", QtWarningMsg)

void TableWindow::DrawAttention() {
    ++attentionRequests_;
    QApplication::alert(this);
    if (isVisible() && !isMinimized()) {
        raise();
        activateWindow();
    }
    qCDebug(lcAttention, "attention requested");
}

void TableWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // Laid out at the table's size; from now on the player may make it smaller.
    view_->setMinimumSize(static_cast<int>(kTableWidth * kMinTableScale),
                          static_cast<int>(kTableHeight * kMinTableScale));
    setMinimumSize(QSize(static_cast<int>(kTableWidth * kMinTableScale), 0).expandedTo(minimumSizeHint()));
}

void TableWindow::QuitRequested() {
    quitRequested_ = true;
    RunCommand(CMD_EXIT);
    if (isVisible()) {
        // Refused while a movement is shown: again when it may be over.
        QPointer<TableWindow> self(this);
        QTimer::singleShot(100, this, [self] {
            if (self) self->QuitRequested();
        });
        return;
    }
    // The session is left. A dialog or message box still open holds the
    // flow in a loop of its own; the program ends all the same, so that
    // nothing waits for an answer nobody will give.
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------
// The table view

TableView::TableView(TableWindow* window) : QWidget(window), window_(window) {
    setMinimumSize(kTableWidth, kTableHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The table takes the keyboard for play (TableInput.cpp).
    setFocusPolicy(Qt::StrongFocus);
}

}  // namespace gin
