#include "CardImages.h"

#include "ClientResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Rank 1 (ace) to 13 (king) and suit position 0 spades, 1 clubs, 2 diamonds,
// 3 hearts of a card code 1..52.
struct RankSuit {
    int rank;
    int suit;
};

RankSuit Decode(uint8_t code) {
    if (code >= 49) return {1, code - 49};
    return {2 + (code - 1) / 4, (code - 1) % 4};
}

bool IsFaceCode(uint8_t code) {
    return code >= 1 && code <= 52;
}

const char* const kSuitNames[4] = {"spade", "club", "diamond", "heart"};

constexpr const char* kDeckRelativePath = "carddecks/svg-standard/standard.svgz";

// The blank card of the KDE deck is a 70 x 95 rectangle with a 1 pixel
// outline, so each card element covers 71 x 96 deck units: exactly the card
// box of our table. Mapping that box onto our own, the 69 x 92 picture is the
// part of it that starts 1 unit right and 2 units down; the deck's outline
// falls outside and the table draws its own.
const QRectF kDeckCardTarget(-1.0, -2.0, 71.0, 96.0);

QImage NewCardImage(qreal dpr) {
    const int w = static_cast<int>(std::lround(CardImages::CARD_IMAGE_WIDTH * dpr));
    const int h = static_cast<int>(std::lround(CardImages::CARD_IMAGE_HEIGHT * dpr));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, a painter on the image works in logical pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    return image;
}

quint64 CacheKey(int kind, int number, qreal dpr) {
    // Ratios are kept to a thousandth, enough to tell 1.25 from 1.3.
    const auto milli = static_cast<quint64>(std::llround(dpr * 1000.0));
    return (static_cast<quint64>(kind) << 48) | (static_cast<quint64>(number) << 32) | milli;
}

// Suit symbols as paths in a box from (-1, -1) to (1, 1), point up.
QPainterPath SuitPath(int suit) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    switch (suit) {
        case 0:  // spade
            path.moveTo(0.0, -1.0);
            path.cubicTo(0.3, -0.6, 1.0, -0.3, 1.0, 0.22);
            path.cubicTo(1.0, 0.68, 0.42, 0.82, 0.1, 0.42);
            path.cubicTo(0.12, 0.7, 0.22, 0.88, 0.42, 1.0);
            path.lineTo(-0.42, 1.0);
            path.cubicTo(-0.22, 0.88, -0.12, 0.7, -0.1, 0.42);
            path.cubicTo(-0.42, 0.82, -1.0, 0.68, -1.0, 0.22);
            path.cubicTo(-1.0, -0.3, -0.3, -0.6, 0.0, -1.0);
            path.closeSubpath();
            break;
        case 1:  // club
            path.addEllipse(QPointF(0.0, -0.5), 0.44, 0.44);
            path.addEllipse(QPointF(-0.52, 0.14), 0.44, 0.44);
            path.addEllipse(QPointF(0.52, 0.14), 0.44, 0.44);
            path.addRect(QRectF(-0.2, -0.3, 0.4, 0.5));
            path.moveTo(-0.08, 0.2);
            path.cubicTo(-0.1, 0.6, -0.2, 0.86, -0.42, 1.0);
            path.lineTo(0.42, 1.0);
            path.cubicTo(0.2, 0.86, 0.1, 0.6, 0.08, 0.2);
            path.closeSubpath();
            break;
        case 2:  // diamond
            path.moveTo(0.0, -1.0);
            path.lineTo(0.74, 0.0);
            path.lineTo(0.0, 1.0);
            path.lineTo(-0.74, 0.0);
            path.closeSubpath();
            break;
        default:  // heart
            path.moveTo(0.0, 0.95);
            path.cubicTo(-0.35, 0.55, -1.0, 0.2, -1.0, -0.38);
            path.cubicTo(-1.0, -0.9, -0.32, -1.08, 0.0, -0.55);
            path.cubicTo(0.32, -1.08, 1.0, -0.9, 1.0, -0.38);
            path.cubicTo(1.0, 0.2, 0.35, 0.55, 0.0, 0.95);
            path.closeSubpath();
            break;
    }
    return path;
}

QColor SuitColor(int suit) {
    return suit >= 2 ? QColor(200, 16, 30) : QColor(0, 0, 0);
}

