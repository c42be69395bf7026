// TableWindow: the match flow (link events, received game messages, hands
// and matches), the card movements, the mouse and the start-up sequence.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QPushButton>
#include <QStandardPaths>

#include "client/TableWindow.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "net/GameCodec.h"

namespace gin {

namespace {

constexpr const char* kWaitText = TEXT_WAIT_CONNECTION;
constexpr const char* kWaitTextF2 = TEXT_WAIT_CONNECTION_F2;

QString NameOf(const PlayerRecord& p) {
    return QString::fromStdString(p.name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Status bar and phases

void TableWindow::SetPhase(std::uint8_t phase) {
    const QString opponent = NameOf(game_.players[1]);
    switch (phase) {
        case PhaseOpponent:
            SetPane(0, opponent + "'s play");
            break;
        case PhaseDiscard:
            SetPane(0, "Please knock or discard a card");
            break;
        case PhaseUpcardFirst:
            SetPane(0, "Please take the upcard or pass");
            break;
        case PhaseUpcardSecond:
            SetPane(0, opponent + " passes: take the upcard or pass");
            break;
        case PhaseStockOnly:
            SetPane(0, "You should take a card from stock");
            break;
        case PhaseDraw:
            SetPane(0, "Please take a new card");
            break;
        case PhaseMoving:
            SetPane(0, "Please wait for card moving");
            break;
        default:
            break;
    }
    game_.SetTurnPhase(phase);
}

void TableWindow::ShowMatchInfo() {
    SetPane(1, QStringLiteral("Play to: %1").arg(game_.playTo));
    SetPane(2, QStringLiteral("Max. knock score: %1").arg(game_.maxKnock));
}

void TableWindow::ShowUnmatched(int points) {
    SetPane(3, QString::number(points));
}

void TableWindow::ShowGamesWon() {
    SetPane(4, QStringLiteral("%1:%2").arg(game_.players[0].gamesWon).arg(game_.players[1].gamesWon));
}

void TableWindow::PlaySound(const char* file, bool condition) {
    if (condition && prompts_.playSound) prompts_.playSound(QString::fromLatin1(file));
}

// ---------------------------------------------------------------------------
// Busy and the delivery hold

void TableWindow::BeginBusy(bool hold) {
    busy_ = FLAG_NO;
    if (hold) link_.HoldDelivery();
}

void TableWindow::EndBusy() {
    busy_ = FLAG_YES;
    link_.AdvanceDelivery();
}

std::uint8_t TableWindow::OpponentSlot() const {
    return link_.GetRole() == ROLE_SERVER ? 1 : 0;
}

void TableWindow::SendBare(std::uint8_t kind) {
    ComposeBare(link_.Outgoing().Raw(), kind);
    link_.SendReliable(OpponentSlot());
}

void TableWindow::SendHandMove(std::uint8_t kind, std::uint8_t slot) {
    ComposeHandMove(link_.Outgoing().Raw(), kind, slot, game_);
    link_.SendReliable(OpponentSlot());
}

// ---------------------------------------------------------------------------
// Movements

void TableWindow::Step(bool withSound) {
    Redraw();
    PlaySound("card.wav", withSound && sound_ == FLAG_YES);
    loop_.PumpWait(static_cast<uint32_t>(animDelay_));
}

void TableWindow::AnimateTake(int pile, int player) {
    game_.TogglePileMark(pile);
    Step(false);
    if (pile == PILE_STOCK)
        game_.TakeFromStock(player);
    else
        game_.TakeUpcard(player);
    Step(true);
    game_.ToggleRaised(player, 10);
    Step(false);
}

void TableWindow::AnimateLayDown(int player, int slot, bool knock) {
    if (player == 1) {
        game_.ToggleRaised(1, slot);
        Step(false);
    }
    if (knock)
        game_.LayKnockCard(player, slot);
    else
        game_.Discard(player, slot);
    Step(true);
    game_.CompactHand(player);
    game_.TogglePileMark(knock ? PILE_KNOCK : PILE_UPCARD);
    Step(false);
}

void TableWindow::AnimateDiscard(int player, int slot) {
    AnimateLayDown(player, slot, false);
}
void TableWindow::AnimateKnock(int player, int slot) {
    AnimateLayDown(player, slot, true);
}

void TableWindow::DealAnimated() {
    for (int k = 0; k < 2 * kHandCards; ++k) {
        game_.DealNextCard();
        Step(true);
    }
    game_.DealUpcard();
    Step(true);
    game_.DealStock();
    Step(true);
}

// ---------------------------------------------------------------------------
// Hands and matches

void TableWindow::ChooseVariation() {
    if (prompts_.chooseVariation) prompts_.chooseVariation(game_.maxKnock, game_.playTo);
    game_.nextHandFirst = game_.nextMatchFirst;
    game_.nextMatchFirst = game_.nextMatchFirst == 0 ? 1 : 0;
    StartLatchStep();
}

void TableWindow::StartLatchStep() {
    if (startLatch_ == FLAG_YES) {
        startLatch_ = FLAG_NO;
        StartHandAsServer();
    } else {
        startLatch_ = FLAG_YES;
    }
}

void TableWindow::StepsAfterDeal() {
    if (game_.nextHandFirst == 0) {
        SetPhase(PhaseUpcardFirst);
        Redraw();
        loop_.PumpWait(static_cast<uint32_t>(animDelay_));
        ShowPassIfOffered();
    } else {
        SetPhase(PhaseOpponent);
        Redraw();
    }
}

// A new hand starts with nothing selected: a card the player had raised when
// the last hand ended would otherwise come back selected in its slot.
void TableWindow::ResetHandState() {
    game_.ResetHand();
    for (PlayerRecord& player : game_.players)
        for (HandSlot& slot : player.slots) slot.raised = FLAG_NO;
    for (HandSlot& pile : game_.piles) pile.raised = FLAG_NO;
}

void TableWindow::StartHandAsServer() {
    BeginBusy(true);
    ResetHandState();
    Redraw();
    SetPane(0, "Deal of cards");
    game_.Shuffle();
    ComposeDeal(link_.Outgoing().Raw(), game_);
    link_.SendReliable(OpponentSlot());
    ShowMatchInfo();
    loop_.PumpWait(100);
    DealAnimated();
    StepsAfterDeal();
    EndBusy();
}

void TableWindow::StartHandAsClient(const DealMessage& deal) {
    ResetHandState();
    Redraw();
    SetPane(0, "Deal of cards");
    ApplyDeal(game_, deal);
    ShowMatchInfo();
    loop_.PumpWait(100);
    DealAnimated();
    StepsAfterDeal();
}

void TableWindow::EndOfHand(bool localKnocked) {
    game_.players[1].faceUp = FLAG_YES;
    Redraw();
    const std::uint8_t result =
        game_.ScoreHand(localKnocked ? FLAG_YES : FLAG_NO, link_.GetRole() == ROLE_SERVER);
    NoteHandScored(localKnocked, result);
    Q_EMIT HandScored();
    SetPane(0, "Results of the hands");
    PlaySound("score.wav", sound_ == FLAG_YES);
    if (prompts_.showScore) prompts_.showScore();
    SetPane(3, QString());
    if (result == kMatchGoesOn) {
        if (link_.GetRole() == ROLE_SERVER) {
            StartHandAsServer();
        } else {
            game_.ResetHand();
            SetPhase(PhaseIdle);
            Redraw();
        }
        EndBusy();
    } else {
        EndBusy();
        EndMatch(result);
    }
}

void TableWindow::EndMatch(int winner) {
    game_.ClearMatchScores();
    QString question;
    if (winner == 0) {
        ++game_.players[0].gamesWon;
        SetPane(0, "Congratulations, you win this game!");
        PlaySound("win.wav", sound_ == FLAG_YES);
        question = "Congratulations, you win this game!\n Do you wish to play new game?";
    } else {
        ++game_.players[1].gamesWon;
        SetPane(0, "Sorry, you lose this game");
        PlaySound("lose.wav", sound_ == FLAG_YES);
        question = "Sorry, you lose this game.\n Do you wish to play new game?";
    }
    const bool again = prompts_.askYesNo ? prompts_.askYesNo(question) : false;
    if (again) {
        ShowGamesWon();
        if (link_.GetRole() == ROLE_SERVER) {
            SetPane(0, kWaitText);
            ChooseVariation();
        } else {
            SendBare(MSG_NEW_MATCH);
            SetPane(0, kWaitText);
        }
    } else {
        close();
    }
}

// The player may already have taken the upcard during the pause before the
// button appears; it is then no longer offered.
void TableWindow::ShowPassIfOffered() {
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseUpcardFirst || phase == PhaseUpcardSecond) passButton_->show();
}

void TableWindow::OnPass() {
    const std::uint8_t phase = game_.GetPhase();
    passButton_->hide();
    if (phase == PhaseUpcardFirst)
        SendBare(MSG_PASS);
    else if (phase == PhaseUpcardSecond)
        SendBare(MSG_PASS_AGAIN);
    else
        return;  // the button is only offered in the two upcard phases
    SetPhase(PhaseOpponent);
    Redraw();
}

// ---------------------------------------------------------------------------
// Link events and received messages

void TableWindow::OnNetNotify(NotifyCode code) {
    const QString caption = playerName_ + " - Crestwell";
    switch (code) {
        case NOTIFY_SERVING:
            setWindowTitle(caption);
            if (computerPending_) LaunchComputerOpponent();
            ChooseVariation();
            break;
        case NOTIFY_CONNECTED:
            connected_ = FLAG_YES;
            setWindowTitle(caption);
            PlaySound("start.wav", startNotice_ == 0);
            ComposePlayerName(link_.Outgoing().Raw(), playerName_.toStdString());
            link_.SendReliable(OpponentSlot());
            StartTimer3();
            break;
        case NOTIFY_CLOSED:
            opponentLeft_ = 1;
            if (prompts_.message) prompts_.message(TEXT_OPPONENT_QUIT, MessageIcon::Error);
            close();
            break;
        case NOTIFY_CLIENT_JOINED:
            connected_ = FLAG_YES;
            if (startNotice_ == 0) {
                PlaySound("start.wav", true);
                // Minimizing and restoring brings the window to the player's attention.
                if (isVisible()) {
                    showMinimized();
                    showNormal();
                    activateWindow();
                }
            }
            StartTimer3();
            break;
        case NOTIFY_FRAME:
            if (!HandleFrame()) EndBusy();
            break;
    }
}

bool TableWindow::HandleFrame() {
    const FrameBuffer& frame = link_.Incoming().Raw();
    switch (frame[0]) {
        case MSG_PLAYER_NAME:
            game_.players[1].name = ReadPlayerName(frame);
            StartLatchStep();
            break;
        case MSG_DEAL: {
            DealMessage deal;
            if (!ReadDeal(frame, deal)) break;
            BeginBusy(false);
            StartHandAsClient(deal);
            break;
        }
        case MSG_NEW_MATCH:
            StartLatchStep();
            break;
        case MSG_TOOK_STOCK:
        case MSG_TOOK_UPCARD:
            BeginBusy(false);
            SetPhase(PhaseMoving);
            AnimateTake(frame[0] == MSG_TOOK_STOCK ? PILE_STOCK : PILE_UPCARD, 1);
            SetPhase(PhaseOpponent);
            Redraw();
            break;
        case MSG_DISCARD:
        case MSG_KNOCK: {
            HandMoveMessage move;
            if (!ReadHandMove(frame, move)) break;
            const bool knock = frame[0] == MSG_KNOCK;
            BeginBusy(false);
            SetPhase(PhaseMoving);
            ApplySnapshot(game_, move.snapshot);
            // The slot must hold a card of the opponent's hand; a message that
            // names an empty slot cannot come from a sound peer and is dropped.
            if (game_.players[1].slots[move.slot].present != FLAG_YES) {
                SetPhase(PhaseOpponent);
                Redraw();
                break;
            }
            AnimateLayDown(1, move.slot, knock);
            if (knock) {
                EndOfHand(false);
                return true;
            }
            SetPhase(PhaseDraw);
            Redraw();
            break;
        }
        case MSG_PASS:
            SetPhase(PhaseUpcardSecond);
            Redraw();
            loop_.PumpWait(static_cast<uint32_t>(animDelay_));
            ShowPassIfOffered();
            break;
        case MSG_PASS_AGAIN:
            SetPhase(PhaseStockOnly);
            Redraw();
            break;
        case kKindChat:
            PlaySound("message.wav", messageNotice_ == 0);
            if (prompts_.appendChat) prompts_.appendChat(QString::fromStdString(ReadChat(frame)));
            if (prompts_.showChat) prompts_.showChat(playerName_);
            break;
        default:
            break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Mouse

void TableWindow::SetArrowCursor() {
    view_->setCursor(Qt::ArrowCursor);
    downArrow_ = false;
}

void TableWindow::SetDownCursor() {
    view_->setCursor(ScaledCursor(prompts_.downCursor ? prompts_.downCursor() : QCursor(Qt::UpArrowCursor)));
    downArrow_ = true;
}

void TableWindow::OnLeftButtonDown(int x, int y) {
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseIdle || phase == PhaseMoving) return;
    game_.HitTest(Point{x, y});
    if (game_.hitFound != FLAG_YES) return;
    const bool selected = game_.selectionFound == FLAG_YES;
    const int s = selected ? game_.selectedSlot : -1;
    const int h = game_.hitIndex;

    if (game_.hitArea == kHitHand) {
        if (!selected || h == s) {
            game_.ToggleRaised(0, h);
            Redraw();
        } else if (h != s - 1) {
            SetArrowCursor();
            game_.MoveCardInHand(s, h);
            Redraw();
            PlaySound("card.wav", sound_ == FLAG_YES);
        }
        return;
    }
    // A pile.
    if (h == PILE_STOCK && (phase == PhaseStockOnly || phase == PhaseDraw)) {
        TakeFromStockLocal();
        return;
    }
    if (h == PILE_UPCARD && (phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw)) {
        // Nothing to take from an empty discard pile.
        if (game_.piles[PILE_UPCARD].present == FLAG_YES && !game_.discardPile.empty()) TakeUpcardLocal();
        return;
    }
    if (phase != PhaseDiscard || !selected) return;
    const CardCode card = game_.players[0].slots[s].card;
    if (card == game_.upcardTaken) return;
    if (h == PILE_KNOCK) {
        const std::uint8_t points = game_.EvaluateHand(0, static_cast<std::uint8_t>(s));
        if (points <= game_.maxKnock) KnockLocal(static_cast<std::uint8_t>(s), points);
        return;
    }
    if (h == PILE_UPCARD) DiscardLocal(static_cast<std::uint8_t>(s));
}

void TableWindow::OnMouseMove(int x, int y) {
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseIdle || phase == PhaseMoving) return;
    if (game_.FirstRaisedSlot() == kNoSlot) return;
    game_.HitTest(Point{x, y});
    const int s = game_.selectedSlot;
    bool down = false;
    if (game_.hitFound == FLAG_YES) {
        const int h = game_.hitIndex;
        const CardCode card = game_.players[0].slots[s].card;
        if (game_.hitArea == kHitHand) {
            down = h != s && h != s - 1;
        } else if (phase == PhaseDiscard && card != game_.upcardTaken) {
            if (h == PILE_UPCARD) down = true;
            if (h == PILE_KNOCK) down = game_.EvaluateHand(0, static_cast<std::uint8_t>(s)) <= game_.maxKnock;
        }
    }
    if (down)
        SetDownCursor();
    else
        SetArrowCursor();
}

void TableWindow::TakeFromStockLocal() {
    SetPhase(PhaseMoving);
    SetArrowCursor();
    SendBare(MSG_TOOK_STOCK);
    BeginBusy(true);
    AnimateTake(PILE_STOCK, 0);
    EndBusy();
    SetPhase(PhaseDiscard);
    Redraw();
}

void TableWindow::TakeUpcardLocal() {
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseUpcardFirst || phase == PhaseUpcardSecond) passButton_->hide();
    SetPhase(PhaseMoving);
    game_.upcardTaken = game_.piles[PILE_UPCARD].card;
    SendBare(MSG_TOOK_UPCARD);
    BeginBusy(true);
    AnimateTake(PILE_UPCARD, 0);
    EndBusy();
    SetPhase(PhaseDiscard);
    Redraw();
}

void TableWindow::DiscardLocal(std::uint8_t slot) {
    SetPhase(PhaseMoving);
    SetArrowCursor();
    game_.upcardTaken = 0;
    SendHandMove(MSG_DISCARD, slot);
    BeginBusy(true);
    AnimateDiscard(0, slot);
    ShowUnmatched(game_.EvaluateHand(0, kNoSlot));
    EndBusy();
    SetPhase(PhaseOpponent);
    Redraw();
}

void TableWindow::KnockLocal(std::uint8_t slot, std::uint8_t points) {
    SetPhase(PhaseMoving);
    SetArrowCursor();
    game_.upcardTaken = 0;
    SendHandMove(MSG_KNOCK, slot);
    BeginBusy(true);
    AnimateKnock(0, slot);
    ShowUnmatched(points);
    EndOfHand(true);
}

// ---------------------------------------------------------------------------
// Timers, start-up and shutdown

void TableWindow::StartTimer3() {
    if (timer3_ != kNoTimer) timers_.Kill(timer3_);
    timer3_ = kNoTimer;
    if (autocheck_ != 0)
        timer3_ = timers_.Start(static_cast<uint32_t>(autocheck_), false, [this](TimerId) { OnTimer3(); });
}

void TableWindow::OnTimer1() {
    timer1_ = kNoTimer;
    if (!RunStartup()) close();
}

void TableWindow::OnTimer2() {
    timer2_ = kNoTimer;
    if (link_.GetRole() == ROLE_NONE) {
        if (prompts_.message) prompts_.message(TEXT_NETWORK_ERROR, MessageIcon::Error);
        close();
    }
}

void TableWindow::OnTimer3() {
    timer3_ = kNoTimer;
    const Role role = link_.GetRole();
    if (connected_ == FLAG_YES && (role == ROLE_SERVER || role == ROLE_CLIENT)) SendBare(kKindKeepAlive);
    StartTimer3();
}

QString TableWindow::WaitingText() const {
    return ComputerOpponentPath().isEmpty() ? QString(kWaitText) : QString(kWaitTextF2);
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
    std::optional<StartChoice> asked = prompts_.startDialogs ? prompts_.startDialogs(given) : std::nullopt;
    if (!asked) return false;
    const StartChoice choice = *asked;

    game_.players[0].name = choice.name.toStdString();
    playerName_ = choice.name;

    if (choice.mode == MODE_SERVE) {
        computerPending_ = quick_.computer;
        if (!link_.Connect(1, std::string(), CONNECT_SERVE, kGameType)) {
            if (prompts_.message) prompts_.message(TEXT_NETWORK_ERROR, MessageIcon::Error);
            return false;
        }
        if (connected_ != FLAG_YES) SetPane(0, WaitingText());
        if (computerPending_) LaunchComputerOpponent();
    } else if (choice.mode == MODE_JOIN || choice.mode == MODE_LOOKUP) {
        if (!link_.Connect(1, choice.address.toStdString(),
                           choice.mode == MODE_JOIN ? CONNECT_JOIN : CONNECT_LOOKUP, kGameType)) {
            if (prompts_.message) prompts_.message(TEXT_NETWORK_ERROR, MessageIcon::Error);
            return false;
        }
        timer2_ = timers_.Start(30000, false, [this](TimerId) { OnTimer2(); });
        connectStarted_ = FLAG_YES;
    }
    return true;
}

void TableWindow::closeEvent(QCloseEvent* event) {
    if (busy_ == FLAG_NO) {
        event->ignore();
        return;
    }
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
    launchedComputer_ = true;
    // The name of this computer that the opponent can connect to.
    QString host = QHostInfo::localHostName();
    if (host.isEmpty() || QHostInfo::fromName(host).addresses().isEmpty()) host = QStringLiteral("localhost");
    if (prompts_.startProgram) prompts_.startProgram(program, {"/" + host + "/GameServer"});
}

}  // namespace gin
