// The real dialogs, message boxes, sounds, pictures and program launch behind
// TableWindow's prompts.
#include <QMessageBox>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <memory>

#include "client/CardImages.h"
#include "client/Cursors.h"
#include "client/HelpWindow.h"
#include "client/SoundPlayer.h"
#include "client/TableWindow.h"
#include "client/dialogs/CardBacksDialog.h"
#include "client/dialogs/ChatWindow.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/InfoBoxes.h"
#include "client/dialogs/ScoreDialog.h"
#include "client/dialogs/StartDialogs.h"
#include "client/dialogs/StatisticsDialog.h"
#include "client/dialogs/VariationsDialog.h"

namespace gin {

void InstallStandardPrompts(TableWindow& window) {
    TableWindow* w = &window;
    // Owned by the window through Qt's parent chain or by the lambdas below.
    auto images = std::make_shared<CardImages>();
    auto* sounds = new SoundPlayer(w);
    auto* chat = new ChatWindow(w);
    chat->SetSendFunction([w](const QString& line) { w->Session().Link().SendChat(line.toStdString()); });
    chat->hide();
    // A window of its own, owned by the main window, so that it closes with
    // it and never keeps the program running alone.
    auto help = std::make_shared<QPointer<HelpWindow>>();
    auto openHelp = [w, help] {
        if (!*help) *help = new HelpWindow(w);
        (*help)->ShowContents();
    };

    TablePrompts& p = window.Prompts();
    // The start dialog opens the help window itself, above the dialog, so
    // that it can be read while the dialog waits.
    p.startDialogs = [w](const StartPrefill& given) { return RunStartDialogs(w, w->Settings(), {}, given); };
    p.chooseVariation = [w](std::uint8_t& maxKnock, std::int32_t& playTo) {
        VariationsDialog dialog(w->Settings(), w);
        dialog.exec();
        dialog.ApplyResult(w->Settings(), maxKnock, playTo);
    };
    p.showScore = [w] {
        // The last hand's line while its match goes on.
        const bool inMatch = w->Recorder().HasLastOutcome() && !w->Game().players[0].history.empty();
        ScoreDialog dialog(w->Game(), w, inMatch ? w->Recorder().LastOutcomeText() : QString());
        if (w->Renderer().HandEndShown()) {
            // Beside the table, where it covers neither hand.
            const QScreen* screen = w->screen();
            const QRect hands[2] = {w->HandsOnScreen(0), w->HandsOnScreen(1)};
            // The frame is not known before the dialog shows; the title bar is
            // taken as wide as the main window's.
            const int title = std::max(0, w->frameGeometry().height() - w->geometry().height());
            const QSize outer = dialog.size() + QSize(0, title);
            if (screen)
                dialog.move(PlaceBesideHands(screen->availableGeometry(), w->frameGeometry(), hands, outer));
        }
        dialog.exec();
    };
    p.showStatistics = [w] {
        if (!w->Recorder().GetStatistics()) return;
        StatisticsDialog dialog(*w->Recorder().GetStatistics(), w);
        dialog.exec();
    };
    p.askYesNo = [w](const QString& question) {
        return QMessageBox::question(w, TEXT_CAPTION, question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    };
    p.askYesNoDefaultNo = [w](const QString& question) {
        return QMessageBox::question(w, TEXT_CAPTION, question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    p.message = [w](const QString& text, MessageIcon icon) {
        const QMessageBox::Icon shown = icon == MessageIcon::Error         ? QMessageBox::Critical
                                        : icon == MessageIcon::Exclamation ? QMessageBox::Warning
                                                                           : QMessageBox::Information;
        QMessageBox box(shown, TEXT_CAPTION, text, QMessageBox::Ok, w);
        FitTitle(box);
        box.exec();
    };
    p.chooseCardBack = [w, images](int) {
        CardBacksDialog dialog([images](int back, qreal dpr) { return images->Back(back, dpr); }, w);
        return dialog.exec();
    };
    p.about = [w] {
        AboutBox box(w->Settings().HomePage(), w);
        box.exec();
    };
    p.credits = [w] {
        CreditsBox box(w);
        box.exec();
    };
    p.helpContents = openHelp;
    p.openUrl = [w](const QString& url) { OpenWebAddress(w, url); };
    p.appendChat = [chat](const QString& text) { chat->AppendReceived(text); };
    p.showChat = [chat](const QString& name) { chat->ShowChat(name); };
    p.showIncomingChat = [w, chat](const QString& name) {
        // Beside the table, clear of the piles and hands; the keys stay with the table.
        const QScreen* screen = w->screen();
        if (chat->isVisible() || !screen) {
            chat->ShowIncoming(name);
            return;
        }
        const int title = std::max(0, w->frameGeometry().height() - w->geometry().height());
        const QPoint at =
            PlaceBesideTable(screen->availableGeometry(), w->frameGeometry(), w->PlayAreaOnScreen(),
                             chat->frameGeometry().size().expandedTo(chat->size() + QSize(0, title)));
        chat->ShowIncoming(name, &at);
    };
    p.cardPicture = [images](int code, qreal dpr) {
        return code > kCardCount ? images->Back(code, dpr) : images->Face(static_cast<uint8_t>(code), dpr);
    };
    p.setFaceDeck = [images](const QString& deckPath) { return images->SetDeck(deckPath); };
    p.downCursor = [w] { return DownArrowCursor(w->devicePixelRatioF()); };
    p.playSound = [sounds](const QString& file) { sounds->Play(file); };
    p.startProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

}  // namespace gin
