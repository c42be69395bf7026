// The status bar under the table: five sunken panes at fixed places in
// table units (what to do, play to, max. knock score, the unmatched points,
// games won). The first pane shows what the game last wrote there, unless
// something stands over it for a while: a notice (the waiting status of a
// silent link) until it is cleared, a refused move's reason for
// kRefusalMs, the prompts of menu items while a menu is open. Each gives
// the game's text back when it goes.
#pragma once

#include <QString>

#include "platform/Timers.h"

class QLabel;
class QMainWindow;
class QStatusBar;
class QWidget;

namespace gin {

inline constexpr int kStatusPanes = 5;
inline constexpr int kPaneRight[kStatusPanes] = {340, 410, 530, 560, 600};

class TableStatusBar {
  public:
    // Builds the bar and makes it the window's status bar.
    TableStatusBar(QMainWindow& window, Timers& timers);
    ~TableStatusBar();
    TableStatusBar(const TableStatusBar&) = delete;
    TableStatusBar& operator=(const TableStatusBar&) = delete;

    QStatusBar* Bar() const { return bar_; }
    // The panes and the font under a table shown at `scale` from `tableLeft`
    // (view pixels); the bar's height grows with the scale.
    void Layout(int tableLeft, qreal scale);

    // What the game writes into a pane; pane 0's text is kept under
    // whatever stands over it.
    void SetPane(int pane, const QString& text);
    // What the pane shows.
    QString PaneText(int pane) const;
    // Whether the text would show whole in the pane, in its font and width.
    bool Fits(int pane, const QString& text) const;

    // A notice over the first pane until it is cleared with an empty text.
    void SetNotice(const QString& text);
    const QString& Notice() const { return notice_; }

    // Why a move was refused, for kRefusalMs; then the text it covered comes
    // back, unless something else has been written meanwhile.
    static constexpr int kRefusalMs = 3000;
    void ShowRefusal(const QString& text);

    // Menus: a prompt per hovered item while any menu is open; when the
    // last one closes, the text from before the first prompt comes back.
    void MenuOpened();
    void MenuClosed();
    void MenuPrompt(const QString& text);

  private:
    Timers& timers_;
    QStatusBar* bar_ = nullptr;
    QWidget* row_ = nullptr;
    QLabel* panes_[kStatusPanes] = {};
    int paneFontPx_ = 12;
    // What the game last wrote into the first pane, and the notice over it.
    QString written_;
    QString notice_;
    TimerId refusalTimer_ = kNoTimer;
    QString refusalText_;
    QString refusalSaved_;
    int openMenus_ = 0;
    bool promptSaved_ = false;
    QString savedPrompt_;
};

}  // namespace gin
