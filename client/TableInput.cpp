// TableInput: clicks, drags, keys and the focus mark (the hand's order is in
// TableSort.cpp).
#include "client/TableInput.h"

#include <QApplication>

#include <algorithm>

#include "client/RefusalTexts.h"

namespace gin {

namespace {

// The phases in which a press on the stock can begin a drag.
bool DrawPhase(std::uint8_t phase) {
    return phase == PhaseStockOnly || phase == PhaseDraw;
}

// Differs from DrawPhase at both ends: the two upcard offers allow no drag from the stock, and
// PhaseStockOnly none from the upcard. PhaseDraw allows both.
bool UpcardPhase(std::uint8_t phase) {
    return phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw;
}

}  // namespace

// The redraw and update hooks are called without a test and must be set, since calling an empty
// std::function throws. The other hooks are tested before use and may be left empty.
TableInput::TableInput(GameState& game, MatchFlow& flow, Timers& timers, Hooks hooks)
    : game_(game), flow_(flow), timers_(timers), hooks_(std::move(hooks)) {}

// The callback of the slide's timer captures this object, so the timer must not outlive it.
TableInput::~TableInput() {
    if (slideTimer_ != kNoTimer) timers_.Kill(slideTimer_);
}

// ---------------------------------------------------------------------------
// Clicks and their refusals

void TableInput::ClickTable(int x, int y) {
    // Piles go through TryMove, so that a refused click is explained. OnLeftButtonDown would play
    // the same move but drop the reason.
    const Hit hit = HitTest(game_, Point{x, y});
    if (hit.area == Hit::Area::Pile)
        TryMove(MoveOnPile(hit.index));
    else
        OnLeftButtonDown(x, y);
}

// The common way in for clicks, drops and keys that play a move. It returns nothing: a caller that
// must know whether the move went through compares the phase before and after, as OnPointerRelease
// does. A refusal whose text is empty passes silently.
void TableInput::TryMove(const Move& move) {
    const LocalRefusal why = PlayLocal(move);
    if (why == LocalRefusal::None) return;
    const QString text = LocalRefusalText(why, move, game_);
    if (!text.isEmpty() && hooks_.refusal) hooks_.refusal(text);
}

// ---------------------------------------------------------------------------
// The click rules

void TableInput::SetArrowCursor() {
    if (hooks_.cursor) hooks_.cursor(false);
    downArrow_ = false;
}

void TableInput::SetDownCursor() {
    if (hooks_.cursor) hooks_.cursor(true);
    downArrow_ = true;
}

void TableInput::OnLeftButtonDown(int x, int y) {
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseIdle || phase == PhaseMoving) return;
    const Hit hit = HitTest(game_, Point{x, y});
    if (hit.area == Hit::Area::Hand)
        ClickSlot(hit.index);
    else if (hit.area == Hit::Area::Pile)
        PlayLocal(MoveOnPile(hit.index));
}

// With no card raised the clicked one is raised, and a click on the raised card lowers it. With
// another card raised the click moves that card. For a card raised in slot 5, a click on 5 lowers
// it, one on 4 does nothing, and one on 8 moves it. The phase is tested here too because the Space
// key comes in directly.
void TableInput::ClickSlot(int h) {
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseIdle || phase == PhaseMoving) return;
    const std::uint8_t raised = game_.FirstRaisedSlot();
    const bool selected = raised != kNoSlot;
    const int s = selected ? raised : -1;
    if (!selected || h == s) {
        game_.ToggleRaised(0, h);
        hooks_.redraw();
    } else if (h != s - 1) {
        SetArrowCursor();
        game_.MoveCardInHand(s, h);
        hooks_.redraw();
        if (hooks_.cardSound) hooks_.cardSound();
    }
}

// A pile clicked: the stock and, in a draw phase, the upcard are takes; the
// upcard in the discard phase and the knock pile lay down the raised card.
Move TableInput::MoveOnPile(int pile) const {
    // With no card raised this is kNoSlot, and the knock or discard carries it along; judging such
    // a move is left to flow_.Check in PlayLocal.
    const std::uint8_t raised = game_.FirstRaisedSlot();
    if (pile == PILE_STOCK) return Move::TakeStock();
    if (pile == PILE_UPCARD && game_.GetPhase() != PhaseDiscard) return Move::TakeUpcard();
    return pile == PILE_KNOCK ? Move::Knock(raised) : Move::Discard(raised);
}

