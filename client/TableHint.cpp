// TableHint: the search from the player's view, the status bar's sentence
// and the mark on the table.
#include "client/TableHint.h"

#include <QCoreApplication>
#include <QPainter>

#include "autoplayer/Expert.h"
#include "autoplayer/ExpertDecider.h"
#include "autoplayer/PlayerView.h"
#include "client/MatchRecorder.h"
#include "client/TableAccessible.h"
#include "client/TableLayout.h"
#include "client/TableRenderer.h"
#include "client/TableStatusBar.h"

namespace gin {

namespace {

// The colour of the hint's mark: apart from the yellow of the focus mark and
// of a drop's target, and seen on the green table and on white faces alike.
const QColor kHintColor(0, 200, 255);

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h;
}

// The search's seed from the view alone: the same position always gets the
// same hint, and nothing hidden goes into it.
std::uint64_t SeedOf(const PlayerView& v) {
    std::uint64_t h = Mix(v.ownHand, v.phase);
    for (CardCode c : v.discardPile) h = Mix(h, c);
    h = Mix(h, v.draws);
    h = Mix(h, v.opponentTaken);
    h = Mix(h, v.opponentDiscarded);
    return h;
}

// A sentence about a card: English writes the card's name in lower case
// after "the"; a translation keeps the name as the table's reader says it.
QString InSentence(const char* sentence, CardCode card) {
    const QString text = QCoreApplication::translate("gin", sentence);
    const QString name = SpokenCardName(card);
    return text.arg(text == QLatin1String(sentence) ? name.toLower() : name);
}

bool PlayersDecision(std::uint8_t phase) {
    return phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw ||
           phase == PhaseStockOnly || phase == PhaseDiscard;
}

}  // namespace

TableHint::TableHint(const GameState& game, const TableRenderer& renderer, const MatchRecorder& recorder,
                     TableStatusBar& status, Background* background, Hooks hooks)
    : game_(game), renderer_(renderer), recorder_(recorder), status_(status), hooks_(std::move(hooks)) {
    search_.SetBackground(background);
}

std::uint64_t TableHint::Position() const {
    std::uint64_t h = Mix(game_.GetPhase(), game_.discardPile.size());
    for (const HandSlot& s : game_.players[0].slots) h = Mix(h, s.present == FLAG_YES ? s.card : 0);
    return h;
}

void TableHint::Show() {
    if (!recorder_.ComputerLaunched()) {
        status_.SetPane(
            0, QCoreApplication::translate("gin", "Hints are given in games against the computer only"));
        return;
    }
    const std::uint8_t phase = game_.GetPhase();
    if (!PlayersDecision(phase) || renderer_.HandEndShown() || (hooks_.busy && hooks_.busy())) {
        // Said for a moment; the game's own line comes back.
        if (phase != PhaseIdle && !renderer_.HandEndShown())
            status_.ShowRefusal(QCoreApplication::translate("gin", "A hint is given when it is your move."));
        return;
    }
    const PlayerView view = MakePlayerView(game_, 0);
    const std::uint64_t position = Position();
    // The search runs away from the event loop; its move counts only while
    // the position is the one it was asked for.
    search_.Start(view, SeedOf(view), ExpertBudget{}, [this, position](const Move& move, const ExpertStats&) {
        if (position != Position() || renderer_.HandEndShown()) return;
        // The search knows the rules; the flow has the last word.
        if (hooks_.allowed && !hooks_.allowed(move)) return;
        hint_ = GivenHint{move, position};
        switch (move.kind) {
            case MoveKind::TakeStock:
                status_.SetPane(0, QCoreApplication::translate("gin", "Hint: take a card from the stock"));
                break;
            case MoveKind::TakeUpcard:
                status_.SetPane(0, QCoreApplication::translate("gin", "Hint: take the upcard"));
                break;
            case MoveKind::Pass:
                status_.SetPane(0, QCoreApplication::translate("gin", "Hint: pass"));
                break;
            case MoveKind::Discard:
                status_.SetPane(0, InSentence(QT_TRANSLATE_NOOP("gin", "Hint: discard the %1"),
                                              game_.players[0].slots[move.slot].card));
                break;
            case MoveKind::Knock:
                status_.SetPane(0, InSentence(QT_TRANSLATE_NOOP("gin", "Hint: knock with the %1"),
                                              game_.players[0].slots[move.slot].card));
                break;
        }
        if (hooks_.update) hooks_.update();
    });
}

void TableHint::Paint(QPainter& p, const TableViewport& viewport) {
    if (!hint_) return;
    // Gone with the next move.
    if (hint_->position != Position() || renderer_.HandEndShown()) {
        hint_.reset();
        return;
    }
    std::vector<QRect> marks;
    auto onTable = [&viewport](const Rect& r) {
        return QRect(viewport.FromTable(QPoint(r.left, r.top)),
                     viewport.FromTable(QPoint(r.right, r.bottom)) - QPoint(1, 1));
    };
    const Move& m = hint_->move;
    switch (m.kind) {
        case MoveKind::TakeStock:
            marks.push_back(onTable(PileRect(PILE_STOCK)));
            break;
        case MoveKind::TakeUpcard:
            marks.push_back(onTable(PileRect(PILE_UPCARD)));
            break;
        case MoveKind::Pass:
            if (const QRect pass = hooks_.passButton ? hooks_.passButton() : QRect(); !pass.isEmpty())
                marks.push_back(pass);
            break;
        case MoveKind::Knock:
        case MoveKind::Discard: {
            // The visible part of the card, as the focus mark shows it.
            const Rect s = SlotRect(0, m.slot);
            Rect visible = s;
            for (int j = m.slot + 1; j < kHandSlots; ++j)
                if (game_.players[0].slots[j].present == FLAG_YES) {
                    visible.right = std::min(s.right, SlotRect(0, j).left);
                    break;
                }
            marks.push_back(onTable(visible));
            marks.push_back(onTable(PileRect(m.kind == MoveKind::Knock ? PILE_KNOCK : PILE_UPCARD)));
            break;
        }
    }
    // A dashed ring just outside the place, so that the card stays readable.
    const int band = TableRenderer::FocusBandWidth(viewport.scale);
    QPen pen(kHintColor, band, Qt::DashLine);
    pen.setJoinStyle(Qt::MiterJoin);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const QRect& r : marks) {
        const qreal out = band / 2.0 + 1;
        p.drawRect(QRectF(r).adjusted(-out, -out, out, out));
    }
    p.restore();
}

}  // namespace gin
