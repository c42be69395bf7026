// The player's hands on the table: presses, drags and releases of the
// pointer, the keys, the keyboard's focus mark and the hand's own
// rearranging, each turned into the Move a click makes (match/Move.h) or
// into a raised or moved card of the hand.
//
// A press on a card of the hand, or on the stock or the upcard while a card
// may be drawn, waits: released where it was, it is the click it has always
// been; moved past the platform's drag distance, it lifts the card, which
// then follows the pointer above the table. Every drop and every key becomes
// the move a click would make, so drags, keys and clicks follow the same
// rules and send the same messages. A press anywhere else is a click at
// once. Points are in table units (client/TableLayout.h).
#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>

#include "cards/GameState.h"
#include "client/TableLayout.h"
#include "match/MatchFlow.h"
#include "platform/Timers.h"

namespace gin {

class TableInput {
  public:
    // What the input asks of the window around it.
    struct Hooks {
        std::function<void()> redraw;                 // the table drawn anew
        std::function<void()> update;                 // what lies above the table repainted
        std::function<void(const QString&)> refusal;  // why a move was refused
        std::function<void()> cardSound;              // a card moved in the hand
        std::function<void(bool down)> cursor;        // the arrow, or the down arrow
        std::function<void()> beforeMove;             // before the flow is asked about a move
        std::function<void()> pass;                   // P
        std::function<bool()> cancelWait;             // Escape outside a drag: true when taken
        std::function<bool()> paused;                 // true: no move is played now
        std::function<bool()> sortAllowed;            // beside the phase: the sorting commands apply
        std::function<int()> animDelay;               // the animation pause, ms
    };

    TableInput(GameState& game, MatchFlow& flow, Timers& timers, Hooks hooks);
    ~TableInput();
    TableInput(const TableInput&) = delete;
    TableInput& operator=(const TableInput&) = delete;

    // ---- clicks ----
    // The click rules at a table point: a card of the hand is raised or
    // lowered, or the raised card moves beside it; a pile plays its move.
    // A refused pile move changes nothing and says nothing.
    void OnLeftButtonDown(int x, int y);
    // A click as the mouse makes it: the click rules, and when a pile click
    // was refused, why.
    void ClickTable(int x, int y);
    // The pointer over the table with no button held: the down arrow where
    // a click would lay the raised card down or move it.
    void OnMouseMove(int x, int y);
    bool DownArrowShown() const { return downArrow_; }

    // ---- the pointer ----
    // `table` the pointer in table units (rounded down), `exact` unrounded,
    // `view` in the view's pixels (the drag distance is measured there).
    void OnPointerPress(QPoint table, QPointF view);
    void OnPointerMove(QPoint table, QPointF exact, QPointF view, bool buttonHeld);
    void OnPointerRelease(QPoint table);
    bool Dragging() const { return dragging_; }
    // Where a carried card would land: the pile its picture overlaps most
    // (PILE_UPCARD to discard, PILE_KNOCK to knock, for a card of the hand),
    // or kDropOnHand for a card taken from a pile, once it covers at least
    // kDropShare of a card; -1 for none. The target is outlined meanwhile.
    static constexpr int kDropOnHand = 3;
    static constexpr double kDropShare = 0.3;
    int DropTarget() const;
    // A card dropped where nothing takes it, or refused, slides back to its
    // place within one animation pause, in kSlideSteps steps.
    static constexpr int kSlideSteps = 6;
    bool SlidingBack() const { return slideTimer_ != kNoTimer; }
    // The top left corner of the carried or sliding card, in table units,
    // and the card (kNoCard for the stock's face-down card).
    QPointF CarriedCardAt() const;
    CardCode CarriedCard() const { return dragCard_; }
    // A card of player 0's hand, or the upcard, is off its place while it is
    // carried or slides back: the table leaves its place empty.
    bool LiftedSlot(int player, int slot) const;
    bool UpcardLifted() const;
    // A carried or sliding card is put back at once (the end of a hand, a new press).
    void EndDrag(bool redraw);

    // ---- keys ----
    // A key on the table; true when it was taken.
    bool OnTableKey(int key);
    // The hand slot under the keyboard's focus mark, -1 for none; the mark
    // shows from the first key until the next press of the pointer.
    int FocusSlot() const { return focusSlot_; }
    bool FocusMarkShown() const { return keyUsed_ && focusSlot_ >= 0; }

    // ---- the hand's order (TableSort.cpp) ----
    // The own hand's cards in another order among the slots that hold them,
    // the selection and the focus mark kept with their cards. By melds: the
    // melds the engine's count keeps, left to right (with eleven cards, those
    // of the best ten), then the other cards by suit and rank; otherwise by
    // rank alone. Nothing is sent: the next discard's snapshot carries the
    // order.
    void SortHand(bool byMelds);
    bool SortAllowed() const;

    // Plays a move of the player's (a click, a key, a drop) or, refused, says why.
    void TryMove(const Move& move);

  private:
    enum class DragSource { None, Hand, Stock, Upcard };

    void ClickSlot(int slot);
    Move MoveOnPile(int pile) const;
    LocalRefusal PlayLocal(const Move& move);
    void SetArrowCursor();
    void SetDownCursor();
    void EndDragRestore(int slot);
    void MoveFocus(int key);
    void SlideBack(DragSource source, int slot);
    int DropTargetOf(DragSource source) const;
    void EndSlide();

    GameState& game_;
    MatchFlow& flow_;
    Timers& timers_;
    Hooks hooks_;

    bool downArrow_ = false;
    DragSource pressSource_ = DragSource::None;
    bool dragging_ = false;
    // The card sliding back after a drop: where it was let go, where it goes.
    TimerId slideTimer_ = kNoTimer;
    DragSource slideSource_ = DragSource::None;
    int slideSlot_ = -1;
    int slideStep_ = 0;
    QPointF slideFrom_;
    QPointF slideTo_;
    int dragSlot_ = -1;
    int raisedBeforeDrag_ = -1;
    QPoint pressTable_;
    QPointF pressView_;
    QPointF dragPoint_;   // the pointer, in table units
    QPointF grabOffset_;  // the pointer's place on the card
    CardCode dragCard_ = 0;
    int focusSlot_ = -1;
    bool keyUsed_ = false;
};

}  // namespace gin