// Asks in a fixed order: the phase, the pause, beforeMove, then the flow's rules. beforeMove
// therefore also runs for a move that Check goes on to refuse, and Check sees the state it leaves
// behind. None means that the move was handed to the flow.
LocalRefusal TableInput::PlayLocal(const Move& move) {
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseIdle || phase == PhaseMoving) return LocalRefusal::NotPlaying;
    if (hooks_.paused && hooks_.paused()) return LocalRefusal::NotPlaying;
    // The flow's rules decide whether the move is allowed.
    if (hooks_.beforeMove) hooks_.beforeMove();
    const LocalRefusal why = flow_.Check(move);
    if (why != LocalRefusal::None) return why;
    if (move.kind != MoveKind::TakeUpcard) SetArrowCursor();
    flow_.Play(move);
    return why;
}

// The cursor foretells a click: the down arrow appears where the raised card could be put. Without
// a raised card the cursor is left as it is.
void TableInput::OnMouseMove(int x, int y) {
    const std::uint8_t phase = game_.GetPhase();
    if (phase == PhaseIdle || phase == PhaseMoving) return;
    const std::uint8_t raised = game_.FirstRaisedSlot();
    if (raised == kNoSlot) return;
    const Hit hit = HitTest(game_, Point{x, y});
    const int s = raised;
    bool down = false;
    if (hit.area == Hit::Area::Hand) {
        // The same two slots that ClickSlot does not move to. With slot 5 raised, 4 and 5 keep the
        // plain arrow while 3 and 6 get the down arrow.
        down = hit.index != s && hit.index != s - 1;
    } else if (hit.area == Hit::Area::Pile && hit.index == PILE_UPCARD) {
        down = flow_.MayDiscard(raised);
    } else if (hit.area == Hit::Area::Pile && hit.index == PILE_KNOCK) {
        down = flow_.MayKnock(raised);
    }
    if (down)
        SetDownCursor();
    else
        SetArrowCursor();
}

// ---------------------------------------------------------------------------
// Dragging

bool TableInput::LiftedSlot(int player, int slot) const {
    // A card counts as lifted both while it is carried and while it slides home, so that its place
    // does not show it a second time. Cards of the other player are not dragged.
    if (player != 0) return false;
    return (dragging_ && pressSource_ == DragSource::Hand && slot == dragSlot_) ||
           (SlidingBack() && slideSource_ == DragSource::Hand && slot == slideSlot_);
}

bool TableInput::UpcardLifted() const {
    return (dragging_ && pressSource_ == DragSource::Upcard) ||
           (SlidingBack() && slideSource_ == DragSource::Upcard);
}

QPointF TableInput::CarriedCardAt() const {
    // The slide is asked about first and goes in a straight line: from x 300 to x 100, half of the
    // steps gives 200. The cast keeps the fraction, which integer division would turn into 0 until
    // the last step.
    if (SlidingBack()) return slideFrom_ + (slideTo_ - slideFrom_) * (double(slideStep_) / kSlideSteps);
    // The card's top left corner, not the pointer: gripped 20 right and 30 down inside the card, a
    // pointer at 250, 200 puts the card at 230, 170.
    return dragPoint_ - grabOffset_;
}

int TableInput::DropTarget() const {
    return DropTargetOf(pressSource_);
}

