// TableWindow as the presenter of the match flow (match/MatchFlow.h): the
// status texts, the steps of the movements, the sounds and dialogs the flow
// asks for; the link events; the mouse; the start-up sequence.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

#include "client/TableWindow.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "match/MatchFlow.h"
#include "net/GameCodec.h"

namespace gin {

namespace {

constexpr const char* kWaitText = TEXT_WAIT_CONNECTION;
constexpr const char* kWaitTextF2 = TEXT_WAIT_CONNECTION_F2;
// How long a client waits for its server before it gives up (timer 2).
constexpr std::uint32_t kConnectWatchMs = 30000;
constexpr const char* kWaitingForAnswer = QT_TRANSLATE_NOOP("gin", "Waiting for %1's answer...");

QString NameOf(const PlayerRecord& p) {
    return QString::fromStdString(p.name);
}

}  // namespace

// ---------------------------------------------------------------------------
// The presenter of the match flow

class TableWindow::FlowPresenter final : public MatchObserver {
  public:
    explicit FlowPresenter(TableWindow& w) : w_(w) {}

    NetFrame& Outgoing() override { return w_.link_.Outgoing(); }
    void Send() override { w_.link_.SendReliable(w_.OpponentSlot()); }
    void HoldDelivery() override { w_.link_.HoldDelivery(); }
    void AdvanceDelivery() override { w_.link_.AdvanceDelivery(); }
    bool ResumeAgreed() const override { return w_.link_.ResumeAgreed(); }

    bool Presents() const override { return true; }
    void PhaseShown(std::uint8_t phase) override {
        // A hand in play: the match is under way until its end is asked about.
        if (phase >= PhaseOpponent && phase <= PhaseDraw) w_.matchUnderway_ = true;
        w_.ShowPhaseText(phase);
    }
    void Status(MatchStatus status) override {
        switch (status) {
            case MatchStatus::DealOfCards:
                w_.status_->SetPane(0, QCoreApplication::translate("gin", "Deal of cards"));
                break;
            case MatchStatus::HandResults:
                w_.status_->SetPane(0, QCoreApplication::translate("gin", "Results of the hands"));
                break;
            case MatchStatus::Won:
                w_.status_->SetPane(
                    0, QCoreApplication::translate("gin", "Congratulations, you win this game!"));
                break;
            case MatchStatus::Lost:
                w_.status_->SetPane(0, QCoreApplication::translate("gin", "Sorry, you lose this game"));
                break;
            case MatchStatus::Waiting:
                w_.status_->SetPane(0, Tr(kWaitText));
                break;
        }
    }
    void MatchInfo() override { w_.ShowMatchInfo(); }
    void Unmatched(int points) override {
        if (points < 0)
            w_.status_->SetPane(3, QString());
        else
            w_.ShowUnmatched(points);
    }
    void GamesWon() override { w_.ShowGamesWon(); }
    void PassOffered(bool shown) override {
        if (shown)
            w_.passButton_->show();
        else
            w_.passButton_->hide();
    }
    void Redraw() override { w_.Redraw(); }
    void Step(bool withSound) override { w_.Step(withSound); }
    void AnimationPause() override { w_.loop_.PumpWait(static_cast<uint32_t>(w_.options_.animDelay)); }
    void ShowPause(std::uint32_t ms) override { w_.loop_.PumpWait(ms); }
    void Sound(MatchSound sound) override {
        static const char* const files[] = {"score.wav", "win.wav", "lose.wav"};
        w_.PlaySound(files[static_cast<int>(sound)], w_.options_.SoundOn());
    }