// Draws a suit symbol of the given half height centred at c, upside down when
// flipped (as the pips of the lower half of a card are).
void DrawPip(QPainter& p, int suit, QPointF c, qreal halfHeight, bool flipped) {
    p.save();
    p.translate(c);
    p.scale(halfHeight, flipped ? -halfHeight : halfHeight);
    p.fillPath(SuitPath(suit), SuitColor(suit));
    p.restore();
}

QString RankText(int rank) {
    switch (rank) {
        case 1:
            return QStringLiteral("A");
        case 11:
            return QStringLiteral("J");
        case 12:
            return QStringLiteral("Q");
        case 13:
            return QStringLiteral("K");
        default:
            return QString::number(rank);
    }
}

// Pip positions of the number cards two to ten: column (0 left, 1 middle,
// 2 right) and height (0 top row .. 6 bottom row, in sixths of the pip area).
struct PipPlace {
    int column;
    int row;
};

int PipLayout(int rank, PipPlace* out) {
    static const PipPlace two[] = {{1, 0}, {1, 6}};
    static const PipPlace three[] = {{1, 0}, {1, 3}, {1, 6}};
    static const PipPlace four[] = {{0, 0}, {2, 0}, {0, 6}, {2, 6}};
    static const PipPlace five[] = {{0, 0}, {2, 0}, {1, 3}, {0, 6}, {2, 6}};
    static const PipPlace six[] = {{0, 0}, {2, 0}, {0, 3}, {2, 3}, {0, 6}, {2, 6}};
    static const PipPlace seven[] = {{0, 0}, {2, 0}, {1, 1}, {0, 3}, {2, 3}, {0, 6}, {2, 6}};
    static const PipPlace eight[] = {{0, 0}, {2, 0}, {1, 1}, {0, 3}, {2, 3}, {1, 5}, {0, 6}, {2, 6}};
    static const PipPlace nine[] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 3}, {0, 4}, {2, 4}, {0, 6}, {2, 6}};
    static const PipPlace ten[] = {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2},
                                   {0, 4}, {2, 4}, {1, 5}, {0, 6}, {2, 6}};
    static const PipPlace* const layouts[] = {two, three, four, five, six, seven, eight, nine, ten};
    const PipPlace* layout = layouts[rank - 2];
    for (int i = 0; i < rank; ++i) out[i] = layout[i];
    return rank;
}

}  // namespace

CardImages::CardImages(const QString& deckPath) {
    InitClientResources();
    if (!LoadDeck(deckPath.isEmpty() ? FindStandardDeck() : deckPath)) {
        qWarning().noquote() << "gin: the KDE card deck (" + QString::fromLatin1(kDeckRelativePath) +
                                    ", Debian package kdegames-card-data-kf5) was not found; "
                                    "drawing plain card faces instead";
    }
}

CardImages::~CardImages() = default;

bool CardImages::LoadDeck(const QString& path) {
    svg_.reset();
    deckPath_.clear();
    if (path.isEmpty()) return false;
    auto renderer = std::make_unique<QSvgRenderer>(path);
    // Every face must be there, or the table would show blank cards.
    bool complete = renderer->isValid();
    for (uint8_t code = 1; complete && code <= 52; ++code)
        complete = renderer->elementExists(SvgElementId(code));
    if (!complete) return false;
    svg_ = std::move(renderer);
    deckPath_ = path;
    return true;
}

bool CardImages::SetDeck(const QString& deckPath) {
    if (deckPath == deckPath_ && svg_) return true;
    const bool used = LoadDeck(deckPath);
    // The faces are rendered again from the new deck; the backs stay.
    for (auto e = cache_.begin(); e != cache_.end();)
        e = (e.key() >> 48) == 1 ? cache_.erase(e) : std::next(e);
    return used;
}

