// TableWindow: dragging cards, playing with the keyboard, and explaining a
// refused move in the status bar.
//
// A press on a card of the hand, or on the stock or the upcard while a card
// may be drawn, waits: released where it was, it is the click it has always
// been; moved past the platform's drag distance, it lifts the card, which
// then follows the pointer above the table. Every drop and every key ends in
// the click rules themselves (OnLeftButtonDown), so drags, keys and clicks
// follow the same rules and send the same messages. A press anywhere else is
// a click at once, as before.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "client/TableWindow.h"

namespace gin {

namespace {

// Where a click on a pile or on a hand slot lands: inside the part of the
// card that no other card covers.
Point PilePoint(int pile) {
    return Point{kPileLeft[pile] + kCardWidth / 2, kPileTop + kCardHeight / 2};
}

Point SlotPoint(const HandSlot& slot) {
    return Point{slot.x + 5, slot.y + kCardHeight / 2};
}

bool DrawPhase(std::uint8_t phase) {
    return phase == PhaseStockOnly || phase == PhaseDraw;
}

bool UpcardPhase(std::uint8_t phase) {
    return phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw;
}

bool Inside(QPointF p, int x, int y, int w, int h) {
    return p.x() >= x && p.x() < x + w && p.y() >= y && p.y() < y + h;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clicks and their refusals

void TableWindow::ClickTable(int x, int y) {
    const std::uint8_t phase = game_.GetPhase();
    const int selected = game_.FirstRaisedSlot() == kNoSlot ? -1 : game_.FirstRaisedSlot();
    game_.HitTest(Point{x, y});
    const bool onPile = game_.hitFound == FLAG_YES && game_.hitArea == kHitPile;
    const int pile = game_.hitIndex;
    OnLeftButtonDown(x, y);
    // A move changes the phase; a pile click that changed nothing was refused.
    if (onPile && game_.GetPhase() == phase) ExplainRefusal(pile, phase, selected);
}

void TableWindow::ExplainRefusal(int pile, std::uint8_t phase, int selected) {
    if (phase == PhaseIdle || phase == PhaseMoving) return;
    const QString opponent = QString::fromStdString(game_.players[1].name);
    QString why;
    if (phase == PhaseOpponent) {
        why = QStringLiteral("It is %1's turn; please wait.").arg(opponent);
    } else if (pile == PILE_STOCK) {
        if (phase == PhaseDiscard)
            why = QStringLiteral("You have taken your card; please knock or discard.");
        else
            why = QStringLiteral("On the first turn only the upcard is offered: take it or pass.");
    } else if (phase != PhaseDiscard) {
        if (pile == PILE_KNOCK)
            why = QStringLiteral("Take a card first; then you may knock.");
        else if (phase == PhaseStockOnly)
            why = QStringLiteral("Both passed: you must take a card from the stock.");
        else
            why = QStringLiteral("The discard pile is empty; take a card from the stock.");
    } else if (selected < 0) {
        why = pile == PILE_KNOCK ? QStringLiteral("Select the card to knock with first.")
                                 : QStringLiteral("Select the card to discard first.");
    } else if (game_.players[0].slots[selected].card == game_.upcardTaken) {
        why = pile == PILE_KNOCK ? QStringLiteral("You cannot knock with the upcard you have just taken.")
                                 : QStringLiteral("You cannot discard the upcard you have just taken.");
    } else if (pile == PILE_KNOCK) {
        const int points = game_.EvaluateHand(0, static_cast<std::uint8_t>(selected));
        if (game_.maxKnock == 0)
            why = QStringLiteral("This game needs gin to knock; you have %1 unmatched points.").arg(points);
        else
            why = QStringLiteral("Knocking needs %1 or fewer unmatched points; you have %2.")
                      .arg(game_.maxKnock)
                      .arg(points);
    }
    if (!why.isEmpty()) ShowRefusal(why);
}

void TableWindow::ShowRefusal(const QString& text) {
    // The text the refusal covers comes back after it, unless something
    // else has been written meanwhile.
    if (refusalTimer_ != kNoTimer) {
        timers_.Kill(refusalTimer_);
    } else {
        refusalSaved_ = pane0Base_;
    }
    refusalText_ = text;
    SetPane(0, text);
    refusalTimer_ = timers_.Start(kRefusalMs, false, [this](TimerId) {
        refusalTimer_ = kNoTimer;
        if (pane0Base_ == refusalText_) SetPane(0, refusalSaved_);
    });
}

// ---------------------------------------------------------------------------
// Dragging

bool TableWindow::LiftedSlot(int player, int slot) const {
    return dragging_ && pressSource_ == DragSource::Hand && player == 0 && slot == dragSlot_;
}

bool TableWindow::UpcardLifted() const {
    return dragging_ && pressSource_ == DragSource::Upcard;
}

void TableWindow::OnPointerPress(QPoint table, QPointF view) {
    keyUsed_ = false;
    EndDrag(false);
    pressSource_ = DragSource::None;
    const std::uint8_t phase = game_.GetPhase();
    if (phase != PhaseIdle && phase != PhaseMoving) {
        game_.HitTest(Point{table.x(), table.y()});
        if (game_.hitFound == FLAG_YES) {
            const int h = game_.hitIndex;
            if (game_.hitArea == kHitHand) {
                pressSource_ = DragSource::Hand;
                dragSlot_ = h;
            } else if (h == PILE_STOCK && DrawPhase(phase)) {
                pressSource_ = DragSource::Stock;
            } else if (h == PILE_UPCARD && UpcardPhase(phase) &&
                       game_.piles[PILE_UPCARD].present == FLAG_YES && !game_.discardPile.empty()) {
                pressSource_ = DragSource::Upcard;
            }
        }
    }
    if (pressSource_ == DragSource::None) {
        ClickTable(table.x(), table.y());
        return;
    }
    pressTable_ = table;
    pressView_ = view;
    view_->update();
}

void TableWindow::OnPointerMove(QPoint table, QPointF view, bool buttonHeld) {
    if (pressSource_ != DragSource::None && buttonHeld && !dragging_) {
        const std::uint8_t phase = game_.GetPhase();
        const QPointF moved = view - pressView_;
        if (phase != PhaseIdle && phase != PhaseMoving &&
            moved.manhattanLength() >= QApplication::startDragDistance()) {
            // The card is lifted: it leaves its place and follows the pointer.
            const HandSlot& from =
                pressSource_ == DragSource::Hand
                    ? game_.players[0].slots[dragSlot_]
                    : game_.piles[pressSource_ == DragSource::Stock ? PILE_STOCK : PILE_UPCARD];
            if (pressSource_ == DragSource::Hand && from.present != FLAG_YES) {
                pressSource_ = DragSource::None;
                return;
            }
            dragCard_ = pressSource_ == DragSource::Hand     ? from.card
                        : pressSource_ == DragSource::Upcard ? game_.piles[PILE_UPCARD].card
                                                             : kNoCard;
            grabOffset_ = QPointF(pressTable_.x() - from.x, pressTable_.y() - from.y);
            if (pressSource_ == DragSource::Hand) {
                // The dragged card is the selected one while it is carried.
                const std::uint8_t raised = game_.FirstRaisedSlot();
                raisedBeforeDrag_ = raised == kNoSlot ? -1 : raised;
                if (raisedBeforeDrag_ >= 0 && raisedBeforeDrag_ != dragSlot_)
                    game_.ToggleRaised(0, raisedBeforeDrag_);
                if (raisedBeforeDrag_ != dragSlot_) game_.ToggleRaised(0, dragSlot_);
            }
            dragging_ = true;
            SetArrowCursor();
            Redraw();
        }
    }
    if (dragging_ && !buttonHeld) {
        // The button was let go where this window did not see it.
        EndDrag(true);
        return;
    }
    if (dragging_) {
        dragPoint_ = (view - QPointF(TableRect().topLeft())) / scale_;
        view_->update();
        return;
    }
    if (pressSource_ == DragSource::None || !buttonHeld) OnMouseMove(table.x(), table.y());
}

void TableWindow::OnPointerRelease(QPoint table) {
    const DragSource source = pressSource_;
    pressSource_ = DragSource::None;
    if (source == DragSource::None) return;
    if (!dragging_) {
        // Released where it was pressed: the click.
        ClickTable(pressTable_.x(), pressTable_.y());
        return;
    }
    const std::uint8_t phase = game_.GetPhase();
    const QPointF at(table);
    const bool playing = phase != PhaseIdle && phase != PhaseMoving;
    if (source == DragSource::Hand) {
        const int s = dragSlot_;
        const bool present = game_.players[0].slots[s].present == FLAG_YES;
        game_.HitTest(Point{table.x(), table.y()});
        const bool onHand = game_.hitFound == FLAG_YES && game_.hitArea == kHitHand;
        const int h = game_.hitIndex;
        if (playing && present && Inside(at, kPileLeft[PILE_UPCARD], kPileTop, kCardWidth, kCardHeight)) {
            dragging_ = false;
            if (phase != PhaseDiscard && phase != PhaseOpponent) {
                // Before a card is drawn the click there would take the
                // upcard: a card of the hand cannot be put on it yet.
                EndDragRestore(s);
                ShowRefusal(QStringLiteral("Take a card first; then discard."));
                Redraw();
                return;
            }
            // The discard, by the click rules: the card is selected, the pile clicked.
            const Point p = PilePoint(PILE_UPCARD);
            ClickTable(p.x, p.y);
            if (game_.GetPhase() == phase) EndDragRestore(s);
            Redraw();
            return;
        }
        if (playing && present && onHand && h != s && h != s - 1) {
            dragging_ = false;
            ClickTable(table.x(), table.y());  // the rearranging rule
            Redraw();
            return;
        }
        dragging_ = false;
        EndDragRestore(s);
        Redraw();
        return;
    }
    // A card of the stock or the upcard, dropped on the hand: that take.
    dragging_ = false;
    const bool overHand =
        Inside(at, kHandLeft, kLocalHandTop, kCardSpacing * (kHandSlots - 1) + kCardWidth, kCardHeight);
    if (playing && overHand) {
        const Point p = PilePoint(source == DragSource::Stock ? PILE_STOCK : PILE_UPCARD);
        ClickTable(p.x, p.y);
    }
    Redraw();
}

// A card carried back: the selection is what it was before the drag.
void TableWindow::EndDragRestore(int slot) {
    if (slot < 0 || slot >= kHandSlots) return;
    if (raisedBeforeDrag_ != slot && game_.players[0].slots[slot].raised == FLAG_YES)
        game_.ToggleRaised(0, slot);
    if (raisedBeforeDrag_ >= 0 && raisedBeforeDrag_ != slot &&
        game_.players[0].slots[raisedBeforeDrag_].present == FLAG_YES &&
        game_.players[0].slots[raisedBeforeDrag_].raised != FLAG_YES)
        game_.ToggleRaised(0, raisedBeforeDrag_);
    raisedBeforeDrag_ = -1;
}

void TableWindow::EndDrag(bool redraw) {
    if (!dragging_) return;
    dragging_ = false;
    if (pressSource_ == DragSource::Hand) EndDragRestore(dragSlot_);
    pressSource_ = DragSource::None;
    if (redraw) Redraw();
}

// ---------------------------------------------------------------------------
// Keys

void TableWindow::MoveFocus(int key) {
    const HandSlot* slots = game_.players[0].slots;
    int first = -1;
    int last = -1;
    for (int j = 0; j < kHandSlots; ++j)
        if (slots[j].present == FLAG_YES) {
            if (first < 0) first = j;
            last = j;
        }
    if (first < 0) {
        focusSlot_ = -1;
        return;
    }
    int at = focusSlot_;
    if (at < 0 || at >= kHandSlots || slots[at].present != FLAG_YES) {
        const std::uint8_t raised = game_.FirstRaisedSlot();
        at = raised != kNoSlot ? raised : -1;
    }
    if (key == Qt::Key_Home) {
        at = first;
    } else if (key == Qt::Key_End) {
        at = last;
    } else if (at < 0) {
        at = key == Qt::Key_Left ? last : first;
    } else {
        const int step = key == Qt::Key_Left ? -1 : 1;
        for (int j = at + step; j >= 0 && j < kHandSlots; j += step)
            if (slots[j].present == FLAG_YES) {
                at = j;
                break;
            }
    }
    focusSlot_ = at;
}

bool TableWindow::OnTableKey(int key) {
    auto clickPile = [this](int pile) {
        const Point p = PilePoint(pile);
        ClickTable(p.x, p.y);
    };
    switch (key) {
        case Qt::Key_Escape:
            if (!dragging_) return false;
            EndDrag(true);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            keyUsed_ = true;
            MoveFocus(key);
            view_->update();
            return true;
        case Qt::Key_Space: {
            keyUsed_ = true;
            if (focusSlot_ < 0 || game_.players[0].slots[focusSlot_].present != FLAG_YES)
                MoveFocus(Qt::Key_Home);
            if (focusSlot_ < 0) return true;
            const Point p = SlotPoint(game_.players[0].slots[focusSlot_]);
            ClickTable(p.x, p.y);
            view_->update();
            return true;
        }
        case Qt::Key_S:
            clickPile(PILE_STOCK);
            return true;
        case Qt::Key_U:
            // Only a take: with a card to discard the pile would take it.
            if (game_.GetPhase() == PhaseDiscard)
                ExplainRefusal(PILE_STOCK, PhaseDiscard, -1);
            else
                clickPile(PILE_UPCARD);
            return true;
        case Qt::Key_D:
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const std::uint8_t phase = game_.GetPhase();
            // Only a discard: in a draw phase the discard pile would be a take.
            if (phase == PhaseDiscard || phase == PhaseOpponent)
                clickPile(PILE_UPCARD);
            else if (phase != PhaseIdle && phase != PhaseMoving)
                ShowRefusal(QStringLiteral("Take a card first; then discard."));
            return true;
        }
        case Qt::Key_K:
            clickPile(PILE_KNOCK);
            return true;
        case Qt::Key_P:
            if (PassVisible()) RunCommand(CMD_PASS);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// What is drawn above the table: the carried card and the focus mark.

void TableWindow::PaintOverlay(QPainter& p) {
    if (!dragging_ && !FocusMarkShown()) return;
    p.save();
    const QRect table = TableRect();
    p.translate(table.topLeft());
    p.scale(scale_, scale_);
    if (FocusMarkShown() && focusSlot_ < kHandSlots &&
        game_.players[0].slots[focusSlot_].present == FLAG_YES) {
        const HandSlot& s = game_.players[0].slots[focusSlot_];
        // The part of the card no other card covers.
        int width = kCardWidth;
        for (int j = focusSlot_ + 1; j < kHandSlots; ++j)
            if (game_.players[0].slots[j].present == FLAG_YES) {
                width = std::min(kCardWidth, game_.players[0].slots[j].x - s.x);
                break;
            }
        QPen pen(view_->palette().color(QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(s.x + 1, s.y + 1, width - 2, kCardHeight - 2));
    }
    if (dragging_) {
        const QPointF at = dragPoint_ - grabOffset_;
        const QPoint corner(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
        p.drawImage(corner, cardFrame_);
        const auto* picture = static_cast<const QImage*>(deck_.ImageOf(dragCard_));
        if (picture && !picture->isNull()) p.drawImage(corner + QPoint(1, 2), *picture);
    }
    p.restore();
}

// ---------------------------------------------------------------------------
// The table view's mouse and keys

void TableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    window_->OnPointerPress(window_->ToTable(event->position()), event->position());
}

void TableView::mouseMoveEvent(QMouseEvent* event) {
    window_->OnPointerMove(window_->ToTable(event->position()), event->position(),
                           event->buttons() & Qt::LeftButton);
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) window_->OnPointerRelease(window_->ToTable(event->position()));
}

void TableView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
        !window_->OnTableKey(event->key()))
        QWidget::keyPressEvent(event);
}

}  // namespace gin
