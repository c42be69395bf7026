// TableWindow as the presenter of the match flow (match/MatchFlow.h): the
// status texts, the steps of the movements, the sounds and dialogs the flow
// asks for; closing the window.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

#include "client/TableWindow.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "match/MatchFlow.h"
#include "net/GameCodec.h"

namespace gin {

namespace {

// The untranslated source text; Status() passes it through Tr() when it shows it, so a change of
// language needs nothing here.
constexpr const char* kWaitText = TEXT_WAIT_CONNECTION;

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
    // session_ is assigned after TableSession's constructor has returned, while the presenter
    // exists before it. The calls here that go through session_ must therefore not be reached from
    // that constructor.
    void Send() override { w_.session_->Send(); }
    void HoldDelivery() override { w_.link_.HoldDelivery(); }
    void AdvanceDelivery() override { w_.link_.AdvanceDelivery(); }
    bool ResumeAgreed() const override { return w_.link_.ResumeAgreed(); }

    bool Presents() const override { return true; }
    // The test for a hand in play compares numbers, so it depends on the order of the phase
    // constants: a new phase placed between PhaseOpponent and PhaseDraw counts as a match under
    // way. AskNewMatch sets the flag back. A phase without a case leaves the text of pane 0 as it
    // was.
    void PhaseShown(std::uint8_t phase) override {
        // A hand in play: the match is under way until its end is asked about.
        if (phase >= PhaseOpponent && phase <= PhaseDraw) w_.session_->SetMatchUnderway(true);
        // Index 1 is the opponent and index 0 the local player, as in GamesWon and in AskNewMatch,
        // where winner 0 means a win here.
        const QString opponent = NameOf(w_.game_.players[1]);
        switch (phase) {
            case PhaseOpponent:
                Pane0(QCoreApplication::translate("gin", "%1's play").arg(opponent));
                break;
            case PhaseDiscard:
                Pane0(QCoreApplication::translate("gin", "Please knock or discard a card"));
                break;
            case PhaseUpcardFirst:
                Pane0(QCoreApplication::translate("gin", "Please take the upcard or pass"));
                break;
            case PhaseUpcardSecond:
                Pane0(QCoreApplication::translate("gin", "%1 passes: take the upcard or pass").arg(opponent));
                break;
            case PhaseStockOnly:
                Pane0(QCoreApplication::translate("gin", "You should take a card from stock"));
                break;
            case PhaseDraw:
                Pane0(QCoreApplication::translate("gin", "Please take a new card"));
                break;
            case PhaseMoving:
                Pane0(QCoreApplication::translate("gin", "Please wait for card moving"));
                break;
            default:
                break;
        }
    }
    // Shares pane 0 with PhaseShown, so whichever of the two is called later decides what the
    // player reads.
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
    void MatchInfo() override {
        const GameState& g = w_.game_;
        w_.status_->SetPane(1, QCoreApplication::translate("gin", "Play to: %1").arg(g.playTo));
        w_.status_->SetPane(2, QCoreApplication::translate("gin", "Max. knock score: %1").arg(g.maxKnock));
    }
    // A negative count stands for nothing to show and empties the pane, while zero is a real
    // count: -1 gives an empty text, 0 gives "0" and 17 gives "17".
    void Unmatched(int points) override {
        w_.status_->SetPane(3, points < 0 ? QString() : QString::number(points));
    }
    void GamesWon() override {
        const GameState& g = w_.game_;
        w_.status_->SetPane(4, QStringLiteral("%1:%2").arg(g.players[0].gamesWon).arg(g.players[1].gamesWon));
    }
    void PassOffered(bool shown) override {
        if (shown)
            w_.passButton_->show();
        else
            w_.passButton_->hide();
    }
    void Redraw() override { w_.Redraw(); }
    // The redraw precedes the pause, so that the wait falls on the new position and not on the old
    // one. The sound flag is true only if both the caller and the player's options want sound; the
    // pause is made either way.
    void Step(bool withSound) override {
        w_.Redraw();
        w_.prompts_.PlaySound("card.wav", withSound && w_.options_.SoundOn());
        AnimationPause();
    }
    void AnimationPause() override { w_.loop_.PumpWait(static_cast<uint32_t>(w_.options_.animDelay)); }
    void ShowPause(std::uint32_t ms) override { w_.loop_.PumpWait(ms); }
    void Sound(MatchSound sound) override {
        // The value of the MatchSound is the index, so the names must keep the order of that enum.
        // A further sound needs a further name here, or the read goes past the end of the array.
        static const char* const files[] = {"score.wav", "win.wav", "lose.wav"};
        w_.prompts_.PlaySound(files[static_cast<int>(sound)], w_.options_.SoundOn());
    }