// The source is a parameter because OnPointerRelease clears pressSource_ before it asks. It must
// be asked while dragging_ is still set, otherwise the answer is -1.
int TableInput::DropTargetOf(DragSource source) const {
    if (!dragging_ || source == DragSource::None) return -1;
    const QPointF at = CarriedCardAt();
    const QRectF card(at.x(), at.y(), kCardWidth, kCardHeight);
    // The part of the carried card's own area that lies over the place: half of its width and four
    // fifths of its height make 0.4.
    auto share = [&card](const Rect& r) {
        const QRectF overlap = card.intersected(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
        return overlap.isEmpty() ? 0.0 : overlap.width() * overlap.height() / (kCardWidth * kCardHeight);
    };
    // A card from a pile has the whole row of slots as its target, including slots that are empty.
    if (source != DragSource::Hand) {
        const Rect hand{SlotRect(0, 0).left, SlotRect(0, 0).top, SlotRect(0, kHandSlots - 1).right,
                        SlotRect(0, 0).bottom};
        return share(hand) >= kDropShare ? kDropOnHand : -1;
    }
    int best = -1;
    double most = 0.0;
    // A pile must cover strictly more than the one before it, so with equal shares the knock pile,
    // listed first, is chosen.
    for (int pile : {PILE_KNOCK, PILE_UPCARD}) {
        const double covered = share(PileRect(pile));
        if (covered > most) {
            most = covered;
            best = pile;
        }
    }
    return most >= kDropShare ? best : -1;
}

// EndSlide has to come first: during a slide CarriedCardAt answers with the sliding card's place,
// and the new slide would start from there and not from the drop. Without an animation delay there
// is no slide, and the caller's redraw shows the card at home.
void TableInput::SlideBack(DragSource source, int slot) {
    EndSlide();
    const int pause = hooks_.animDelay ? hooks_.animDelay() : 0;
    if (pause <= 0) return;
    const Rect home = source == DragSource::Hand    ? SlotRect(0, slot)
                      : source == DragSource::Stock ? PileRect(PILE_STOCK)
                                                    : PileRect(PILE_UPCARD);
    slideFrom_ = CarriedCardAt();
    slideTo_ = QPointF(home.left, home.top);
    slideSource_ = source;
    slideSlot_ = slot;
    slideStep_ = 0;
    // The delay is spread over the steps in whole numbers, so a delay smaller than kSlideSteps
    // would give an interval of 0; the max makes that 1.
    slideTimer_ =
        timers_.Start(static_cast<uint32_t>(std::max(1, pause / kSlideSteps)), true, [this](TimerId) {
            // The last step asks for a redraw and not just an update, because the card is no
            // longer lifted and belongs to the table again.
            if (++slideStep_ >= kSlideSteps) {
                EndSlide();
                hooks_.redraw();
                return;
            }
            hooks_.update();
        });
}

void TableInput::EndSlide() {
    // Does nothing without a running slide, so callers need not ask first. Clearing the source and
    // the slot stops LiftedSlot and UpcardLifted from naming the card.
    if (slideTimer_ == kNoTimer) return;
    timers_.Kill(slideTimer_);
    slideTimer_ = kNoTimer;
    slideSource_ = DragSource::None;
    slideSlot_ = -1;
}

// A press on something that can be dragged is only remembered: it becomes a drag in OnPointerMove
// or a click in OnPointerRelease.
void TableInput::OnPointerPress(QPoint table, QPointF view) {
    keyUsed_ = false;
    // A card still sliding back is put in its place at once.
    const bool sliding = SlidingBack();
    // Clears what an earlier gesture left behind. The slide had to be noted before this call,
    // which stops it, and the redraw is made below only if there was one.
    EndDrag(false);
    if (sliding) hooks_.redraw();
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
    // Nothing here can be carried, as with the knock pile or the stock outside a draw phase, so
    // the click is made at once and a refused pile move is explained.
    if (pressSource_ == DragSource::None) {
        ClickTable(table.x(), table.y());
        return;
    }
    // The table point serves the later click and the grip on the card; the view point measures how
    // far the pointer has moved.
    pressTable_ = table;
    pressView_ = view;
    hooks_.update();
}

void TableInput::OnPointerMove(QPoint table, QPointF exact, QPointF view, bool buttonHeld) {
    if (pressSource_ != DragSource::None && buttonHeld && !dragging_) {
        const std::uint8_t phase = game_.GetPhase();
        // Measured in the view and not on the table, so the distance that starts a drag does not
        // change with the zoom.
        const QPointF moved = view - pressView_;
        if (phase != PhaseIdle && phase != PhaseMoving &&
            moved.manhattanLength() >= QApplication::startDragDistance()) {
            // The card is lifted: it leaves its place and follows the pointer.
            const int pile = pressSource_ == DragSource::Stock ? PILE_STOCK : PILE_UPCARD;
            const HandSlot& from =
                pressSource_ == DragSource::Hand ? game_.players[0].slots[dragSlot_] : game_.piles[pile];
            // The slot may have been emptied between the press and this move. The press is then
            // forgotten, and its release does nothing.
            if (pressSource_ == DragSource::Hand && from.present != FLAG_YES) {
                pressSource_ = DragSource::None;
                return;
            }
            // A card from the stock is carried as kNoCard, so its face is not given away before it
            // has been taken.
            dragCard_ = pressSource_ == DragSource::Hand     ? from.card
                        : pressSource_ == DragSource::Upcard ? game_.piles[PILE_UPCARD].card
                                                             : kNoCard;
            const Rect place = pressSource_ == DragSource::Hand ? SlotRect(0, dragSlot_) : PileRect(pile);
            grabOffset_ = QPointF(pressTable_.x() - place.left, pressTable_.y() - place.top);
            if (pressSource_ == DragSource::Hand) {
                // The dragged card is the selected one while it is carried.
                const std::uint8_t raised = game_.FirstRaisedSlot();
                // The earlier selection is kept for EndDragRestore. With slot 2 raised and slot 6
                // dragged, 2 is lowered, 6 is raised and 2 is remembered; dragging the raised card
                // itself toggles nothing.
                raisedBeforeDrag_ = raised == kNoSlot ? -1 : raised;
                if (raisedBeforeDrag_ >= 0 && raisedBeforeDrag_ != dragSlot_)
                    game_.ToggleRaised(0, raisedBeforeDrag_);
                if (raisedBeforeDrag_ != dragSlot_) game_.ToggleRaised(0, dragSlot_);
            }
            dragging_ = true;
            SetArrowCursor();
            hooks_.redraw();
        }
    }
    if (dragging_ && !buttonHeld) {
        // The button was let go where this window did not see it.
        EndDrag(true);
        return;
    }
    if (dragging_) {
        dragPoint_ = exact;
        hooks_.update();
        return;
    }
    // With a press pending that has not yet become a drag, the cursor is left alone.
    if (pressSource_ == DragSource::None || !buttonHeld) OnMouseMove(table.x(), table.y());
}

void TableInput::OnPointerRelease(QPoint table) {
    const DragSource source = pressSource_;
    pressSource_ = DragSource::None;
    if (source == DragSource::None) return;
    // The click uses the point of the press, so a small movement before the release cannot pick a
    // neighbouring card.
    if (!dragging_) {
        // Released where it was pressed: the click.
        ClickTable(pressTable_.x(), pressTable_.y());
        return;
    }
    // Kept to compare with the phase after TryMove; an unchanged phase is taken as a refusal.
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
            // The discard is named outright because MoveOnPile reads the upcard pile as a take
            // outside PhaseDiscard: a hand card dropped there in PhaseDraw would otherwise draw
            // the upcard.
            TryMove(target == PILE_UPCARD ? Move::Discard(game_.FirstRaisedSlot()) : MoveOnPile(target));
            if (game_.GetPhase() == phase) {
                // The selection is put back before the slide begins. The slide can still find its
                // start, since dragPoint_ and grabOffset_ keep their values after dragging_ is
                // cleared.
                EndDragRestore(s);
                SlideBack(DragSource::Hand, s);
            }
            hooks_.redraw();
            return;
        }
        // For rearranging the pointer decides, not the card's area. The carried card is the raised
        // one, so ClickSlot moves it; its own slot and the one before it are left out, as there.
        if (playing && present && onHand && h != s && h != s - 1) {
            dragging_ = false;
            ClickSlot(h);  // the rearranging rule
            hooks_.redraw();
            return;
        }
        // Dropped on no valid place: the card goes home and the earlier selection returns.
        SlideBack(DragSource::Hand, s);
        dragging_ = false;
        EndDragRestore(s);
        hooks_.redraw();
        return;
    }
    // A card of the stock or the upcard, dropped on the hand: that take.
    if (playing && target == kDropOnHand) {
        dragging_ = false;
        TryMove(MoveOnPile(source == DragSource::Stock ? PILE_STOCK : PILE_UPCARD));
        // The -1 says that no hand slot is involved; SlideBack finds the way home from the source
        // alone.
        if (game_.GetPhase() == phase) SlideBack(source, -1);
    } else {
        SlideBack(source, -1);
        dragging_ = false;
    }
    hooks_.redraw();
}

