// TableView: the table area of the window. It paints the table image at the
// zoom's scale (client/TableZoom.h), the margin around it table green where
// the view's shape differs from the table's, the hint and what lies above
// the table; the mouse and the keys go to the input in table units.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "client/TableAccessible.h"
#include "client/TableWindow.h"

namespace gin {

namespace {

const QColor kMarginGreen(0, 130, 0);

}  // namespace

// ---------------------------------------------------------------------------
// The table view

QSize TableView::sizeHint() const {
    const qreal scale = window_->zoom_ ? window_->zoom_->Scale() : 1.0;
    return QSize(static_cast<int>(std::lround(kTableWidth * scale)),
                 static_cast<int>(std::lround(kTableHeight * scale)));
}

void TableView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const TableViewport viewport = window_->zoom_->Viewport();
    const QRect table = viewport.TableRect();
    // The margin, where the view is wider or taller than the table.
    const QRegion margin = QRegion(rect()).subtracted(QRegion(table));
    for (const QRect& r : margin.intersected(event->region())) p.fillRect(r, kMarginGreen);
    const QImage& image = window_->renderer_.Image();
    const qreal ratio = image.devicePixelRatio();
    // Below one pixel a unit the image is larger than it is shown.
    if (ratio > window_->zoom_->ShownRatio() + 1e-9) p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(table), image, QRectF(0, 0, kTableWidth * ratio, kTableHeight * ratio));
    window_->hint_->Paint(p, viewport);
    window_->renderer_.PaintOverlay(p, window_->game_, *window_->input_, viewport);
}

void TableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (window_->zoom_) window_->zoom_->FitTableToView();
}

// ---------------------------------------------------------------------------
// The table view's mouse and keys: to the input, in table units

void TableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    window_->input_->OnPointerPress(window_->zoom_->Viewport().ToTable(event->position()), event->position());
}

void TableView::mouseMoveEvent(QMouseEvent* event) {
    const TableViewport viewport = window_->zoom_->Viewport();
    window_->input_->OnPointerMove(viewport.ToTable(event->position()),
                                   viewport.ToTableExact(event->position()), event->position(),
                                   event->buttons() & Qt::LeftButton);
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        window_->input_->OnPointerRelease(window_->zoom_->Viewport().ToTable(event->position()));
}

void TableView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
        !window_->input_->OnTableKey(event->key()))
        QWidget::keyPressEvent(event);
    else
        NotifyTableAccessibility(this);
}

}  // namespace gin
