// Where the table lies in its view: the table keeps its layout in 600 x 377
// logical units and is shown scaled to fit its view, centred, the margin
// around it table green. Conversions between the view's logical pixels and
// table units.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace gin {

inline constexpr int kTableWidth = 600;
inline constexpr int kTableHeight = 377;  // the part of the image that reaches the screen
inline constexpr int kImageHeight = 460;

struct TableViewport {
    QSize view;         // the view's size; an empty one is taken as the table's own
    qreal scale = 1.0;  // view pixels a table unit

    // Where the table lies in the view, in the view's logical pixels.
    QRect TableRect() const;
    // A point of the view in table units, rounded down; points in the margin
    // lie outside the table.
    QPoint ToTable(QPointF viewPoint) const;
    // The same, unrounded.
    QPointF ToTableExact(QPointF viewPoint) const;
    QPoint FromTable(QPoint tablePoint) const;
};

}  // namespace gin