// A card carried back: the selection is what it was before the drag.
void TableInput::EndDragRestore(int slot) {
    // Each flag is tested before it is toggled, because ToggleRaised is used both to raise and to
    // lower, and a second call would undo the first. The earlier card is raised again only if it
    // is still in its slot.
    if (slot < 0 || slot >= kHandSlots) return;
    if (raisedBeforeDrag_ != slot && game_.players[0].slots[slot].raised == FLAG_YES)
        game_.ToggleRaised(0, slot);
    if (raisedBeforeDrag_ >= 0 && raisedBeforeDrag_ != slot &&
        game_.players[0].slots[raisedBeforeDrag_].present == FLAG_YES &&
        game_.players[0].slots[raisedBeforeDrag_].raised != FLAG_YES)
        game_.ToggleRaised(0, raisedBeforeDrag_);
    raisedBeforeDrag_ = -1;
}

// Stops a slide in any case, but a press that has not become a drag keeps its source and can still
// end as a click. Callers that repaint themselves pass false.
void TableInput::EndDrag(bool redraw) {
    EndSlide();
    if (!dragging_) return;
    dragging_ = false;
    if (pressSource_ == DragSource::Hand) EndDragRestore(dragSlot_);
    pressSource_ = DragSource::None;
    if (redraw) hooks_.redraw();
}