    void ChooseVariation(std::uint8_t& maxKnock, std::int32_t& playTo) override {
        if (w_.prompts_.chooseVariation) w_.prompts_.chooseVariation(maxKnock, playTo);
    }
    void ShowScore() override {
        // The hands grouped into their melds while the dialog is open; a card
        // still carried goes back first.
        w_.input_->EndDrag(false);
        w_.renderer_.BeginHandEnd(w_.game_);
        w_.Redraw();
        if (w_.prompts_.showScore) w_.prompts_.showScore();
        if (w_.renderer_.HandEndShown()) {
            w_.renderer_.EndHandEnd();
            w_.Redraw();
        }
    }
    bool AskNewMatch(std::uint8_t winner) override {
        w_.matchUnderway_ = false;
        const QString question =
            winner == 0 ? QCoreApplication::translate(
                              "gin", "Congratulations, you win this game!\n Do you wish to play new game?")
                        : QCoreApplication::translate(
                              "gin", "Sorry, you lose this game.\n Do you wish to play new game?");
        return w_.prompts_.askYesNo ? w_.prompts_.askYesNo(question) : false;
    }
    void Quit() override { w_.close(); }
    void HandScored(bool localKnocked, std::uint8_t result) override {
        w_.recorder_.HandScored(w_.game_, localKnocked, result, w_.link_.GetRole() == ROLE_CLIENT);
        Q_EMIT w_.HandScored();
    }
    void ChatReceived(const std::string& text) override {
        w_.PlaySound("message.wav", w_.options_.messageNotice == 0);
        if (w_.prompts_.appendChat) w_.prompts_.appendChat(QString::fromStdString(text));
        if (w_.prompts_.showIncomingChat)
            w_.prompts_.showIncomingChat(w_.playerName_);
        else if (w_.prompts_.showChat)
            w_.prompts_.showChat(w_.playerName_);
    }

