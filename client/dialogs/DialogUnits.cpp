/*
 * Lays out dialogs in proportion to their font: the constructor measures the widget's font once,
 * and the placing calls turn units into pixels with those two numbers. FixSize reads the
 * children's geometry, so it has to come after the controls are placed.
 */
#include "client/dialogs/DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace gin {

DialogUnits::DialogUnits(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    // The average width of the 52 Latin letters, rounded up, as dialog
    // templates are measured.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int width = metrics.horizontalAdvance(letters);
    // A width of 343 pixels gives (343 + 51) / 52 = 7, and X(10) is then 18 pixels.
    baseX_ = std::max(1, (width + 51) / 52);
    baseY_ = std::max(1, metrics.height());
}

void DialogUnits::Place(QWidget* child, int x, int y, int width, int height) const {
    child->setGeometry(Rect(x, y, width, height));
}

void DialogUnits::PlaceFit(QWidget* child, int x, int y, int width, int height) const {
    QRect rect = Rect(x, y, width, height);
    rect.setWidth(std::max(rect.width(), child->sizeHint().width()));
    child->setGeometry(rect);
}

void DialogUnits::FixSize(QWidget* dialog, int width, int height, int margin) const {
    const QRect children = dialog->childrenRect();
    const int w = std::max(X(width), children.right() + 1 + X(margin));
    const int h = std::max(Y(height), children.bottom() + 1 + Y(margin));
    dialog->setFixedSize(w, h);
}

}  // namespace gin
