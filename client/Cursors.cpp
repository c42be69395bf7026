/*
 * Draws the down-arrow pointer from its SVG resource and makes a QCursor of it. Picture and hot
 * spot are scaled by the same pixel ratio, so the hot spot stays on the same point of the arrow,
 * to within rounding.
 */
#include "Cursors.h"

#include "ClientResources.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>

#include <cmath>

QPixmap DownArrowPixmap(qreal dpr) {
    InitClientResources();
    const int side = static_cast<int>(std::lround(DOWN_ARROW_SIZE * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in logical pixels, so the target rectangle below is not
    // multiplied by dpr.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/cursors/down-arrow.svg"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, DOWN_ARROW_SIZE, DOWN_ARROW_SIZE));
    p.end();
    return QPixmap::fromImage(image);
}

QPoint DownArrowHotSpot(qreal dpr) {
    return QPoint(static_cast<int>(std::lround(DOWN_ARROW_HOT_X * dpr)),
                  static_cast<int>(std::lround(DOWN_ARROW_HOT_Y * dpr)));
}

QCursor DownArrowCursor(qreal dpr) {
    // Written as a negation so that NaN, like zero and negative ratios, becomes 1.0.
    if (!(dpr > 0)) dpr = 1.0;
    const QPoint hot = DownArrowHotSpot(dpr);
    return QCursor(DownArrowPixmap(dpr), hot.x(), hot.y());
}

QCursor DownArrowCursor() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return DownArrowCursor(screen ? screen->devicePixelRatio() : 1.0);
}
