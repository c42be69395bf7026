// TableWindow: the end of a hand on the table (both hands grouped into their
// melds, the unmatched cards framed), and where dialogs go beside the table.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "client/TableWindow.h"

namespace gin {

namespace {

constexpr int kMeldGap = 10;       // between two melds
constexpr int kUnmatchedGap = 20;  // before the unmatched cards
constexpr int kRightEdge = kTableWidth - 5;
const QColor kUnmatchedMark(255, 80, 40);
const QColor kPointsText(255, 255, 255);

}  // namespace

void TableWindow::BeginHandEndView() {
    // A card still carried when the hand ends goes back first.
    input_->EndDrag(false);
    for (int player = 0; player < 2; ++player) {
        HandEndLayout& layout = handEnd_[player];
        layout = HandEndLayout();
        const HandGrouping g = GroupHand(game_, player);
        layout.points = g.points;
        std::vector<std::vector<int>> groups = g.melds;
        if (!g.unmatched.empty()) groups.push_back(g.unmatched);
        const bool hasUnmatched = !g.unmatched.empty();
        int width = 0;
        for (std::size_t k = 0; k < groups.size(); ++k) {
            width += kCardSpacing * static_cast<int>(groups[k].size() - 1) + kCardWidth;
            if (k > 0) width += hasUnmatched && k + 1 == groups.size() ? kUnmatchedGap : kMeldGap;
        }
        int x = kHandLeft + width <= kRightEdge ? kHandLeft : std::max(5, kRightEdge - width);
        const int y = SlotRect(player, 0).top;
        for (std::size_t k = 0; k < groups.size(); ++k) {
            if (k > 0) x += hasUnmatched && k + 1 == groups.size() ? kUnmatchedGap : kMeldGap;
            const bool unmatched = hasUnmatched && k + 1 == groups.size();
            const int left = x;
            for (std::size_t i = 0; i < groups[k].size(); ++i) {
                layout.cards.push_back({groups[k][i], x});
                if (i + 1 < groups[k].size()) x += kCardSpacing;
            }
            x += kCardWidth;
            if (unmatched) layout.unmatched = QRect(left - 3, y - 3, x - left + 6, kCardHeight + 6);
        }
    }
    handEndView_ = true;
    Redraw();
}

void TableWindow::EndHandEndView() {
    if (!handEndView_) return;
    handEndView_ = false;
    Redraw();
}

void TableWindow::PaintHandEndMarks(QPainter& p) {
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int player = 0; player < 2; ++player) {
        const HandEndLayout& layout = handEnd_[player];
        if (!layout.unmatched.isEmpty()) {
            // A frame around the unmatched cards; at the table's bottom edge
            // the local hand's frame is open below.
            QPen pen(kUnmatchedMark, 2);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.drawRect(QRectF(layout.unmatched).adjusted(1, 1, -1, -1));
        }
        const Point name = NameOrigin(player);
        const QFontMetrics metrics(p.font());
        p.setPen(kPointsText);
        p.drawText(QRect(name.x, name.y + metrics.height(), kHandLeft - name.x - 4, metrics.height()),
                   Qt::AlignLeft | Qt::AlignTop,
                   QCoreApplication::translate("gin", "Unmatched: %1").arg(layout.points));
    }
    p.restore();
}

QRect TableWindow::HandsOnScreen(int player) const {
    // The cards as they lie now: grouped at the end of a hand, else in their slots.
    int left = kTableWidth;
    int right = 0;
    if (handEndView_) {
        for (const HandEndCard& c : handEnd_[player].cards) {
            left = std::min(left, c.x);
            right = std::max(right, c.x + kCardWidth);
        }
        if (!handEnd_[player].unmatched.isEmpty()) {
            left = std::min(left, handEnd_[player].unmatched.left());
            right = std::max(right, handEnd_[player].unmatched.right() + 1);
        }
    } else {
        for (int j = 0; j < kHandSlots; ++j)
            if (game_.players[player].slots[j].present == FLAG_YES) {
                left = std::min(left, int(SlotRect(player, j).left));
                right = std::max(right, int(SlotRect(player, j).right));
            }
    }
    if (right <= left) {
        left = kHandLeft;
        right = kHandLeft + kCardSpacing * (kHandSlots - 1) + kCardWidth;
    }
    const int y = player == 0 ? kLocalHandTop : kOpponentHandTop;
    const QPoint a = view_->mapToGlobal(FromTable(QPoint(left - 3, y - 3)));
    const QPoint b = view_->mapToGlobal(FromTable(QPoint(right + 3, y + kCardHeight + 3)));
    return QRect(a, b);
}

QRect TableWindow::PlayAreaOnScreen() const {
    const int right = kHandLeft + kCardSpacing * (kHandSlots - 1) + kCardWidth;
    const QPoint a = view_->mapToGlobal(FromTable(QPoint(kHandLeft - 3, kOpponentHandTop - 3)));
    const QPoint b = view_->mapToGlobal(FromTable(QPoint(right + 3, kLocalHandTop + kCardHeight + 3)));
    return QRect(a, b).united(HandsOnScreen(0)).united(HandsOnScreen(1));
}

QPoint PlaceBesideTable(const QRect& screen, const QRect& window, const QRect& playArea,
                        const QSize& dialog) {
    constexpr int gap = 8;
    const QPoint beside[] = {
        {window.right() + gap, window.top() + (window.height() - dialog.height()) / 2},
        {window.left() - gap - dialog.width(), window.top() + (window.height() - dialog.height()) / 2},
        {window.left() + (window.width() - dialog.width()) / 2, window.bottom() + gap},
        {window.left() + (window.width() - dialog.width()) / 2, window.top() - gap - dialog.height()},
    };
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
    const QPoint corners[] = {screen.topRight() - QPoint(dialog.width() - 1, 0), screen.topLeft(),
                              screen.bottomRight() - QPoint(dialog.width() - 1, dialog.height() - 1),
                              screen.bottomLeft() - QPoint(0, dialog.height() - 1)};
    for (QPoint at : corners) {
        const QRect r = onScreen(at);
        if (!r.intersects(playArea)) return r.topLeft();
    }
    return onScreen(corners[2]).topLeft();
}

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
    if (r.top() <= hands[1].bottom()) r.moveTop(hands[1].bottom() + 1);
    r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() - r.width())));
    return r.topLeft();
}

}  // namespace gin