    // Both values are passed by reference and already filled in by the caller; without a
    // chooseVariation prompt they stay as they came.
    void ChooseVariation(std::uint8_t& maxKnock, std::int32_t& playTo) override {
        if (w_.prompts_.chooseVariation) w_.prompts_.chooseVariation(maxKnock, playTo);
    }
    void ShowScore() override {
        // The hands grouped into their melds while the dialog is open; a card
        // still carried goes back first.
        w_.input_->EndDrag(false);
        // BeginHandEnd must come before the redraw and the dialog, so that the melds are what lies
        // beside the dialog. EndDrag was told not to redraw because the next step does it.
        w_.renderer_.BeginHandEnd(w_.game_);
        w_.Redraw();
        if (w_.prompts_.showScore) w_.prompts_.showScore();
        // Asked again after the dialog, since the grouped display may already have ended while it
        // was open; then there is nothing to undo or repaint.
        if (w_.renderer_.HandEndShown()) {
            w_.renderer_.EndHandEnd();
            w_.Redraw();
        }
    }
    // The match stops counting as under way before the question is put, so it is already over
    // while the dialog is open. Without an askYesNo prompt the answer is no.
    bool AskNewMatch(std::uint8_t winner) override {
        w_.session_->SetMatchUnderway(false);
        const QString question =
            winner == 0 ? QCoreApplication::translate(
                              "gin", "Congratulations, you win this game!\n Do you wish to play new game?")
                        : QCoreApplication::translate(
                              "gin", "Sorry, you lose this game.\n Do you wish to play new game?");
        return w_.prompts_.askYesNo ? w_.prompts_.askYesNo(question) : false;
    }
    // A request, not a certainty: close() passes through closeEvent, which refuses while the flow
    // is busy or when ConfirmLeave says no.
    void Quit() override { w_.close(); }
    // The recorder gets the hand before the signal goes out, so slots connected to HandScored run
    // after the record has been made.
    void HandScored(bool localKnocked, std::uint8_t result) override {
        w_.recorder_.HandScored(w_.game_, localKnocked, result, w_.link_.GetRole() == ROLE_CLIENT);
        Q_EMIT w_.HandScored();
    }
    // The text is appended before the chat is brought up. showIncomingChat is preferred and
    // showChat is the fallback, so one message does not call both.
    void ChatReceived(const std::string& text) override {
        w_.prompts_.PlaySound("message.wav", w_.options_.messageNotice == 0);
        if (w_.prompts_.appendChat) w_.prompts_.appendChat(QString::fromStdString(text));
        const QString& name = w_.session_->PlayerName();
        if (w_.prompts_.showIncomingChat)
            w_.prompts_.showIncomingChat(name);
        else if (w_.prompts_.showChat)
            w_.prompts_.showChat(name);
    }

  private:
    void Pane0(const QString& text) { w_.status_->SetPane(0, text); }

    // Not owned: the window owns the presenter and destroys it in its own destructor, which keeps
    // this reference valid.
    TableWindow& w_;
};

// Here, where the presenter's type is complete.
TableWindow::~TableWindow() {
    // Connections to the outside are cut first, while the members they reach still exist. The
    // resets that follow are written out so that the order does not depend on how the members are
    // declared.
    recorder_.SetStatistics(nullptr);
    session_->Shutdown();
    // An empty hook replaces the old one, so the link keeps no resume callback into a window that
    // is going away.
    link_.SetResumedHook({});
    returnWait_.reset();
    // The flow goes before its presenter, and the input that plays on it first.
    input_.reset();
    session_.reset();
    presenter_.reset();
}

// Defined where FlowPresenter is complete, because delete needs the whole type; code that knows
// only its name can still hold the owning pointer.
void TableWindow::PresenterDeleter::operator()(FlowPresenter* p) const {
    delete p;
}

// The presenter, then the session whose flow it presents.
void TableWindow::CreateSession(const TableServices& services, QuickStart quick) {
    presenter_.reset(new FlowPresenter(*this));
    TableSession::Hooks hooks;
    // These hooks capture the window by plain pointer. That holds because the destructor destroys
    // session_ while the window's members are still there.
    hooks.loadSettings = [this](int level) {
        LoadSettings(level);
        renderer_.LoadPictures();
    };
    hooks.title = [this](const QString& title) { setWindowTitle(title); };
    hooks.close = [this] { close(); };
    hooks.attention = [this] { DrawAttention(); };
    session_ = std::make_unique<TableSession>(services, *presenter_, prompts_, *status_, options_, recorder_,
                                              view_, std::move(quick), std::move(hooks));
}

// ---------------------------------------------------------------------------
// Pass

void TableWindow::OnPass() {
    // A pass made during this wait is dropped, not kept for later.
    if (returnWait_->Waiting()) return;
    session_->Flow().Pass();
}

// ---------------------------------------------------------------------------
// Closing

void TableWindow::closeEvent(QCloseEvent* event) {
    // Tested before anything else, so even a quit from outside is refused in the middle of a
    // sequence. The flow may then be inside one of the presenter's pauses, with code still to run
    // on the session.
    if (session_->Flow().Busy()) {
        event->ignore();
        return;
    }
    // A request from outside (a quit signal, a log-out) is not asked about.
    if (!session_->ConfirmLeave(!quitRequested_)) {
        event->ignore();
        return;
    }
    // Saved once the close is certain, so a refused close stores no geometry. Shutdown() follows
    // here and runs again in the destructor, so it has to tolerate a second call.
    settings_.SetWindow(saveGeometry());
    session_->Shutdown();
    event->accept();
}

}  // namespace gin
