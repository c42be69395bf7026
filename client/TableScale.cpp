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

TableViewport TableWindow::Viewport() const {
    return TableViewport{view_ ? view_->size() : QSize(), scale_};
}

void TableWindow::SetTableScale(qreal scale) {
    scale = std::min(StepScale(scale), MaxTableScale());
    if (scale == scale_) return;
    scale_ = scale;
    RebuildForRatio();
}

void TableWindow::RebuildForRatio() {
    const qint64 before = renderer_.Image().sizeInBytes();
    renderer_.NewImage(RenderRatio());
    LoadCardImages();
    LayoutChrome();
    // Until the first hand the table stays plain green.
    if (renderer_.Drawn())
        Redraw();
    else
        view_->update();
#ifdef __GLIBC__
    // The pictures of a larger size were let go; the allocator keeps freed
    // memory of that size for itself unless asked to give it back.
    if (renderer_.Image().sizeInBytes() < before) malloc_trim(0);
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
    // The bar the window was built with; it lives in the central column, so
    // QMainWindow::statusBar() would make another one.
    QWidget* bar = status_ ? status_->Bar() : nullptr;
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
    const QRect table = Viewport().TableRect();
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
    place(session_->CancelButton(), kCancelRect, "Cancel");
    QLabel* invite = session_->InviteLabel();
    invite->setGeometry(table.x() + scaled(kInviteRect.left), table.y() + scaled(kInviteRect.top),
                        scaled(kInviteRect.right - kInviteRect.left),
                        scaled(kInviteRect.bottom - kInviteRect.top));
    QFont inviteFont = invite->font();
    inviteFont.setPixelSize(scaled(15));
    invite->setFont(inviteFont);
    PlaceGiveUpButton();
    if (status_) status_->Layout(table.x(), scale_);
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
    const TableViewport viewport = window_->Viewport();
    const QRect table = viewport.TableRect();
    // The margin, where the view is wider or taller than the table.
    const QRegion margin = QRegion(rect()).subtracted(QRegion(table));
    for (const QRect& r : margin.intersected(event->region())) p.fillRect(r, kMarginGreen);
    const QImage& image = window_->renderer_.Image();
    const qreal ratio = image.devicePixelRatio();
    // Below one pixel a unit the image is larger than it is shown.
    if (ratio > window_->dpr_ * window_->scale_ + 1e-9) p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(table), image, QRectF(0, 0, kTableWidth * ratio, kTableHeight * ratio));
    window_->PaintHint(p);
    window_->renderer_.PaintOverlay(p, window_->game_, *window_->input_, viewport);
}

void TableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    window_->FitTableToView();
}

// ---------------------------------------------------------------------------
// The table view's mouse and keys: to the input, in table units

void TableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    window_->input_->OnPointerPress(window_->Viewport().ToTable(event->position()), event->position());
}

void TableView::mouseMoveEvent(QMouseEvent* event) {
    const TableViewport viewport = window_->Viewport();
    window_->input_->OnPointerMove(viewport.ToTable(event->position()),
                                   viewport.ToTableExact(event->position()), event->position(),
                                   event->buttons() & Qt::LeftButton);
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        window_->input_->OnPointerRelease(window_->Viewport().ToTable(event->position()));
}

void TableView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
        !window_->input_->OnTableKey(event->key()))
        QWidget::keyPressEvent(event);
    else
        NotifyTableAccessibility(this);
}

}  // namespace gin
