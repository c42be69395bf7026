// TableRenderer: the table image, the end-of-hand layout and what is painted
// above the table.
#include "client/TableRenderer.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "client/TableInput.h"
#include "client/TableLayout.h"
#include "rules/HandOutcome.h"

namespace gin {

namespace {

const QColor kTableGreen(0, 130, 0);
const QColor kTurnYellow(255, 255, 0);

}  // namespace

QFont TableFont() {
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12);
    return f;
}

QPushButton* NewTableButton(const QString& text, const QString& description, QWidget* table) {
    auto* button = new QPushButton(text, table);
    button->setFont(TableFont());
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleDescription(description);
    button->hide();
    return button;
}

namespace {

// A card picture as the table keeps it: laid on the white of the card once,
// in the table image's own format, so that drawing it is a plain copy.
QImage OpaqueCard(const QPixmap& picture, qreal dpr) {
    QImage image(QSize(69, 92) * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPixmap(QRect(0, 0, 69, 92), picture);
    return image;
}

constexpr int kMeldGap = 10;       // between two melds
constexpr int kUnmatchedGap = 20;  // before the unmatched cards
constexpr int kRightEdge = kTableWidth - 5;
const QColor kUnmatchedMark(255, 80, 40);
const QColor kPointsText(255, 255, 255);

}  // namespace

void TableRenderer::NewImage(qreal ratio) {
    ratio_ = ratio;
    image_ = QImage(QSize(kTableWidth, kImageHeight) * ratio, QImage::Format_RGB32);
    image_.setDevicePixelRatio(ratio);
    image_.fill(kTableGreen);
}

void TableRenderer::LoadPictures() {
    if (!source_ || !*source_) return;
    for (int code = 1; code <= kCardCount; ++code)
        pictures_[code] = OpaqueCard((*source_)(code, ratio_), ratio_);
    SetBack(back_);
}

void TableRenderer::SetBack(int resource) {
    back_ = resource >= 53 && resource <= 58 ? resource : 53;
    if (source_ && *source_) pictures_[kNoCard] = OpaqueCard((*source_)(back_, ratio_), ratio_);
}

void TableRenderer::Render(const GameState& game, const TableInput& input) {
    drawn_ = true;
    const qreal ratio = ratio_;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, kTableWidth, kImageHeight), kTableGreen);
    static const QFont font = TableFont();
    p.setFont(font);
    const QFontMetrics metrics(font);

    // The white card with its black rounded outline is the same for every
    // card: it is drawn once per pixel ratio and copied from then on.
    if (cardFrame_.isNull() || cardFrame_.devicePixelRatio() != ratio) {
        cardFrame_ = QImage(QSize(kCardWidth, kCardHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
        cardFrame_.setDevicePixelRatio(ratio);
        cardFrame_.fill(Qt::transparent);
        QPainter f(&cardFrame_);
        f.setPen(Qt::black);
        f.setBrush(Qt::white);
        f.drawRoundedRect(QRectF(0.5, 0.5, kCardWidth - 1, kCardHeight - 1), 3.5, 3.5);
    }
    auto drawCard = [&](int x, int y, const QImage* picture, bool raised) {
        p.drawImage(QPoint(x, y), cardFrame_);
        if (picture && !picture->isNull()) p.drawImage(QPoint(x + 1, y + 2), *picture);
        if (raised) {
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(QRect(x, y, kCardWidth, kCardHeight), Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    };

    // A hand's card shows its back while the hand is face down.
    auto handPicture = [this, &game](int player, int slot) {
        const PlayerRecord& pl = game.players[player];
        return PictureOf(pl.faceUp == FLAG_NO ? kNoCard : pl.slots[slot].card);
    };
    for (int player = 0; player < 2; ++player) {
        const PlayerRecord& pl = game.players[player];
        if (handEndView_) {
            // The end of a hand: the cards grouped into their melds (TableHandEnd.cpp).
            for (const HandEndCard& c : handEnd_[player].cards)
                drawCard(c.x, SlotRect(player, c.slot).top, handPicture(player, c.slot), false);
        }
        for (int j = 0; j < kHandSlots && !handEndView_; ++j) {
            const HandSlot& s = pl.slots[j];
            // A card carried by the pointer is drawn above the table instead.
            if (s.present != FLAG_YES || input.LiftedSlot(player, j)) continue;
            drawCard(SlotRect(player, j).left, SlotRect(player, j).top, handPicture(player, j),
                     s.raised == FLAG_YES);
        }
        p.setPen(pl.turnMark == FLAG_YES ? kTurnYellow : QColor(Qt::black));
        const Point name = NameOrigin(player);
        p.drawText(QRect(name.x, name.y, kTableWidth - name.x, metrics.height()),
                   Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(pl.name));
    }

    static const char* const labels[3] = {QT_TRANSLATE_NOOP("gin", "Knock"),
                                          QT_TRANSLATE_NOOP("gin", "Stock"),
                                          QT_TRANSLATE_NOOP("gin", "UpCard")};
    if (emptyPiles_[0].isNull() || emptyPiles_[0].devicePixelRatio() != ratio) {
        // An empty pile: the black rounded outline on green with the label
        // centred in it, each division truncated toward zero.
        for (int pile = 0; pile < 3; ++pile) {
            QImage& box = emptyPiles_[pile];
            box = QImage(QSize(kCardWidth, kCardHeight) * ratio, QImage::Format_RGB32);
            box.setDevicePixelRatio(ratio);
            box.fill(kTableGreen);
            QPainter b(&box);
            b.setFont(p.font());
            b.setPen(Qt::black);
            b.setBrush(kTableGreen);
            b.drawRoundedRect(QRectF(0.5, 0.5, kCardWidth - 1, kCardHeight - 1), 3.5, 3.5);
            const QString label = QCoreApplication::translate("gin", labels[pile]);
            const int w = metrics.horizontalAdvance(label);
            const int h = metrics.height();
            b.drawText(QRect((kCardWidth - w) / 2, (kCardHeight - h) / 2, w, h), Qt::AlignLeft | Qt::AlignTop,
                       label);
        }
    }
    for (int pile = 0; pile < 3; ++pile) {
        const HandSlot& s = game.piles[pile];
        const Rect at = PileRect(pile);
        // The box's corners outside the outline are table green either way.
        p.drawImage(QPoint(at.left, at.top), emptyPiles_[pile]);
        if (pile == PILE_UPCARD && input.UpcardLifted()) {
            // The upcard is carried: the card beneath it shows.
            const std::size_t n = game.discardPile.size();
            if (n >= 2) drawCard(at.left, at.top, PictureOf(game.discardPile[n - 2]), false);
            continue;
        }
        if (s.present == FLAG_YES) drawCard(at.left, at.top, PictureOf(s.card), s.raised == FLAG_YES);
    }
    if (handEndView_) PaintHandEndMarks(p, game);
    p.end();
}

void TableRenderer::BeginHandEnd(const GameState& game) {
    for (int player = 0; player < 2; ++player) {
        HandEndLayout& layout = handEnd_[player];
        layout = HandEndLayout();
        const HandGrouping g = GroupHand(game, player);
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
}

void TableRenderer::HandSpan(const GameState& game, int player, int& left, int& right) const {
    left = kTableWidth;
    right = 0;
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
            if (game.players[player].slots[j].present == FLAG_YES) {
                left = std::min(left, int(SlotRect(player, j).left));
                right = std::max(right, int(SlotRect(player, j).right));
            }
    }
}

void TableRenderer::PaintHandEndMarks(QPainter& p, const GameState&) const {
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

// ---------------------------------------------------------------------------
// What is drawn above the table: the carried card and the focus mark.

void TableRenderer::PaintOverlay(QPainter& p, const GameState& game, const TableInput& in,
                                 const TableViewport& viewport) const {
    if (!in.Dragging() && !in.SlidingBack() && !in.FocusMarkShown()) return;
    const int focusSlot = in.FocusSlot();
    if (in.FocusMarkShown() && focusSlot < kHandSlots &&
        game.players[0].slots[focusSlot].present == FLAG_YES) {
        const Rect s = SlotRect(0, focusSlot);
        // The part of the card no other card covers.
        int width = kCardWidth;
        for (int j = focusSlot + 1; j < kHandSlots; ++j)
            if (game.players[0].slots[j].present == FLAG_YES) {
                width = std::min(kCardWidth, SlotRect(0, j).left - s.left);
                break;
            }
        // Two bands of at least 3 screen pixels each whatever the table's
        // scale, black outside and yellow inside: one of them stands out on
        // a white face, a dark back and the green table alike.
        const QRect card(viewport.FromTable(QPoint(s.left, s.top)),
                         viewport.FromTable(QPoint(s.left + width, s.bottom)) - QPoint(1, 1));
        const int band = FocusBandWidth(viewport.scale);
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
    const QRect table = viewport.TableRect();
    p.translate(table.topLeft());
    p.scale(viewport.scale, viewport.scale);
    if (const int target = in.DropTarget(); target >= 0) {
        // The place the card would land on, outlined while the card is over it.
        const Rect r = target == TableInput::kDropOnHand
                           ? Rect{SlotRect(0, 0).left, SlotRect(0, 0).top, SlotRect(0, kHandSlots - 1).right,
                                  SlotRect(0, 0).bottom}
                           : PileRect(target);
        QPen pen(QColor(255, 230, 0), 3);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(r.left - 2.5, r.top - 2.5, r.right - r.left + 5, r.bottom - r.top + 5));
    }
    if (in.Dragging() || in.SlidingBack()) {
        const QPointF at = in.CarriedCardAt();
        const QPoint corner(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
        p.drawImage(corner, cardFrame_);
        const QImage* picture = PictureOf(in.CarriedCard());
        if (picture && !picture->isNull()) p.drawImage(corner + QPoint(1, 2), *picture);
    }
    p.restore();
}

int TableRenderer::FocusBandWidth(qreal scale) {
    return std::max(3, static_cast<int>(std::lround(2 * scale)));
}

}  // namespace gin
