// The program's own mouse pointer.
#pragma once

#include <QCursor>

class QPoint;

// Shown over a place where a click would do something with the selected card:
// a thick black-outlined white arrow pointing straight down, 32 x 32 logical
// pixels, with its hot spot at the tip, (24, 16). Drawn from the
// ":/cursors/down-arrow.svg" resource at the given pixel ratio (the primary
// screen's when none is given).
QCursor DownArrowCursor();
QCursor DownArrowCursor(qreal dpr);

// The hot spot of the down arrow in the pixels of its picture at a pixel
// ratio: the window system takes a pointer's hot spot in device pixels, so it
// moves with the picture's size, (24, 16) at 1x, (36, 24) at 1.5x, (48, 32) at 2x.
QPoint DownArrowHotSpot(qreal dpr);

// Hot spot of the down arrow, in logical pixels of its 32 x 32 picture.
inline constexpr int DOWN_ARROW_HOT_X = 24;
inline constexpr int DOWN_ARROW_HOT_Y = 16;
inline constexpr int DOWN_ARROW_SIZE = 32;

// The picture of the down arrow at a pixel ratio, transparent around it.
class QPixmap;
QPixmap DownArrowPixmap(qreal dpr);
