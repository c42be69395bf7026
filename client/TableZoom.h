// The table drawn scaled to fit its view. The table keeps its layout in
// 600 x 377 logical units and is shown scaled to fit its view, aspect kept,
// in steps of 5 %; 1 is its own size. The table image is rendered at the
// screen's pixel ratio times the scale, so cards and text are drawn at the
// pixel size they are shown at and painting copies the image one to one.
// The widgets on the table (the buttons, the invite code) and the status
// bar's panes keep their places and sizes in table units. The scale has a
// ceiling (MaxTableScale), so that a window larger than any screen does not
// make pictures of that size.
#pragma once

#include <QCursor>
#include <QSize>

#include <algorithm>
#include <functional>
#include <vector>

#include "client/TableLayout.h"
#include "client/TableViewport.h"

class QMainWindow;
class QWidget;

namespace gin {

class ClientSettings;
class TableRenderer;
class TableStatusBar;

// The largest scale the table is rendered at: the one that fills the
// largest screen, and at least kMaxScaleAnyScreen.
inline constexpr qreal kMaxScaleAnyScreen = 4.0;
qreal MaxTableScale();
// The window may be made smaller than the table's own size, down to this.
inline constexpr qreal kMinTableScale = 0.75;
// The largest of the Table size commands whose window fits well on a
// screen with this much room (the first start's size).
int LargestFittingZoom(QSize available);
// The pointer at a table scale, its hot spot kept on the same point of the picture.
QCursor ScaledCursor(const QCursor& cursor, qreal scale);

class TableZoom {
  public:
    struct Hooks {
        // The table is to be drawn anew from the game record.
        std::function<void()> redraw;
    };

    // The scale the settings keep (on the first start, the largest table
    // size that fits the screen) and a new table image at its ratio.
    TableZoom(QMainWindow& window, QWidget& view, TableStatusBar& status, ClientSettings& settings,
              TableRenderer& renderer, Hooks hooks);

    qreal Scale() const { return scale_; }
    // The pixel ratio the table image and the card pictures are drawn at:
    // the screen's times the scale, but never below one pixel a unit (Qt's
    // painter does not scale positions for a ratio below 1); a table shown
    // smaller than that is scaled down when it is painted.
    qreal RenderRatio() const { return std::max<qreal>(1.0, ShownRatio()); }
    // The screen's pixels a table unit as the table is shown.
    qreal ShownRatio() const { return dpr_ * scale_; }
    // Where the table lies in the view, and the conversions to and from table units.
    TableViewport Viewport() const;

    // The Table size commands: the window is resized to show the table at
    // that size, and the choice is stored as `Zoom`.
    void ApplyZoom(int percent);
    // The scale that fits the view as it now is.
    void FitTableToView();
    // The window moved to a screen of another pixel ratio.
    void SetScreenRatio(qreal dpr);

    // A widget kept at a place of the table, its font `fontPx` table units
    // high. A button given `widenFrom` (the English text the place was made
    // for) grows by as much as its text is longer, its left edge kept.
    void Pin(QWidget* widget, Rect place, int fontPx, const char* widenFrom = nullptr);
    // Puts the pinned widgets and the status bar's panes at their places.
    void LayoutChrome();

  private:
    struct Pinned {
        QWidget* widget;
        Rect place;
        int fontPx;
        const char* widenFrom;
    };
    void SetTableScale(qreal scale);
    void RebuildForRatio();
    void Place(const Pinned& pinned, const QRect& table) const;

    QMainWindow& window_;
    QWidget& view_;
    TableStatusBar& status_;
    ClientSettings& settings_;
    TableRenderer& renderer_;
    Hooks hooks_;
    qreal dpr_ = 1.0;
    qreal scale_ = 1.0;
    std::vector<Pinned> pinned_;
};

}  // namespace gin
