// TableWindow: dragging cards, playing with the keyboard, and explaining a
// refused move in the status bar.
//
// A press on a card of the hand, or on the stock or the upcard while a card
// may be drawn, waits: released where it was, it is the click it has always
// been; moved past the platform's drag distance, it lifts the card, which
// then follows the pointer above the table. Every drop and every key becomes
// the move a click would make (a Move for the match core, or the hand's own
// raising and rearranging), so drags, keys and clicks follow the same rules
// and send the same messages. A press anywhere else is a click at once, as
// before.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "client/RefusalTexts.h"
#include "client/TableAccessible.h"
#include "client/TableWindow.h"

namespace gin {

namespace {

bool DrawPhase(std::uint8_t phase) {
    return phase == PhaseStockOnly || phase == PhaseDraw;
}

bool UpcardPhase(std::uint8_t phase) {
    return phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clicks and their refusals

void TableWindow::ClickTable(int x, int y) {
    const Hit hit = HitTest(game_, Point{x, y});
    if (hit.area == Hit::Area::Pile)
        TryMove(MoveOnPile(hit.index));
    else
        OnLeftButtonDown(x, y);
}

void TableWindow::TryMove(const Move& move) {
    const LocalRefusal why = PlayLocal(move);
    if (why == LocalRefusal::None) return;
    const QString text = LocalRefusalText(why, move, game_);
    if (!text.isEmpty()) ShowRefusal(text);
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
    if (player != 0) return false;
    return (dragging_ && pressSource_ == DragSource::Hand && slot == dragSlot_) ||
           (SlidingBack() && slideSource_ == DragSource::Hand && slot == slideSlot_);
}

bool TableWindow::UpcardLifted() const {
    return (dragging_ && pressSource_ == DragSource::Upcard) ||
           (SlidingBack() && slideSource_ == DragSource::Upcard);
}

QPointF TableWindow::CarriedCardAt() const {
    if (SlidingBack()) return slideFrom_ + (slideTo_ - slideFrom_) * (double(slideStep_) / kSlideSteps);
    return dragPoint_ - grabOffset_;
}

int TableWindow::DropTarget() const {
    return DropTargetOf(pressSource_);
}

int TableWindow::DropTargetOf(DragSource source) const {
    if (!dragging_ || source == DragSource::None) return -1;
    const QPointF at = CarriedCardAt();
    const QRectF card(at.x(), at.y(), kCardWidth, kCardHeight);
    auto share = [&card](const Rect& r) {
        const QRectF overlap = card.intersected(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
        return overlap.isEmpty() ? 0.0 : overlap.width() * overlap.height() / (kCardWidth * kCardHeight);
    };
    if (source != DragSource::Hand) {
        const Rect hand{SlotRect(0, 0).left, SlotRect(0, 0).top, SlotRect(0, kHandSlots - 1).right,
                        SlotRect(0, 0).bottom};
        return share(hand) >= kDropShare ? kDropOnHand : -1;
    }
    int best = -1;
    double most = 0.0;
    for (int pile : {PILE_KNOCK, PILE_UPCARD}) {
        const double covered = share(PileRect(pile));
        if (covered > most) {
            most = covered;
            best = pile;
        }
    }
    return most >= kDropShare ? best : -1;
}

void TableWindow::SlideBack(DragSource source, int slot) {
    EndSlide();
    if (animDelay_ <= 0) return;
    const Rect home = source == DragSource::Hand    ? SlotRect(0, slot)
                      : source == DragSource::Stock ? PileRect(PILE_STOCK)
                                                    : PileRect(PILE_UPCARD);
    slideFrom_ = CarriedCardAt();
    slideTo_ = QPointF(home.left, home.top);
    slideSource_ = source;
    slideSlot_ = slot;
    slideStep_ = 0;
    slideTimer_ =
        timers_.Start(static_cast<uint32_t>(std::max(1, animDelay_ / kSlideSteps)), true, [this](TimerId) {
            if (++slideStep_ >= kSlideSteps) {
                EndSlide();
                Redraw();
                return;
            }
            view_->update();
        });
}

void TableWindow::EndSlide() {
    if (slideTimer_ == kNoTimer) return;
    timers_.Kill(slideTimer_);
    slideTimer_ = kNoTimer;
    slideSource_ = DragSource::None;
    slideSlot_ = -1;
}

void TableWindow::OnPointerPress(QPoint table, QPointF view) {
    keyUsed_ = false;
    // A card still sliding back is put in its place at once.
    const bool sliding = SlidingBack();
    EndDrag(false);
    if (sliding) Redraw();
    pressSource_ = DragSource::None;
    const std::uint8_t phase = game_.GetPhase();
    if (phase != PhaseIdle && phase != PhaseMoving) {
        const Hit hit = HitTest(game_, Point{table.x(), table.y()});
        if (hit.area != Hit::Area::None) {
            const int h = hit.index;
            if (hit.area == Hit::Area::Hand) {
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
            const int pile = pressSource_ == DragSource::Stock ? PILE_STOCK : PILE_UPCARD;
            const HandSlot& from =
                pressSource_ == DragSource::Hand ? game_.players[0].slots[dragSlot_] : game_.piles[pile];
            if (pressSource_ == DragSource::Hand && from.present != FLAG_YES) {
                pressSource_ = DragSource::None;
                return;
            }
            dragCard_ = pressSource_ == DragSource::Hand     ? from.card
                        : pressSource_ == DragSource::Upcard ? game_.piles[PILE_UPCARD].card
                                                             : kNoCard;
            const Rect place = pressSource_ == DragSource::Hand ? SlotRect(0, dragSlot_) : PileRect(pile);
            grabOffset_ = QPointF(pressTable_.x() - place.left, pressTable_.y() - place.top);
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
    const bool playing = phase != PhaseIdle && phase != PhaseMoving;
    // The card decides where it lands, not the pointer.
    const int target = DropTargetOf(source);
    if (source == DragSource::Hand) {
        const int s = dragSlot_;
        const bool present = game_.players[0].slots[s].present == FLAG_YES;
        const Hit hit = HitTest(game_, Point{table.x(), table.y()});
        const bool onHand = hit.area == Hit::Area::Hand;
        const int h = hit.index;
        if (playing && present && target >= 0) {
            // The discard, as the D key makes it, or the knock: the carried card
            // is the raised one. Before a card is drawn it is refused ("Take a
            // card first"), and the card slides back.
            dragging_ = false;
            TryMove(target == PILE_UPCARD ? Move::Discard(game_.FirstRaisedSlot()) : MoveOnPile(target));
            if (game_.GetPhase() == phase) {
                EndDragRestore(s);
                SlideBack(DragSource::Hand, s);
            }
            Redraw();
            return;
        }
        if (playing && present && onHand && h != s && h != s - 1) {
            dragging_ = false;
            ClickSlot(h);  // the rearranging rule
            Redraw();
            return;
        }
        SlideBack(DragSource::Hand, s);
        dragging_ = false;
        EndDragRestore(s);
        Redraw();
        return;
    }
    // A card of the stock or the upcard, dropped on the hand: that take.
    if (playing && target == kDropOnHand) {
        dragging_ = false;
        TryMove(MoveOnPile(source == DragSource::Stock ? PILE_STOCK : PILE_UPCARD));
        if (game_.GetPhase() == phase) SlideBack(source, -1);
    } else {
        SlideBack(source, -1);
        dragging_ = false;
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
    EndSlide();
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
    switch (key) {
        case Qt::Key_Escape:
            if (dragging_) {
                EndDrag(true);
                return true;
            }
            // The Cancel of a client's wait, which takes no keyboard focus.
            if (!cancelButton_->isHidden()) {
                cancelButton_->click();
                return true;
            }
            // Stop waiting for a lost opponent; also without keyboard focus.
            if (giveUpButton_ && !giveUpButton_->isHidden()) {
                giveUpButton_->click();
                return true;
            }
            return false;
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
            ClickSlot(focusSlot_);
            view_->update();
            return true;
        }
        case Qt::Key_S:
            TryMove(Move::TakeStock());
            return true;
        case Qt::Key_U:
            // Only a take: with a card to discard the pile would take it.
            TryMove(Move::TakeUpcard());
            return true;
        case Qt::Key_D:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Only a discard: in a draw phase the discard pile would be a take.
            TryMove(Move::Discard(game_.FirstRaisedSlot()));
            return true;
        case Qt::Key_K:
            TryMove(Move::Knock(game_.FirstRaisedSlot()));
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
    if (!dragging_ && !SlidingBack() && !FocusMarkShown()) return;
    if (FocusMarkShown() && focusSlot_ < kHandSlots &&
        game_.players[0].slots[focusSlot_].present == FLAG_YES) {
        const Rect s = SlotRect(0, focusSlot_);
        // The part of the card no other card covers.
        int width = kCardWidth;
        for (int j = focusSlot_ + 1; j < kHandSlots; ++j)
            if (game_.players[0].slots[j].present == FLAG_YES) {
                width = std::min(kCardWidth, SlotRect(0, j).left - s.left);
                break;
            }
        // Two bands of at least 3 screen pixels each whatever the table's
        // scale, black outside and yellow inside: one of them stands out on
        // a white face, a dark back and the green table alike.
        const QRect card(FromTable(QPoint(s.left, s.top)),
                         FromTable(QPoint(s.left + width, s.bottom)) - QPoint(1, 1));
        const int band = FocusBandWidth();
        auto ring = [&p](const QRect& r, int t, const QColor& color) {
            p.fillRect(QRect(r.left(), r.top(), r.width(), t), color);
            p.fillRect(QRect(r.left(), r.bottom() - t + 1, r.width(), t), color);
            p.fillRect(QRect(r.left(), r.top(), t, r.height()), color);
            p.fillRect(QRect(r.right() - t + 1, r.top(), t, r.height()), color);
        };
        ring(card, band, Qt::black);
        ring(card.adjusted(band, band, -band, -band), band, QColor(kFocusYellow));
    }
    // The carried card and the place it would land on go above everything.
    p.save();
    const QRect table = TableRect();
    p.translate(table.topLeft());
    p.scale(scale_, scale_);
    if (const int target = DropTarget(); target >= 0) {
        // The place the card would land on, outlined while the card is over it.
        const Rect r = target == kDropOnHand ? Rect{SlotRect(0, 0).left, SlotRect(0, 0).top,
                                                    SlotRect(0, kHandSlots - 1).right, SlotRect(0, 0).bottom}
                                             : PileRect(target);
        QPen pen(QColor(255, 230, 0), 3);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(r.left - 2.5, r.top - 2.5, r.right - r.left + 5, r.bottom - r.top + 5));
    }
    if (dragging_ || SlidingBack()) {
        const QPointF at = CarriedCardAt();
        const QPoint corner(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
        p.drawImage(corner, cardFrame_);
        const QImage* picture = PictureOf(dragCard_);
        if (picture && !picture->isNull()) p.drawImage(corner + QPoint(1, 2), *picture);
    }
    p.restore();
}

int TableWindow::FocusBandWidth() const {
    return std::max(3, static_cast<int>(std::lround(2 * scale_)));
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
    else
        NotifyTableAccessibility(this);
}

}  // namespace gin
