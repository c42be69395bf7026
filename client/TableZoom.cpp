// TableZoom: the table's scale, the ratio it is rendered at, the window's
// size for the Table size commands and the places of what stands on the table.
#include "client/TableZoom.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QWidget>

#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "client/TableRenderer.h"
#include "client/TableStatusBar.h"
#include "client/dialogs/ClientSettings.h"

namespace gin {

namespace {

// Scales are kept in steps of 5 %, so that resizing renders the cards anew
// only now and then and the four table sizes are met exactly.
qreal StepScale(qreal scale) {
    return std::max(kMinTableScale, std::floor(scale * 20.0 + 1e-6) / 20.0);
}

}  // namespace

qreal MaxTableScale() {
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

int LargestFittingZoom(QSize available) {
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

QCursor ScaledCursor(const QCursor& cursor, qreal scale) {
    const QPixmap picture = cursor.pixmap();
    if (scale == 1.0 || picture.isNull()) return cursor;
    // Two colours: scaled without smoothing it keeps its hard edges.
    QPixmap scaled = picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(picture.devicePixelRatio());
    const QPoint hot = cursor.hotSpot();
    return QCursor(scaled, static_cast<int>(std::lround(hot.x() * scale)),
                   static_cast<int>(std::lround(hot.y() * scale)));
}

TableZoom::TableZoom(QMainWindow& window, QWidget& view, TableStatusBar& status, ClientSettings& settings,
                     TableRenderer& renderer, Hooks hooks)
    : window_(window),
      view_(view),
      status_(status),
      settings_(settings),
      renderer_(renderer),
      hooks_(std::move(hooks)) {
    dpr_ = window_.devicePixelRatioF();
    // The first start takes the largest table size that fits the screen.
    if (settings_.Window().isEmpty() && !settings_.HasZoom()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        settings_.SetZoom(screen ? LargestFittingZoom(screen->availableGeometry().size()) : 100);
    }
    scale_ = settings_.Zoom() / 100.0;
    renderer_.NewImage(RenderRatio());
}

TableViewport TableZoom::Viewport() const {
    return TableViewport{view_.size(), scale_};
}

void TableZoom::SetTableScale(qreal scale) {
    scale = std::min(StepScale(scale), MaxTableScale());
    if (scale == scale_) return;
    scale_ = scale;
    RebuildForRatio();
}

void TableZoom::SetScreenRatio(qreal dpr) {
    if (dpr == dpr_) return;
    dpr_ = dpr;
    RebuildForRatio();
}

void TableZoom::RebuildForRatio() {
    const qint64 before = renderer_.Image().sizeInBytes();
    renderer_.NewImage(RenderRatio());
    renderer_.LoadPictures();
    LayoutChrome();
    // Until the first hand the table stays plain green.
    if (renderer_.Drawn() && hooks_.redraw)
        hooks_.redraw();
    else
        view_.update();
#ifdef __GLIBC__
    // The pictures of a larger size were let go; the allocator keeps freed
    // memory of that size for itself unless asked to give it back.
    if (renderer_.Image().sizeInBytes() < before) malloc_trim(0);
#endif
}

void TableZoom::FitTableToView() {
    const QSize view = view_.size();
    // A pixel of rounding in the bars around the view does not cost a step.
    SetTableScale(
        std::min((view.width() + 1) / double(kTableWidth), (view.height() + 1) / double(kTableHeight)));
    LayoutChrome();
}

void TableZoom::ApplyZoom(int percent) {
    if (percent != 125 && percent != 150 && percent != 200) percent = 100;
    settings_.SetZoom(percent);
    if (window_.isMaximized() || window_.isFullScreen()) window_.showNormal();
    // The bars around the view as they are laid out now (a change of the
    // status bar's height may still be pending).
    if (QWidget* central = window_.centralWidget(); central && central->layout())
        central->layout()->activate();
    const QSize chrome = window_.size() - view_.size();
    // The bar the window was built with; it lives in the central column, so
    // QMainWindow::statusBar() would make another one.
    QWidget* bar = status_.Bar();
    const int barBefore = bar ? bar->height() : 0;
    SetTableScale(percent / 100.0);
    LayoutChrome();
    view_.updateGeometry();
    // The status bar grows with the table.
    window_.resize(QSize(static_cast<int>(std::lround(kTableWidth * scale_)),
                         static_cast<int>(std::lround(kTableHeight * scale_)) +
                             (bar ? bar->minimumHeight() : 0) - barBefore) +
                   chrome);
    LayoutChrome();
}

void TableZoom::Pin(QWidget* widget, Rect place, int fontPx, const char* widenFrom) {
    pinned_.push_back(Pinned{widget, place, fontPx, widenFrom});
    Place(pinned_.back(), Viewport().TableRect());
}

void TableZoom::Place(const Pinned& pinned, const QRect& table) const {
    auto scaled = [this](int v) { return static_cast<int>(std::lround(v * scale_)); };
    QFont font = pinned.widget->font();
    font.setPixelSize(scaled(pinned.fontPx));
    const Rect& r = pinned.place;
    int extra = 0;
    if (const auto* button = qobject_cast<const QAbstractButton*>(pinned.widget);
        button && pinned.widenFrom) {
        const QFontMetrics metrics(font);
        extra = std::max(0, metrics.horizontalAdvance(button->text()) -
                                metrics.horizontalAdvance(QLatin1String(pinned.widenFrom)));
    }
    pinned.widget->setFont(font);
    pinned.widget->setGeometry(table.x() + scaled(r.left), table.y() + scaled(r.top),
                               scaled(r.right - r.left) + extra, scaled(r.bottom - r.top));
}

void TableZoom::LayoutChrome() {
    const QRect table = Viewport().TableRect();
    for (const Pinned& pinned : pinned_) Place(pinned, table);
    status_.Layout(table.x(), scale_);
}

}  // namespace gin