  private:
    TableWindow& w_;
};

// Here, where the presenter's type is complete.
TableWindow::~TableWindow() {
    recorder_.SetStatistics(nullptr);
    Shutdown();
    link_.SetNotify({});
    link_.SetLostLinkHook({});
    link_.SetWaitingHook({});
    link_.SetIdleProbe(0, {});
    link_.SetSuspendHook({});
    link_.SetResumedHook({});
    for (TimerId* t : {&timer1_, &timer2_, &timer3_, &countdownTimer_}) {
        if (*t != kNoTimer) timers_.Kill(*t);
        *t = kNoTimer;
    }
    DestroyFlow();
}

void TableWindow::PresenterDeleter::operator()(FlowPresenter* p) const {
    delete p;
}

void TableWindow::CreateFlow() {
    presenter_.reset(new FlowPresenter(*this));
    flow_ = std::make_unique<MatchFlow>(game_, MatchSide::Client, *presenter_);
}

void TableWindow::DestroyFlow() {
    busyToken_.reset();
    flow_.reset();
    presenter_.reset();
}

// Which end of the link this side is, as NetLink says.
void TableWindow::SyncSide() {
    flow_->SetSide(link_.GetRole() == ROLE_SERVER ? MatchSide::Server : MatchSide::Client);
}

// ---------------------------------------------------------------------------
// Status bar and phases

void TableWindow::ShowPhaseText(std::uint8_t phase) {
    const QString opponent = NameOf(game_.players[1]);
    switch (phase) {
        case PhaseOpponent:
            status_->SetPane(0, QCoreApplication::translate("gin", "%1's play").arg(opponent));
            break;
        case PhaseDiscard:
            status_->SetPane(0, QCoreApplication::translate("gin", "Please knock or discard a card"));
            break;
        case PhaseUpcardFirst:
            status_->SetPane(0, QCoreApplication::translate("gin", "Please take the upcard or pass"));
            break;
        case PhaseUpcardSecond:
            status_->SetPane(
                0, QCoreApplication::translate("gin", "%1 passes: take the upcard or pass").arg(opponent));
            break;
        case PhaseStockOnly:
            status_->SetPane(0, QCoreApplication::translate("gin", "You should take a card from stock"));
            break;
        case PhaseDraw:
            status_->SetPane(0, QCoreApplication::translate("gin", "Please take a new card"));
            break;
        case PhaseMoving:
            status_->SetPane(0, QCoreApplication::translate("gin", "Please wait for card moving"));
            break;
        default:
            break;
    }
}

void TableWindow::SetPhase(std::uint8_t phase) {
    flow_->SetPhase(phase);
}

void TableWindow::ShowMatchInfo() {
    status_->SetPane(1, QCoreApplication::translate("gin", "Play to: %1").arg(game_.playTo));
    status_->SetPane(2, QCoreApplication::translate("gin", "Max. knock score: %1").arg(game_.maxKnock));
}

void TableWindow::ShowUnmatched(int points) {
    status_->SetPane(3, QString::number(points));
}

void TableWindow::ShowGamesWon() {
    status_->SetPane(4,
                     QStringLiteral("%1:%2").arg(game_.players[0].gamesWon).arg(game_.players[1].gamesWon));
}

void TableWindow::PlaySound(const char* file, bool condition) {
    if (condition && prompts_.playSound) prompts_.playSound(QString::fromLatin1(file));
}

// ---------------------------------------------------------------------------
// Busy and the delivery hold. The flow holds its own sequences and releases
// every delivered frame itself; these two bracket a caller's sequence of its
// own, which always holds delivery (a delivered frame is the flow's).

void TableWindow::BeginBusy(bool) {
    if (!busyToken_) busyToken_.emplace(flow_->Hold());
}

void TableWindow::EndBusy() {
    busyToken_.reset();
}

bool TableWindow::Busy() const {
    return flow_->Busy();
}

std::uint8_t TableWindow::OpponentSlot() const {
    return link_.GetRole() == ROLE_SERVER ? 1 : 0;
}

void TableWindow::SendBare(std::uint8_t kind) {
    ComposeBare(link_.Outgoing(), kind);
    link_.SendReliable(OpponentSlot());
}

void TableWindow::Step(bool withSound) {
    Redraw();
    PlaySound("card.wav", withSound && options_.SoundOn());
    loop_.PumpWait(static_cast<uint32_t>(options_.animDelay));
}

// ---------------------------------------------------------------------------
// Hands and matches

void TableWindow::ChooseVariation() {
    SyncSide();
    flow_->ChooseVariation();
}

void TableWindow::StartHandAsServer() {
    SyncSide();
    flow_->StartHandAsServer();
}

void TableWindow::EndMatch(int winner) {
    SyncSide();
    flow_->EndMatch(static_cast<std::uint8_t>(winner));
}

void TableWindow::OnPass() {
    if (WaitingForReturn()) return;
    flow_->Pass();
}

// ---------------------------------------------------------------------------
// Link events and received messages

void TableWindow::OnNetNotify(NotifyCode code) {
    SyncSide();
    const QString caption = playerName_ + " - Crestwell";
    switch (code) {
        case NOTIFY_SERVING:
            cancelButton_->hide();
            setWindowTitle(caption);
            if (computerPending_) LaunchComputerOpponent();
            flow_->ChooseVariation();
            break;
        case NOTIFY_CONNECTED:
            cancelButton_->hide();
            connected_ = FLAG_YES;
            setWindowTitle(caption);
            PlaySound("start.wav", options_.startNotice == 0);
            ComposePlayerName(link_.Outgoing(), playerName_.toStdString());
            link_.SendReliable(OpponentSlot());
            StartTimer3();
            break;
        case NOTIFY_CLOSED:
            opponentLeft_ = 1;
            // A lost link has had its own box (the lost-link hook); this one
            // is for the opponent's quit.
            if (!link_.LinkLost() && prompts_.message)
                prompts_.message(Tr(TEXT_OPPONENT_QUIT), MessageIcon::Error);
            close();
            break;
        case NOTIFY_CLIENT_JOINED:
            connected_ = FLAG_YES;
            inviteLabel_->hide();
            if (options_.startNotice == 0) {
                PlaySound("start.wav", true);
                DrawAttention();
            }
            StartTimer3();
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

// ---------------------------------------------------------------------------
// Timers, start-up and shutdown

void TableWindow::StartTimer3() {
    if (timer3_ != kNoTimer) timers_.Kill(timer3_);
    timer3_ = kNoTimer;
    if (options_.autocheck != 0)
        timer3_ =
            timers_.Start(static_cast<uint32_t>(options_.autocheck), false, [this](TimerId) { OnTimer3(); });
}

void TableWindow::OnTimer1() {
    timer1_ = kNoTimer;
    if (!RunStartup()) close();
}

void TableWindow::OnTimer2() {
    timer2_ = kNoTimer;
    cancelButton_->hide();
    if (link_.GetRole() == ROLE_NONE)
        ReturnToStart(NetworkErrorText(link_, meeting_, kConnectWatchMs / 1000));
}

void TableWindow::ReturnToStart(const QString& errorText) {
    if (timer2_ != kNoTimer) timers_.Kill(timer2_);
    timer2_ = kNoTimer;
    cancelButton_->hide();
    inviteLabel_->hide();
    // The attempt ends before the box, so that no late answer opens a
    // session behind it.
    link_.Close();
    connectStarted_ = FLAG_NO;
    computerPending_ = false;
    status_->SetPane(0, Tr(kWaitText));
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

void TableWindow::OnTimer3() {
    timer3_ = kNoTimer;
    const Role role = link_.GetRole();
    if (connected_ == FLAG_YES && (role == ROLE_SERVER || role == ROLE_CLIENT)) SendBare(FRAME_KEEPALIVE);
    StartTimer3();
}

void TableWindow::OnOpponentSilent(bool waiting) {
    // The countdown of a lost link says more.
    if (WaitingForReturn()) return;
    const std::string& name = game_.players[1].name;
    const QString who =
        name.empty() ? QCoreApplication::translate("gin", "your opponent") : QString::fromStdString(name);
    status_->SetNotice(waiting ? QCoreApplication::translate("gin", kWaitingForAnswer).arg(who) : QString());
}

QString TableWindow::WaitingText() const {
    return ComputerOpponentPath().isEmpty() ? Tr(kWaitText) : Tr(kWaitTextF2);
}

bool TableWindow::RunStartup() {
    LoadSettings();
    LoadCardImages();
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
        if (connected_ != FLAG_YES) status_->SetPane(0, WaitingText());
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
            setWindowTitle(
                QCoreApplication::translate("gin", "%1 - Crestwell - invite code %2").arg(playerName_, code));
            if (connected_ != FLAG_YES) {
                status_->SetPane(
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

bool TableWindow::MatchInProgress() const {
    return matchUnderway_ && connected_ == FLAG_YES && opponentLeft_ == 0 && !left_;
}

void TableWindow::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        event->ignore();
        return;
    }
    if (MatchInProgress()) {
        // The player is asked, No being the default; a request from outside
        // (a quit signal, a log-out) is not.
        if (!quitRequested_ && prompts_.askYesNoDefaultNo &&
            !prompts_.askYesNoDefaultNo(
                QCoreApplication::translate("gin", "The match is not over yet. Leave it?"))) {
            event->ignore();
            return;
        }
        // The opponent may have left while the question was open.
        if (MatchInProgress()) recorder_.MatchAbandoned(game_, link_.GetRole() == ROLE_CLIENT);
    }
    settings_.SetWindow(saveGeometry());
    Shutdown();
    event->accept();
}

// ---------------------------------------------------------------------------
// The computer opponent

QString TableWindow::ComputerOpponentPath() const {
    // Beside this program first (the build tree and an installed tree keep
    // both programs in one folder), then on the PATH.
    const QFileInfo beside(QCoreApplication::applicationDirPath() + "/autoplayer");
    if (beside.isFile() && beside.isExecutable()) return beside.canonicalFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("autoplayer"));
}

void TableWindow::LaunchComputerOpponent() {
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
