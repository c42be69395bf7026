// TableSession: the start-up sequence, the timers, NetLink's notifications,
// the computer opponent's launch and the end of the session.
#include "client/TableSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

#include <optional>

#include "autoplayer/BotLevel.h"
#include "client/MatchRecorder.h"
#include "client/NetworkErrors.h"
#include "client/TableOptions.h"
#include "client/TablePrompts.h"
#include "client/TableRenderer.h"
#include "client/TableStatusBar.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "net/GameCodec.h"

namespace gin {

namespace {

constexpr const char* kWaitText = TEXT_WAIT_CONNECTION;
constexpr const char* kWaitTextF2 = TEXT_WAIT_CONNECTION_F2;
// How long a client waits for its server before it gives up (timer 2).
constexpr std::uint32_t kConnectWatchMs = 30000;
constexpr const char* kWaitingForAnswer = QT_TRANSLATE_NOOP("gin", "Waiting for %1's answer...");

}  // namespace

TableSession::TableSession(const TableServices& services, MatchObserver& observer, TablePrompts& prompts,
                           TableStatusBar& status, const TableOptions& options, MatchRecorder& recorder,
                           QWidget* table, QuickStart quick, Hooks hooks)
    : link_(services.link),
      meeting_(services.meeting),
      game_(services.game),
      timers_(services.timers),
      prompts_(prompts),
      status_(status),
      options_(options),
      recorder_(recorder),
      quick_(std::move(quick)),
      hooks_(std::move(hooks)),
      flow_(std::make_unique<MatchFlow>(game_, MatchSide::Client, observer)) {
    cancelButton_ = NewTableButton(
        QCoreApplication::translate("gin", "Cancel"),
        QCoreApplication::translate("gin", "Stop waiting and go back to the start (Escape)"), table);
    QObject::connect(cancelButton_, &QPushButton::clicked, &receiver_, [this] { ReturnToStart(QString()); });
    // While a game hosted online waits: the invite code, large on the table,
    // selectable so that it can be copied.
    inviteLabel_ = new QLabel(table);
    inviteLabel_->setObjectName(QStringLiteral("invite"));
    inviteLabel_->setAlignment(Qt::AlignCenter);
    inviteLabel_->setWordWrap(true);
    inviteLabel_->setTextFormat(Qt::RichText);
    inviteLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inviteLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    inviteLabel_->hide();

    status_.SetPane(0, QCoreApplication::translate("gin", "Please wait for connection..."));
    link_.SetNotify([this](NotifyCode code) { OnNetNotify(code); });
    // NetLink's own notice when it gives up resending, before NOTIFY_CLOSED.
    link_.SetLostLinkHook([this] {
        if (prompts_.message)
            prompts_.message(QCoreApplication::translate(
                                 "gin", "Connection has lost.\nPlease run new session of the program."),
                             MessageIcon::Error);
    });
    if (meeting_) meeting_->SetFailureHandler([this] { OnMeetingFailed(); });
    link_.SetWaitingHook([this](std::uint8_t, bool waiting) { OnOpponentSilent(waiting); });
    // Waiting for the opponent's move with nothing heard from it for a
    // minute, a keep-alive asks whether it is still there, whatever the
    // online autocheck: a vanished opponent is then found by the attempts.
    link_.SetIdleProbe(kSilenceProbeMs, [this] { return flow_ && flow_->OpponentToMove(); });
    timer1_ = timers_.Start(100, false, [this](TimerId) { OnTimer1(); });
}

TableSession::~TableSession() {
    Shutdown();
    link_.SetNotify({});
    link_.SetLostLinkHook({});
    link_.SetWaitingHook({});
    link_.SetIdleProbe(0, {});
    for (TimerId* t : {&timer1_, &timer2_, &timer3_}) KillTimer(*t);
    flow_.reset();
}

void TableSession::KillTimer(TimerId& timer) {
    if (timer != kNoTimer) timers_.Kill(timer);
    timer = kNoTimer;
}

// ---------------------------------------------------------------------------
// Start-up

void TableSession::OnTimer1() {
    timer1_ = kNoTimer;
    if (!RunStartup() && hooks_.close) hooks_.close();
}

bool TableSession::RunStartup() {
    if (hooks_.loadSettings) hooks_.loadSettings(quick_.level);
    // The quick-start options answer the dialogs' questions in advance; a
    // dialog whose every question they answer is not shown.
    StartPrefill given;
    if (!quick_.name.isEmpty()) given.name = quick_.name;
    if (quick_.computer)
        given.mode = MODE_SERVE;
    else if (quick_.mode >= 0)
        given.mode = quick_.mode;
    if (!quick_.address.isEmpty()) given.address = quick_.address;
    if (!quick_.invite.isEmpty()) given.invite = quick_.invite;
    ++startsAsked_;
    std::optional<StartChoice> asked = prompts_.startDialogs ? prompts_.startDialogs(given) : std::nullopt;
    if (!asked) return false;
    const StartChoice choice = *asked;

    game_.players[0].name = choice.name.toStdString();
    playerName_ = choice.name;

    if (choice.mode == MODE_SERVE) {
        computerPending_ = quick_.computer;
        if (!link_.Connect(1, std::string(), CONNECT_SERVE, kGameType)) {
            ReturnToStart(NetworkErrorText(link_, meeting_));
            return true;
        }
        if (connected_ != FLAG_YES) status_.SetPane(0, WaitingText());
        if (computerPending_) LaunchComputerOpponent();
    } else if (choice.mode == MODE_JOIN || choice.mode == MODE_LOOKUP) {
        if (meeting_) meeting_->SetInvite({});
        if (!link_.Connect(1, choice.address.toStdString(),
                           choice.mode == MODE_JOIN ? CONNECT_JOIN : CONNECT_LOOKUP, kGameType)) {
            ReturnToStart(NetworkErrorText(link_, meeting_));
            return true;
        }
        timer2_ = timers_.Start(kConnectWatchMs, false, [this](TimerId) { OnTimer2(); });
        connectStarted_ = FLAG_YES;
        cancelButton_->show();
    } else if (choice.mode == MODE_HOST || choice.mode == MODE_INVITE) {
        // Through the lobby's HTTP address, with a code: a lobby given as a
        // bare host (and port) is asked over http.
        std::string lobby = choice.address.trimmed().toStdString();
        if (lobby.substr(0, lobby.find('/')) != "http:") lobby = "http://" + lobby;
        if (meeting_) meeting_->SetInvite(choice.mode == MODE_HOST ? "new" : choice.invite.toStdString());
        if (!meeting_ || !link_.Connect(1, lobby, CONNECT_LOOKUP, kGameType)) {
            ReturnToStart(NetworkErrorText(link_, meeting_));
            return true;
        }
        if (choice.mode == MODE_HOST) {
            const QString code = QString::fromStdString(meeting_->InviteCode());
            if (hooks_.title)
                hooks_.title(QCoreApplication::translate("gin", "%1 - Crestwell - invite code %2")
                                 .arg(playerName_, code));
            if (connected_ != FLAG_YES) {
                status_.SetPane(
                    0, QCoreApplication::translate("gin", "Your invite code: %1 - give it to your friend")
                           .arg(code));
                inviteLabel_->setText(
                    QCoreApplication::translate(
                        "gin",
                        "Your invite code<br><span style=\"font-size: xx-large; font-weight: bold\">%1"
                        "</span><br><br>Give it to your friend: they choose &quot;Join a friend's "
                        "game&quot; and type it.")
                        .arg(code.toHtmlEscaped()));
                inviteLabel_->show();
            }
        } else {
            timer2_ = timers_.Start(kConnectWatchMs, false, [this](TimerId) { OnTimer2(); });
            cancelButton_->show();
        }
        connectStarted_ = FLAG_YES;
    }
    return true;
}

void TableSession::OnTimer2() {
    timer2_ = kNoTimer;
    cancelButton_->hide();
    if (link_.GetRole() == ROLE_NONE)
        ReturnToStart(NetworkErrorText(link_, meeting_, kConnectWatchMs / 1000));
}

void TableSession::ReturnToStart(const QString& errorText) {
    KillTimer(timer2_);
    cancelButton_->hide();
    inviteLabel_->hide();
    // The attempt ends before the box, so that no late answer opens a
    // session behind it.
    link_.Close();
    connectStarted_ = FLAG_NO;
    computerPending_ = false;
    status_.SetPane(0, Tr(kWaitText));
    if (!errorText.isEmpty() && prompts_.message) prompts_.message(errorText, MessageIcon::Error);
    // The dialogs stored what was used as if it had been entered, and show
    // it again; the command line's answers no longer skip them.
    quick_.name.clear();
    quick_.mode = -1;
    quick_.address.clear();
    quick_.invite.clear();
    quick_.computer = false;
    if (timer1_ == kNoTimer) timer1_ = timers_.Start(0, false, [this](TimerId) { OnTimer1(); });
}

void TableSession::OnMeetingFailed() {
    // Only while this side still waits for its opponent.
    if (connected_ == FLAG_YES || left_) return;
    ReturnToStart(NetworkErrorText(link_, meeting_));
}

QString TableSession::WaitingText() const {
    return ComputerOpponentPath().isEmpty() ? Tr(kWaitText) : Tr(kWaitTextF2);
}

// ---------------------------------------------------------------------------
// The link

std::uint8_t TableSession::OpponentSlot() const {
    return link_.GetRole() == ROLE_SERVER ? 1 : 0;
}

void TableSession::Send() {
    link_.SendReliable(OpponentSlot());
}

void TableSession::SendBare(std::uint8_t kind) {
    ComposeBare(link_.Outgoing(), kind);
    Send();
}

void TableSession::SyncSide() {
    flow_->SetSide(link_.GetRole() == ROLE_SERVER ? MatchSide::Server : MatchSide::Client);
}

void TableSession::OnNetNotify(NotifyCode code) {
    SyncSide();
    const QString caption = playerName_ + " - Crestwell";
    switch (code) {
        case NOTIFY_SERVING:
            cancelButton_->hide();
            if (hooks_.title) hooks_.title(caption);
            if (computerPending_) LaunchComputerOpponent();
            flow_->ChooseVariation();
            break;
        case NOTIFY_CONNECTED:
            cancelButton_->hide();
            connected_ = FLAG_YES;
            if (hooks_.title) hooks_.title(caption);
            prompts_.PlaySound("start.wav", options_.startNotice == 0);
            ComposePlayerName(link_.Outgoing(), playerName_.toStdString());
            Send();
            StartAutocheck();
            break;
        case NOTIFY_CLOSED:
            opponentLeft_ = 1;
            // A lost link has had its own box (the lost-link hook); this one
            // is for the opponent's quit.
            if (!link_.LinkLost() && prompts_.message)
                prompts_.message(Tr(TEXT_OPPONENT_QUIT), MessageIcon::Error);
            if (hooks_.close) hooks_.close();
            break;
        case NOTIFY_CLIENT_JOINED:
            connected_ = FLAG_YES;
            inviteLabel_->hide();
            if (options_.startNotice == 0) {
                prompts_.PlaySound("start.wav");
                if (hooks_.attention) hooks_.attention();
            }
            StartAutocheck();
            break;
        case NOTIFY_FRAME: {
            // A copy: the flow's waits may let the next frame into the
            // incoming buffer once this one is released.
            const NetFrame frame = link_.Incoming();
            flow_->Receive(frame);
            break;
        }
    }
}

void TableSession::OnOpponentSilent(bool waiting) {
    // The countdown of a lost link says more.
    if (link_.Suspended()) return;
    const std::string& name = game_.players[1].name;
    const QString who =
        name.empty() ? QCoreApplication::translate("gin", "your opponent") : QString::fromStdString(name);
    status_.SetNotice(waiting ? QCoreApplication::translate("gin", kWaitingForAnswer).arg(who) : QString());
}

void TableSession::StartAutocheck() {
    KillTimer(timer3_);
    if (options_.autocheck != 0)
        timer3_ =
            timers_.Start(static_cast<uint32_t>(options_.autocheck), false, [this](TimerId) { OnTimer3(); });
}

void TableSession::OnTimer3() {
    timer3_ = kNoTimer;
    const Role role = link_.GetRole();
    if (connected_ == FLAG_YES && (role == ROLE_SERVER || role == ROLE_CLIENT)) SendBare(FRAME_KEEPALIVE);
    StartAutocheck();
}

void TableSession::Shutdown() {
    if (left_) return;
    left_ = true;
    const Role role = link_.GetRole();
    if ((role == ROLE_SERVER || role == ROLE_CLIENT) && opponentLeft_ == 0) link_.Leave();
}

bool TableSession::ConfirmLeave(bool ask) {
    if (!MatchInProgress()) return true;
    if (ask && prompts_.askYesNoDefaultNo &&
        !prompts_.askYesNoDefaultNo(
            QCoreApplication::translate("gin", "The match is not over yet. Leave it?")))
        return false;
    // The opponent may have left while the question was open.
    if (MatchInProgress()) recorder_.MatchAbandoned(game_, link_.GetRole() == ROLE_CLIENT);
    return true;
}

bool TableSession::MatchInProgress() const {
    return matchUnderway_ && connected_ == FLAG_YES && opponentLeft_ == 0 && !left_;
}

// ---------------------------------------------------------------------------
// The computer opponent

QString TableSession::ComputerOpponentPath() {
    // Beside this program first (the build tree and an installed tree keep
    // both programs in one folder), then on the PATH.
    const QFileInfo beside(QCoreApplication::applicationDirPath() + "/autoplayer");
    if (beside.isFile() && beside.isExecutable()) return beside.canonicalFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("autoplayer"));
}

bool TableSession::ComputerMayStart() const {
    return connectStarted_ != FLAG_YES && connected_ != FLAG_YES && !ComputerOpponentPath().isEmpty();
}

void TableSession::LaunchComputerOpponent() {
    computerPending_ = false;
    connectStarted_ = FLAG_YES;
    const QString program = ComputerOpponentPath();
    if (program.isEmpty()) return;
    recorder_.ComputerStarted(options_.level);
    // The name of this computer that the opponent can connect to.
    QString host = QHostInfo::localHostName();
    if (host.isEmpty() || QHostInfo::fromName(host).addresses().isEmpty()) host = QStringLiteral("localhost");
    // The level goes as a fourth part, and only when it is not the standard
    // one: the standard line is the one every computer opponent understands.
    QString line = "/" + host + "/GameServer";
    if (options_.level == LEVEL_EXPERT)
        line += QStringLiteral("/") + QLatin1String(BotLevelName(BotLevel::Expert));
    if (prompts_.startProgram) prompts_.startProgram(program, {line});
}

}  // namespace gin
