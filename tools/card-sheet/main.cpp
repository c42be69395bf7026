// card-sheet: writes one PNG with all 52 card faces (a row per suit, ace to
// king), the six card backs, the program's icon and its down-arrow pointer,
// each card framed in a white rounded card on the table green exactly as the
// table draws it.
//
//   card-sheet [--dpr RATIO] [--drawn | --deck FILE] OUTPUT.png
//
// --dpr renders at a device pixel ratio (default 2, as on a high-density
// screen); --drawn shows the faces the program draws itself when the KDE deck
// is missing; --deck takes the faces from another SVG deck file.
#include "CardImages.h"
#include "ClientResources.h"
#include "Cursors.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kMargin = 8;
constexpr int kStepX = 75;
constexpr int kStepY = 100;

// A card place as the table draws it: a 71 x 96 white rounded card with a
// black outline and the 69 x 92 picture at (1, 2) inside.
void DrawCard(QPainter& p, int x, int y, const QPixmap& picture) {
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(x + 0.5, y + 0.5, 70, 95), 3.5, 3.5);
    p.drawPixmap(QPointF(x + 1, y + 2), picture);
}

int Usage() {
    std::fprintf(stderr, "usage: card-sheet [--dpr RATIO] [--drawn | --deck FILE] OUTPUT.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    qreal dpr = 2.0;
    QString deck;
    QString output;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dpr") && i + 1 < args.size()) {
            bool ok = false;
            dpr = args[++i].toDouble(&ok);
            if (!ok || dpr < 0.5 || dpr > 8) return Usage();
        } else if (args[i] == QLatin1String("--deck") && i + 1 < args.size()) {
            deck = args[++i];
        } else if (args[i] == QLatin1String("--drawn")) {
            deck = QStringLiteral("/nonexistent/no-deck.svgz");
        } else if (output.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            output = args[i];
        } else {
            return Usage();
        }
    }
    if (output.isEmpty()) return Usage();

    CardImages images(deck);
    const int width = 2 * kMargin + 13 * kStepX - 4;
    const int height = 2 * kMargin + 5 * kStepY - 4;
    QImage sheet(static_cast<int>(std::lround(width * dpr)), static_cast<int>(std::lround(height * dpr)),
                 QImage::Format_RGB32);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(QColor(0, 130, 0));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);

    // Rows: spades, clubs, diamonds, hearts; columns: ace, two, ..., king.
    for (int suit = 0; suit < 4; ++suit) {
        for (int rank = 1; rank <= 13; ++rank) {
            const int code = rank == 1 ? 49 + suit : 1 + 4 * (rank - 2) + suit;
            DrawCard(p, kMargin + (rank - 1) * kStepX, kMargin + suit * kStepY,
                     images.Face(static_cast<uint8_t>(code), dpr));
        }
    }
    const int lastRow = kMargin + 4 * kStepY;
    for (int back = CardImages::BACK_FIRST; back <= CardImages::BACK_LAST; ++back) {
        DrawCard(p, kMargin + (back - CardImages::BACK_FIRST) * kStepX, lastRow, images.Back(back, dpr));
    }
    // The icon at 64 and 32 pixels, and the pointer on green and on white.
    InitClientResources();
    QSvgRenderer icon(QString::fromLatin1(ICON_RESOURCE_PATH));
    icon.render(&p, QRectF(kMargin + 6 * kStepX + 8, lastRow + 8, 64, 64));
    icon.render(&p, QRectF(kMargin + 6 * kStepX + 80, lastRow + 40, 32, 32));
    const QPixmap arrow = DownArrowPixmap(dpr);
    p.drawPixmap(QPointF(kMargin + 8 * kStepX, lastRow + 20), arrow);
    p.fillRect(QRectF(kMargin + 8 * kStepX + 40, lastRow + 20, 32, 32), Qt::white);
    p.drawPixmap(QPointF(kMargin + 8 * kStepX + 40, lastRow + 20), arrow);
    p.end();

    if (!sheet.save(output, "PNG")) {
        std::fprintf(stderr, "card-sheet: cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("card-sheet: wrote %s (%s faces)\n", qPrintable(output),
                images.UsingSvgDeck() ? "KDE deck" : "drawn");
    return 0;
}