// ---------------------------------------------------------------------------
// Keys

void TableInput::MoveFocus(int key) {
    const HandSlot* slots = game_.players[0].slots;
    int first = -1;
    int last = -1;
    for (int j = 0; j < kHandSlots; ++j)
        if (slots[j].present == FLAG_YES) {
            if (first < 0) first = j;
            last = j;
        }
    // An empty hand has no place for the focus mark.
    if (first < 0) {
        focusSlot_ = -1;
        return;
    }
    // If the focused slot no longer holds a card, the raised card is the starting point, or none
    // if nothing is raised.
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
        // Without a starting point, Left enters the hand at its right end and Right at its left
        // end.
        at = key == Qt::Key_Left ? last : first;
    } else {
        // Empty slots are skipped and the ends do not wrap: with cards in slots 0, 1 and 3, Right
        // goes from 1 to 3 and then stays at 3.
        const int step = key == Qt::Key_Left ? -1 : 1;
        for (int j = at + step; j >= 0 && j < kHandSlots; j += step)
            if (slots[j].present == FLAG_YES) {
                at = j;
                break;
            }
    }
    focusSlot_ = at;
}

// True means that the key was used, even if its move was refused; the refusal is reported through
// TryMove. Keys not listed return false.
bool TableInput::OnTableKey(int key) {
    switch (key) {
        case Qt::Key_Escape:
            // A carried card comes first, so one Escape drops the drag and does not also cancel a
            // wait.
            if (dragging_) {
                EndDrag(true);
                return true;
            }
            // The Cancel of a client's wait, or Stop waiting for a lost
            // opponent, which take no keyboard focus.
            return hooks_.cancelWait && hooks_.cancelWait();
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            keyUsed_ = true;
            MoveFocus(key);
            hooks_.update();
            return true;
        case Qt::Key_Space: {
            keyUsed_ = true;
            // The focused card may have been played since the last key; Home then puts the focus
            // on the first card. Only an empty hand leaves it at -1.
            if (focusSlot_ < 0 || game_.players[0].slots[focusSlot_].present != FLAG_YES)
                MoveFocus(Qt::Key_Home);
            if (focusSlot_ < 0) return true;
            // The same rule as a mouse click: Space on a card raises it, Space again lowers it,
            // and Space on another card moves the raised one there.
            ClickSlot(focusSlot_);
            hooks_.update();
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
            if (hooks_.pass) hooks_.pass();
            return true;
        default:
            return false;
    }
}

}  // namespace gin
