// TableWindow: construction, the off-screen table, the status bar and the
// wiring of the menus (client/TableMenus.cpp). The presenter of the match flow and the movements are
// in TableFlow.cpp, the session in TableSession.cpp.
#include "client/TableWindow.h"

#include "client/CardImages.h"
#include "client/TableAccessible.h"
#include "client/TableRenderer.h"

#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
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

// The Cancel button of the wait for a server, in table units.
constexpr Rect kCancelRect{470, 281, 540, 301};
// The invite code of a game hosted online, in the middle of the empty table.
constexpr Rect kInviteRect{100, 120, 500, 250};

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

    passButton_ = NewTableButton(QCoreApplication::translate("gin", "Pass"),
                                 QCoreApplication::translate("gin", "Refuse the upcard offered (P)"), view_);
    connect(passButton_, &QPushButton::clicked, this, [this] { RunCommand(CMD_PASS); });
    status_ = std::make_unique<TableStatusBar>(*this, timers_);
    column->addWidget(status_->Bar());
    CreateSession(services, std::move(quick));
    CreateInput();
    CreateMenus();
    TableHint::Hooks hintHooks;
    hintHooks.busy = [this] { return session_->Flow().Busy(); };
    hintHooks.allowed = [this](const Move& move) {
        return session_->Flow().Check(move) == LocalRefusal::None;
    };
    hintHooks.update = [this] { view_->update(); };
    hintHooks.passButton = [this] { return passButton_->isVisible() ? passButton_->geometry() : QRect(); };
    hint_ = std::make_unique<TableHint>(game_, renderer_, recorder_, *status_, services.background,
                                        std::move(hintHooks));

    // The pictures come from the prompts, filled in after the window is built.
    renderer_.SetPictureSource(&prompts_.cardPicture);
    TableZoom::Hooks zoomHooks;
    zoomHooks.redraw = [this] { Redraw(); };
    zoom_ = std::make_unique<TableZoom>(*this, *view_, *status_, settings_, renderer_, std::move(zoomHooks));
    zoom_->Pin(passButton_, kPassButtonRect, 12, "Pass");
    // Cancel, while a client waits for its server, stands where Pass would.
    zoom_->Pin(session_->CancelButton(), kCancelRect, 12, "Cancel");
    zoom_->Pin(session_->InviteLabel(), kInviteRect, 15);

    // The window opens with the table at least at its own size; the chosen
    // table size makes it larger, and the player may resize it freely, once
    // shown down to three quarters of the table (showEvent).
    zoom_->LayoutChrome();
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
    TableReturnWait::Hooks waitHooks;
    // A card being carried goes back: nothing is played now.
    waitHooks.began = [this] { input_->EndDrag(true); };
    // The authority's copy may have put the table right meanwhile.
    waitHooks.ended = [this] {
        if (session_->Connected()) Redraw();
    };
    returnWait_ = std::make_unique<TableReturnWait>(link_, timers_, services.clock, game_, *status_, *view_,
                                                    std::move(waitHooks));
    zoom_->Pin(returnWait_->GiveUpButton(), TableReturnWait::kGiveUpRect, 12);
    // Back as the client: the server's copy of the match is asked for and
    // checked against this one (and taken where they differ).
    link_.SetResumedHook([this] {
        if (link_.GetRole() == ROLE_CLIENT) session_->Flow().RequestResumeState();
    });
}

void TableWindow::CreateInput() {
    TableInput::Hooks hooks;
    hooks.redraw = [this] { Redraw(); };
    hooks.update = [this] { view_->update(); };
    hooks.refusal = [this](const QString& text) { status_->ShowRefusal(text); };
    hooks.cardSound = [this] { prompts_.PlaySound("card.wav", options_.SoundOn()); };
    hooks.cursor = [this](bool down) {
        view_->setCursor(
            down ? ScaledCursor(prompts_.downCursor ? prompts_.downCursor() : QCursor(Qt::UpArrowCursor),
                                zoom_->Scale())
                 : QCursor(Qt::ArrowCursor));
    };
    hooks.beforeMove = [this] { session_->SyncSide(); };
    hooks.pass = [this] {
        if (PassVisible()) RunCommand(CMD_PASS);
    };
    hooks.cancelWait = [this] {
        // The Cancel of a client's wait, or Stop waiting for a lost
        // opponent; neither takes the keyboard focus.
        for (QPushButton* b : {session_->CancelButton(), returnWait_->GiveUpButton()}) {
            if (!b || b->isHidden()) continue;
            b->click();
            return true;
        }
        return false;
    };
    // Nothing is played while a lost opponent is waited for.
    hooks.paused = [this] { return returnWait_->Waiting(); };
    hooks.sortAllowed = [this] { return !renderer_.HandEndShown(); };
    hooks.animDelay = [this] { return options_.animDelay; };
    input_ = std::make_unique<TableInput>(game_, session_->Flow(), timers_, std::move(hooks));
}

void TableWindow::CreateMenus() {
    TableMenus::Hooks hooks;
    hooks.pass = [this] { OnPass(); };
    hooks.computerAllowed = [this] { return session_->ComputerMayStart(); };
    hooks.launchComputer = [this] { session_->LaunchComputerOpponent(); };
    hooks.autocheckChanged = [this] { session_->StartAutocheck(); };
    hooks.zoom = [this](int percent) { zoom_->ApplyZoom(percent); };
    hooks.zoomPercent = [this] { return static_cast<int>(std::lround(zoom_->Scale() * 100)); };
    hooks.hint = [this] { hint_->Show(); };
    hooks.sort = [this](bool byMelds) { input_->SortHand(byMelds); };
    hooks.redraw = [this] { Redraw(); };
    hooks.backChanged = [this] {
        if (session_->Connected()) Redraw();
    };
    hooks.playerName = [this] { return session_->PlayerName(); };
    menus_ = std::make_unique<TableMenus>(
        *this, TableMenus::Parts{prompts_, options_, settings_, link_, *status_, renderer_, recorder_},
        std::move(hooks));
}

bool TableWindow::PassVisible() const {
    // isHidden() reports the button's own state. isVisible() would also be false while the window
    // itself is not shown, as when a match runs without a display.
    return !passButton_->isHidden();
}

// ---------------------------------------------------------------------------
// Card pictures and drawing

void TableWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ScreenChangeInternal && zoom_) zoom_->SetScreenRatio(devicePixelRatioF());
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
    renderer_.SetBack(settings_.Rub());
    options_.ChooseFaceDeck(prompts_.setFaceDeck);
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
    // The view cannot be made smaller than the table at scale 1, which matches the lower limit in
    // StepScale.
    setMinimumSize(kTableWidth, kTableHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Promises Qt that paintEvent covers every pixel, so no background is erased first. That holds
    // because the table image and the margin around it fill the whole view; a gap between them
    // would show stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, and the pointer could not
    // change as it passes over the cards.
    setMouseTracking(true);
    // The table takes the keyboard for play (TableInput.cpp).
    setFocusPolicy(Qt::StrongFocus);
}

}  // namespace gin
