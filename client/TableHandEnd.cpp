// TableWindow: where the hands lie on the screen, and where dialogs go
// beside the table.
#include <QWidget>

#include <algorithm>

#include "client/TableWindow.h"

namespace gin {

// The result is in global screen coordinates: table units go through the viewport into the view,
// and from there to the screen. Player 0 is the lower, local hand.
QRect TableWindow::HandsOnScreen(int player) const {
    // The cards as they lie now: grouped at the end of a hand, else in their slots.
    int left = 0;
    int right = 0;
    renderer_.HandSpan(game_, player, left, right);
    // No usable span, for example both ends still 0, means the full row of slots. The last slot
    // begins kHandSlots - 1 spacings after the first, and its card adds one whole width.
    if (right <= left) {
        left = kHandLeft;
        right = kHandLeft + kCardSpacing * (kHandSlots - 1) + kCardWidth;
    }
    const int y = player == 0 ? kLocalHandTop : kOpponentHandTop;
    // The margin of 3 is added in table units, before the conversion, so it grows and shrinks with
    // the zoom.
    const QPoint a = view_->mapToGlobal(zoom_->Viewport().FromTable(QPoint(left - 3, y - 3)));
    const QPoint b = view_->mapToGlobal(zoom_->Viewport().FromTable(QPoint(right + 3, y + kCardHeight + 3)));
    return QRect(a, b);
}

// Spans from the top of the opponent's row to the bottom of the local one, with the piles between
// them. The hands are united with it because grouped cards may reach beyond the row of slots.
QRect TableWindow::PlayAreaOnScreen() const {
    const int right = kHandLeft + kCardSpacing * (kHandSlots - 1) + kCardWidth;
    const QPoint a =
        view_->mapToGlobal(zoom_->Viewport().FromTable(QPoint(kHandLeft - 3, kOpponentHandTop - 3)));
    const QPoint b =
        view_->mapToGlobal(zoom_->Viewport().FromTable(QPoint(right + 3, kLocalHandTop + kCardHeight + 3)));
    return QRect(a, b).united(HandsOnScreen(0)).united(HandsOnScreen(1));
}

// Tries the four sides clear of the whole window, then the same sides clear of the play area
// alone, then the screen's corners.
QPoint PlaceBesideTable(const QRect& screen, const QRect& window, const QRect& playArea,
                        const QSize& dialog) {
    constexpr int gap = 8;
    // In order of preference: right, left, below, above. A window at left 100, top 50, 800 by 600,
    // has right() 899, so a dialog 200 high goes to x 907, y 250.
    const QPoint beside[] = {
        {window.right() + gap, window.top() + (window.height() - dialog.height()) / 2},
        {window.left() - gap - dialog.width(), window.top() + (window.height() - dialog.height()) / 2},
        {window.left() + (window.width() - dialog.width()) / 2, window.bottom() + gap},
        {window.left() + (window.width() - dialog.width()) / 2, window.top() - gap - dialog.height()},
    };
    // Shifts the dialog no further than needed. One larger than the screen still sticks out, which
    // is why the loop tests contains() as well.
    auto onScreen = [&](QPoint at) {
        QRect r(at, dialog);
        if (r.top() < screen.top()) r.moveTop(screen.top());
        if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
        if (r.left() < screen.left()) r.moveLeft(screen.left());
        if (r.right() > screen.right()) r.moveRight(screen.right());
        return r;
    };
    for (const QRect& avoid : {window, playArea})
        for (QPoint at : beside) {
            const QRect r = onScreen(at);
            if (screen.contains(r) && !r.intersects(avoid)) return r.topLeft();
        }
    // The edges of a QRect are inclusive, hence the - 1: on a screen with right() 1919 a dialog
    // 400 wide starts at 1520 and ends at 1919.
    const QPoint corners[] = {screen.topRight() - QPoint(dialog.width() - 1, 0), screen.topLeft(),
                              screen.bottomRight() - QPoint(dialog.width() - 1, dialog.height() - 1),
                              screen.bottomLeft() - QPoint(0, dialog.height() - 1)};
    for (QPoint at : corners) {
        const QRect r = onScreen(at);
        if (!r.intersects(playArea)) return r.topLeft();
    }
    // Each corner touches the play area, so the dialog covers part of it from the bottom right.
    return onScreen(corners[2]).topLeft();
}

// Looser than PlaceBesideTable: the dialog may cover the window, but neither hand. hands[1] must
// be the upper hand and hands[0] the lower, as the fallback works from the gap between them.
QPoint PlaceBesideHands(const QRect& screen, const QRect& window, const QRect hands[2], const QSize& dialog) {
    constexpr int gap = 8;
    const QPoint candidates[] = {
        {window.right() + gap, window.top() + (window.height() - dialog.height()) / 2},
        {window.left() - gap - dialog.width(), window.top() + (window.height() - dialog.height()) / 2},
        {window.left() + (window.width() - dialog.width()) / 2, window.bottom() + gap},
        {window.left() + (window.width() - dialog.width()) / 2, window.top() - gap - dialog.height()},
    };
    for (QPoint at : candidates) {
        QRect r(at, dialog);
        // Kept on the screen along the window's side.
        if (r.top() < screen.top()) r.moveTop(screen.top());
        if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
        if (r.left() < screen.left()) r.moveLeft(screen.left());
        if (r.right() > screen.right()) r.moveRight(screen.right());
        if (screen.contains(r) && !r.intersects(hands[0]) && !r.intersects(hands[1])) return r.topLeft();
    }
    // No room around the window: between the hands, over the piles.
    const int middle = (hands[1].bottom() + hands[0].top()) / 2;
    QRect r(QPoint(window.left() + (window.width() - dialog.width()) / 2, middle - dialog.height() / 2),
            dialog);
    // With the upper hand ending at 200 and the lower starting at 400, the middle is 300. A dialog
    // 150 high starts at 225; one 240 high would start at 180 and is moved to 201, so the upper
    // hand stays visible and the overlap falls on the lower one.
    if (r.top() <= hands[1].bottom()) r.moveTop(hands[1].bottom() + 1);
    // The left edge is applied last and wins, so a dialog wider than the screen keeps its left
    // side visible.
    r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() - r.width())));
    return r.topLeft();
}

}  // namespace gin
