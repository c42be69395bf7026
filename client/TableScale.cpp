// TableWindow: the table drawn scaled to fit its view. The table keeps its
// layout in 600 x 377 logical units; the table image is rendered at the
// screen's pixel ratio times the scale, so cards and text are drawn at the
// pixel size they are shown at and painting copies the image one to one.
// The margin around it, when the view's shape differs from the table's, is
// table green. Hit tests and the pointer follow the scale. The scale has a
// ceiling (MaxTableScale), so that a window larger than any screen does not
// make pictures of that size.
#include <QBitmap>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "client/TableAccessible.h"
#include "client/TableWindow.h"
#include "client/dialogs/ClientSettings.h"

namespace gin {

namespace {

const QColor kMarginGreen(0, 130, 0);
// The Cancel button of the wait for a server, in table units.
constexpr Rect kCancelRect{470, 281, 540, 301};
// The invite code of a game hosted online, in the middle of the empty table.
constexpr Rect kInviteRect{100, 120, 500, 250};

// Scales are kept in steps of 5 %, so that resizing renders the cards anew
// only now and then and the four table sizes are met exactly.
qreal StepScale(qreal scale) {
    return std::max(TableWindow::kMinTableScale, std::floor(scale * 20.0 + 1e-6) / 20.0);
}

}  // namespace

qreal TableWindow::MaxTableScale() {
    // Larger than the largest screen is never shown whole; a window made
    // larger still gets a green margin around the table, not a larger picture.
    qreal fit = 0.0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->size();
        fit =
            std::max(fit, std::min(size.width() / double(kTableWidth), size.height() / double(kTableHeight)));
    }
    return std::max(kMaxScaleAnyScreen, StepScale(fit));
}

int TableWindow::LargestFittingZoom(QSize available) {
    // The window grows with the table and its status bar; it should leave
    // room on the screen for the desktop's bars and the window frame.
    const int menu = 24;  // the menu bar, about
    for (int percent : {200, 150, 125}) {
        const qreal s = percent / 100.0;
        const QSize window(static_cast<int>(kTableWidth * s),
                           static_cast<int>((kTableHeight + 21) * s) + menu + 40);
        if (window.width() <= available.width() * 0.9 && window.height() <= available.height() * 0.85)
            return percent;
    }
    return 100;
}

QRect TableWindow::TableRect() const {
    const int w = static_cast<int>(std::lround(kTableWidth * scale_));
    const int h = static_cast<int>(std::lround(kTableHeight * scale_));
    const QSize view = view_ ? view_->size() : QSize(w, h);
    return QRect(std::max(0, (view.width() - w) / 2), std::max(0, (view.height() - h) / 2), w, h);
}

