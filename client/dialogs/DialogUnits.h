// Placement of controls in dialog units, the font-relative measure the
// dialogs' layouts are drawn in: a horizontal unit is a quarter of the
// dialog font's average character width, a vertical unit an eighth of its
// height. Laying the controls out this way keeps every dialog in the same
// proportions whatever font the desktop uses.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace gin {

class DialogUnits {
  public:
    // Measures the font of `widget`.
    explicit DialogUnits(const QWidget* widget);

    int X(int units) const { return (units * baseX_ + 2) / 4; }
    int Y(int units) const { return (units * baseY_ + 4) / 8; }
    QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }
    QSize Size(int width, int height) const { return QSize(X(width), Y(height)); }

    // Places `child` at the given rectangle in dialog units.
    void Place(QWidget* child, int x, int y, int width, int height) const;
    // The same, widened to the child's preferred width when its text would
    // not fit the given one in this font.
    void PlaceFit(QWidget* child, int x, int y, int width, int height) const;

    // Gives `dialog` a fixed size of at least width x height units that also
    // holds all of its children with a margin of `margin` units.
    void FixSize(QWidget* dialog, int width, int height, int margin = 5) const;

  private:
    int baseX_ = 6;
    int baseY_ = 13;
};

}  // namespace gin
