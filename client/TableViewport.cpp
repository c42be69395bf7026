// TableViewport: the table's place in its view and the conversions.
#include "client/TableViewport.h"

#include <algorithm>
#include <cmath>

namespace gin {

QRect TableViewport::TableRect() const {
    const int w = static_cast<int>(std::lround(kTableWidth * scale));
    const int h = static_cast<int>(std::lround(kTableHeight * scale));
    // An empty view takes the table's size, so both offsets become 0.
    const QSize shown = view.isEmpty() ? QSize(w, h) : view;
    // A view 700 wide at scale 1 puts the table at x 50; a view smaller than the table keeps
    // offset 0.
    return QRect(std::max(0, (shown.width() - w) / 2), std::max(0, (shown.height() - h) / 2), w, h);
}

QPoint TableViewport::ToTable(QPointF viewPoint) const {
    const QRect table = TableRect();
    // Floor, since a bare cast would turn -0.5, just left of the table, into column 0 instead of
    // -1.
    const double x = std::floor((viewPoint.x() - table.x()) / scale);
    const double y = std::floor((viewPoint.y() - table.y()) / scale);
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

QPointF TableViewport::ToTableExact(QPointF viewPoint) const {
    return (viewPoint - QPointF(TableRect().topLeft())) / scale;
}

// Rounds to nearest, so ToTable may not return the same unit: at scale 1.25, 1 becomes pixel 1,
// which reads back as 0.
QPoint TableViewport::FromTable(QPoint tablePoint) const {
    const QRect table = TableRect();
    return QPoint(table.x() + static_cast<int>(std::lround(tablePoint.x() * scale)),
                  table.y() + static_cast<int>(std::lround(tablePoint.y() * scale)));
}

}  // namespace gin