QPoint TableWindow::ToTable(QPointF viewPoint) const {
    const QRect table = TableRect();
    const double x = std::floor((viewPoint.x() - table.x()) / scale_);
    const double y = std::floor((viewPoint.y() - table.y()) / scale_);
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

QPoint TableWindow::FromTable(QPoint tablePoint) const {
    const QRect table = TableRect();
    return QPoint(table.x() + static_cast<int>(std::lround(tablePoint.x() * scale_)),
                  table.y() + static_cast<int>(std::lround(tablePoint.y() * scale_)));
}

void TableWindow::SetTableScale(qreal scale) {
    scale = std::min(StepScale(scale), MaxTableScale());
    if (scale == scale_) return;
    scale_ = scale;
    RebuildForRatio();
}

void TableWindow::RebuildForRatio() {
    const qint64 before = image_.sizeInBytes();
    image_ = QImage(QSize(kTableWidth, kImageHeight) * RenderRatio(), QImage::Format_RGB32);
    image_.setDevicePixelRatio(RenderRatio());
    image_.fill(kMarginGreen);
    LoadCardImages();
    LayoutChrome();
    // Until the first hand the table stays plain green.
    if (drawn_)
        Redraw();
    else
        view_->update();
#ifdef __GLIBC__
    // The pictures of a larger size were let go; the allocator keeps freed
    // memory of that size for itself unless asked to give it back.
    if (image_.sizeInBytes() < before) malloc_trim(0);
#endif
}

void TableWindow::FitTableToView() {
    const QSize view = view_->size();
    // A pixel of rounding in the bars around the view does not cost a step.
    SetTableScale(
        std::min((view.width() + 1) / double(kTableWidth), (view.height() + 1) / double(kTableHeight)));
    LayoutChrome();
}

void TableWindow::ApplyZoom(int percent) {
    if (percent != 125 && percent != 150 && percent != 200) percent = 100;
    settings_.SetZoom(percent);
    if (isMaximized() || isFullScreen()) showNormal();
    // The bars around the view as they are laid out now (a change of the
    // status bar's height may still be pending).
    if (QWidget* central = centralWidget(); central && central->layout()) central->layout()->activate();
    const QSize chrome = size() - view_->size();
    QWidget* bar = statusRow_ ? statusRow_->parentWidget() : nullptr;
    const int barBefore = bar ? bar->height() : 0;
    SetTableScale(percent / 100.0);
    LayoutChrome();
    view_->updateGeometry();
    // The status bar grows with the table.
    resize(QSize(static_cast<int>(std::lround(kTableWidth * scale_)),
                 static_cast<int>(std::lround(kTableHeight * scale_)) + (bar ? bar->minimumHeight() : 0) -
                     barBefore) +
           chrome);
    LayoutChrome();
}

// The Pass button and the status bar's panes keep their places and sizes in
// table units, under the table.
void TableWindow::LayoutChrome() {
    if (!view_) return;
    const QRect table = TableRect();
    auto scaled = [this](int v) { return static_cast<int>(std::lround(v * scale_)); };
    QFont buttonFont = passButton_->font();
    buttonFont.setPixelSize(scaled(12));
    // A button as wide as its place, wider by as much as its text is longer
    // than the English word the place was made for ("Passen"); its left edge
    // kept.
    const QFontMetrics metrics(buttonFont);
    auto place = [&](QPushButton* button, const Rect& r, const char* english) {
        const int extra =
            metrics.horizontalAdvance(button->text()) - metrics.horizontalAdvance(QLatin1String(english));
        button->setFont(buttonFont);
        button->setGeometry(table.x() + scaled(r.left), table.y() + scaled(r.top),
                            scaled(r.right - r.left) + std::max(0, extra), scaled(r.bottom - r.top));
    };
    place(passButton_, kPassButtonRect, "Pass");
    // Cancel, while a client waits for its server, stands where Pass would.
    place(cancelButton_, kCancelRect, "Cancel");
    inviteLabel_->setGeometry(table.x() + scaled(kInviteRect.left), table.y() + scaled(kInviteRect.top),
                              scaled(kInviteRect.right - kInviteRect.left),
                              scaled(kInviteRect.bottom - kInviteRect.top));
    QFont inviteFont = inviteLabel_->font();
    inviteFont.setPixelSize(scaled(15));
    inviteLabel_->setFont(inviteFont);
    PlaceGiveUpButton();
    if (!statusRow_) return;
    // The bar the window was built with; it lives in the central column, so
    // QMainWindow::statusBar() would make another one.
    QWidget* bar = statusRow_->parentWidget();
    bar->setFixedHeight(scaled(21));
    // The row takes the bar's width; its panes stand under the table.
    statusRow_->setMinimumSize(0, scaled(20));
    statusRow_->setMaximumSize(QWIDGETSIZE_MAX, scaled(20));
    int left = 0;
    for (int i = 0; i < kStatusPanes; ++i) {
        QFont font = panes_[i]->font();
        font.setPixelSize(scaled(paneFontPx_));
        panes_[i]->setFont(font);
        panes_[i]->setGeometry(table.x() + scaled(left), 1, scaled(kPaneRight[i]) - scaled(left), scaled(19));
        left = kPaneRight[i];
    }
}

QCursor TableWindow::ScaledCursor(const QCursor& cursor) const {
    const QPixmap picture = cursor.pixmap();
    if (scale_ == 1.0 || picture.isNull()) return cursor;
    // Two colours: scaled without smoothing it keeps its hard edges.
    QPixmap scaled = picture.scaled(picture.size() * scale_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(picture.devicePixelRatio());
    const QPoint hot = cursor.hotSpot();
    return QCursor(scaled, static_cast<int>(std::lround(hot.x() * scale_)),
                   static_cast<int>(std::lround(hot.y() * scale_)));
}

// ---------------------------------------------------------------------------
// The table view

QSize TableView::sizeHint() const {
    const qreal scale = window_->TableScale();
    return QSize(static_cast<int>(std::lround(kTableWidth * scale)),
                 static_cast<int>(std::lround(kTableHeight * scale)));
}

void TableView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect table = window_->TableRect();
    // The margin, where the view is wider or taller than the table.
    const QRegion margin = QRegion(rect()).subtracted(QRegion(table));
    for (const QRect& r : margin.intersected(event->region())) p.fillRect(r, kMarginGreen);
    const QImage& image = window_->image_;
    const qreal ratio = image.devicePixelRatio();
    // Below one pixel a unit the image is larger than it is shown.
    if (ratio > window_->dpr_ * window_->scale_ + 1e-9) p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(table), image, QRectF(0, 0, kTableWidth * ratio, kTableHeight * ratio));
    window_->PaintHint(p);
    window_->PaintOverlay(p);
}

void TableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    window_->FitTableToView();
}

// ---------------------------------------------------------------------------
// What is drawn above the table: the carried card and the focus mark.

void TableWindow::PaintOverlay(QPainter& p) {
    const TableInput& in = *input_;
    if (!in.Dragging() && !in.SlidingBack() && !in.FocusMarkShown()) return;
    const int focusSlot = in.FocusSlot();
    if (in.FocusMarkShown() && focusSlot < kHandSlots &&
        game_.players[0].slots[focusSlot].present == FLAG_YES) {
        const Rect s = SlotRect(0, focusSlot);
        // The part of the card no other card covers.
        int width = kCardWidth;
        for (int j = focusSlot + 1; j < kHandSlots; ++j)
            if (game_.players[0].slots[j].present == FLAG_YES) {
                width = std::min(kCardWidth, SlotRect(0, j).left - s.left);
                break;
            }
        // Two bands of at least 3 screen pixels each whatever the table's
        // scale, black outside and yellow inside: one of them stands out on
        // a white face, a dark back and the green table alike.
        const QRect card(FromTable(QPoint(s.left, s.top)),
                         FromTable(QPoint(s.left + width, s.bottom)) - QPoint(1, 1));
        const int band = FocusBandWidth();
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
    const QRect table = TableRect();
    p.translate(table.topLeft());
    p.scale(scale_, scale_);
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

int TableWindow::FocusBandWidth() const {
    return std::max(3, static_cast<int>(std::lround(2 * scale_)));
}

// ---------------------------------------------------------------------------
// The table view's mouse and keys: to the input, in table units

void TableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    window_->input_->OnPointerPress(window_->ToTable(event->position()), event->position());
}

void TableView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF exact = (event->position() - QPointF(window_->TableRect().topLeft())) / window_->scale_;
    window_->input_->OnPointerMove(window_->ToTable(event->position()), exact, event->position(),
                                   event->buttons() & Qt::LeftButton);
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        window_->input_->OnPointerRelease(window_->ToTable(event->position()));
}

void TableView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
        !window_->input_->OnTableKey(event->key()))
        QWidget::keyPressEvent(event);
    else
        NotifyTableAccessibility(this);
}

}  // namespace gin