QList<CardImages::Deck> CardImages::InstalledDecks() {
    QList<Deck> decks;
    const QStringList roots = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("carddecks"), QStandardPaths::LocateDirectory);
    for (const QString& root : roots) {
        const QStringList ids =
            QDir(root).entryList({QStringLiteral("svg-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& id : ids) {
            if (std::any_of(decks.cbegin(), decks.cend(), [&id](const Deck& d) { return d.id == id; }))
                continue;
            const QDir dir(root + QLatin1Char('/') + id);
            QFile index(dir.filePath(QStringLiteral("index.desktop")));
            if (!index.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
            Deck deck{id, QString(), QString()};
            while (!index.atEnd()) {
                const QString line = QString::fromUtf8(index.readLine(4096)).trimmed();
                if (line.startsWith(QLatin1String("Name=")))
                    deck.name = line.mid(5).trimmed();
                else if (line.startsWith(QLatin1String("SVG="))) {
                    // A bare file name beside the index, nothing elsewhere.
                    const QString file = line.mid(4).trimmed();
                    if (!file.isEmpty() && !file.contains(QLatin1Char('/')) &&
                        !file.startsWith(QLatin1Char('.')))
                        deck.path = dir.filePath(file);
                }
            }
            if (deck.path.isEmpty() || !QFileInfo(deck.path).isFile()) continue;
            if (deck.name.isEmpty()) deck.name = id.mid(4);
            decks.append(deck);
        }
    }
    std::sort(decks.begin(), decks.end(),
              [](const Deck& a, const Deck& b) { return QString::localeAwareCompare(a.name, b.name) < 0; });
    return decks;
}

QString CardImages::FindDeck(const QString& id) {
    for (const Deck& deck : InstalledDecks())
        if (deck.id == id) return deck.path;
    return QString();
}

QString CardImages::ChooseDeck(const QString& id, const std::function<bool(const QString&)>& use) {
    QString path;
    if (!id.isEmpty()) {
        path = FindDeck(id);
        if (path.isEmpty()) path = FindDeck(QString::fromLatin1(kDefaultDeck));
    }
    if (use && !use(path) && !path.isEmpty()) {
        path = FindDeck(QString::fromLatin1(kDefaultDeck));
        if (!use(path)) path.clear();
    }
    return path;
}

QString CardImages::FindStandardDeck() {
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QString::fromLatin1(kDeckRelativePath));
}

QString CardImages::SvgElementId(uint8_t code) {
    if (!IsFaceCode(code)) return QString();
    const RankSuit rs = Decode(code);
    QString rank;
    switch (rs.rank) {
        case 11:
            rank = QStringLiteral("jack");
            break;
        case 12:
            rank = QStringLiteral("queen");
            break;
        case 13:
            rank = QStringLiteral("king");
            break;
        default:
            rank = QString::number(rs.rank);
            break;
    }
    return rank + QLatin1Char('_') + QLatin1String(kSuitNames[rs.suit]);
}

QPixmap CardImages::Cached(int kind, int number, qreal dpr) {
    const quint64 key = CacheKey(kind, number, dpr);
    // Pictures are kept for the few ratios last asked for, and those of other
    // ratios than the one asked for now only within a budget, the largest let
    // go first: a window resized through many table sizes does not keep a
    // deck for each of them, nor the pictures of a large size no longer shown.
    const quint64 milli = key & 0xffffffffu;
    if (ratios_.isEmpty() || ratios_.back() != milli) {
        ratios_.removeOne(milli);
        ratios_.append(milli);
        auto drop = [this](quint64 dropped) {
            ratios_.removeOne(dropped);
            for (auto e = cache_.begin(); e != cache_.end();)
                e = (e.key() & 0xffffffffu) == dropped ? cache_.erase(e) : std::next(e);
        };
        for (;;) {
            QHash<quint64, qint64> bytes;
            qint64 total = 0;
            for (auto e = cache_.cbegin(); e != cache_.cend(); ++e) {
                if ((e.key() & 0xffffffffu) == milli) continue;
                const qint64 size = qint64(e->width()) * e->height() * std::max(e->depth(), 8) / 8;
                bytes[e.key() & 0xffffffffu] += size;
                total += size;
            }
            if (total <= kKeptBytes) break;
            auto largest = bytes.cbegin();
            for (auto b = bytes.cbegin(); b != bytes.cend(); ++b)
                if (b.value() > largest.value()) largest = b;
            drop(largest.key());
        }
        while (ratios_.size() > kKeptRatios) drop(ratios_.front());
    }
    const auto it = cache_.constFind(key);
    if (it != cache_.constEnd()) return *it;
    QPixmap pixmap = kind == 1 ? RenderFace(static_cast<uint8_t>(number), dpr) : RenderBack(number, dpr);
    cache_.insert(key, pixmap);
    return pixmap;
}

QList<qreal> CardImages::CachedRatios() const {
    QList<qreal> ratios;
    for (quint64 milli : ratios_) ratios.append(qreal(milli) / 1000.0);
    return ratios;
}

QPixmap CardImages::Face(uint8_t code, qreal dpr) {
    if (!IsFaceCode(code) || !(dpr > 0.0)) return QPixmap();
    return Cached(1, code, dpr);
}

QPixmap CardImages::Back(int resource, qreal dpr) {
    if (resource < BACK_FIRST || resource > BACK_LAST) resource = BACK_FIRST;
    if (!(dpr > 0.0)) return QPixmap();
    return Cached(2, resource, dpr);
}

QPixmap CardImages::RenderFace(uint8_t code, qreal dpr) {
    QImage image = NewCardImage(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (svg_) {
        svg_->render(&p, SvgElementId(code), kDeckCardTarget);
    } else {
        const RankSuit rs = Decode(code);
        DrawFallbackFace(p, rs.rank, rs.suit);
    }
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap CardImages::RenderBack(int resource, qreal dpr) {
    QImage image = NewCardImage(dpr);
    QSvgRenderer renderer(BackResourcePath(resource));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, CARD_IMAGE_WIDTH, CARD_IMAGE_HEIGHT));
    p.end();
    return QPixmap::fromImage(image);
}

// A plain face in logical pixels of the 69 x 92 picture: the rank and a small
// suit in the top left corner and, turned round, in the bottom right; suit pips
// in the usual pattern for an ace and the numbers, a framed letter with the
// suit for the court cards.
void CardImages::DrawFallbackFace(QPainter& p, int rank, int suit) {
    const QColor color = SuitColor(suit);
    const QString text = RankText(rank);

    QFont indexFont(QStringLiteral("DejaVu Sans"));
    indexFont.setBold(true);
    indexFont.setPixelSize(11);
    if (text.size() > 1) indexFont.setStretch(QFont::Condensed);

    for (int corner = 0; corner < 2; ++corner) {
        p.save();
        if (corner == 1) {
            p.translate(CARD_IMAGE_WIDTH, CARD_IMAGE_HEIGHT);
            p.rotate(180);
        }
        p.setFont(indexFont);
        p.setPen(color);
        p.drawText(QRectF(0.5, 1.0, 13.0, 12.0), Qt::AlignHCenter | Qt::AlignVCenter, text);
        DrawPip(p, suit, QPointF(7.0, 18.0), 4.0, false);
        p.restore();
    }

    if (rank == 1) {
        DrawPip(p, suit, QPointF(34.5, 46.0), 15.0, false);
        return;
    }
    if (rank >= 11) {
        // A framed panel: the letter above, the suit in the middle, the letter
        // turned round below.
        const QRectF frame(15.5, 9.5, 38.0, 73.0);
        p.setPen(QPen(color, 1.0));
        p.setBrush(suit >= 2 ? QColor(253, 236, 236) : QColor(234, 237, 247));
        p.drawRoundedRect(frame, 2.0, 2.0);
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame.adjusted(2.5, 2.5, -2.5, -2.5));
        p.drawLine(QPointF(19.0, 46.0), QPointF(28.0, 46.0));
        p.drawLine(QPointF(41.0, 46.0), QPointF(50.0, 46.0));
        DrawPip(p, suit, QPointF(34.5, 46.0), 4.5, false);
        QFont courtFont(QStringLiteral("DejaVu Serif"));
        courtFont.setBold(true);
        courtFont.setPixelSize(21);
        p.setFont(courtFont);
        const QRectF letterBox(frame.left(), 15.0, frame.width(), 24.0);
        p.drawText(letterBox, Qt::AlignCenter, text);
        p.save();
        p.translate(CARD_IMAGE_WIDTH, CARD_IMAGE_HEIGHT);
        p.rotate(180);
        p.drawText(letterBox, Qt::AlignCenter, text);
        p.restore();
        return;
    }

    // Number cards: three columns and seven rows of pip places.
    PipPlace places[10];
    const int n = PipLayout(rank, places);
    const qreal columns[3] = {23.0, 34.5, 46.0};
    const qreal pipHalfHeight = rank >= 7 ? 5.3 : 6.0;
    const qreal top = 15.0;
    const qreal bottom = 77.0;
    for (int i = 0; i < n; ++i) {
        const qreal y = top + (bottom - top) * places[i].row / 6.0;
        DrawPip(p, suit, QPointF(columns[places[i].column], y), pipHalfHeight, places[i].row > 3);
    }
}
