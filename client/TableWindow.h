// The main window of gin: the green card table, the menus, the status bar and
// the Pass button, and the presenter of a match played over NetLink.
//
// The window wires parts that keep their own state: TableSession opens, runs
// and ends the session (the start-up, the link's notifications, the timers,
// the computer opponent) and owns the match flow (match/MatchFlow.h), which
// the FlowPresenter (TableFlow.cpp) presents; TableInput turns the mouse and
// the keys into Moves, TableRenderer draws the table from the game record
// into an off-screen image (painting copies the top 600 x 377 of it),
// TableStatusBar shows the panes, TableMenus builds the menus and runs their
// commands, TableZoom keeps the table's scale and what stands on the table at
// its places, TableHint finds and marks Game > Hint's move, TableOptions
// holds the Options menu's choices, MatchRecorder the hands' and matches'
// records. Every move goes the same way on both sides: the flow plays it on
// player 0, the codec writes the message into NetLink's outgoing buffer and
// the session sends it; on the other side NetNotify hands the frame over, the
// codec reads it and the same operation runs on player 1.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cards/GameState.h"
#include "client/MatchRecorder.h"
#include "client/NetworkErrors.h"
#include "client/TableHint.h"
#include "client/TableInput.h"
#include "client/TableLayout.h"
#include "client/TableMenus.h"
#include "client/TableOptions.h"
#include "client/TablePrompts.h"
#include "client/TableRenderer.h"
#include "client/TableReturnWait.h"
#include "client/TableSession.h"
#include "client/TableStatusBar.h"
#include "client/TableViewport.h"
#include "client/TableZoom.h"
#include "match/MatchFlow.h"
#include "net/NetLink.h"
#include "platform/Background.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Meeting.h"
#include "platform/NetNotify.h"
#include "platform/Timers.h"
#include "rules/HandOutcome.h"

class QAction;
class QPainter;
class QLabel;
class QMenu;
class QPushButton;
namespace gin {

class ClientSettings;
class TableView;

class TableWindow : public QMainWindow {
    Q_OBJECT
  public:
    TableWindow(const TableServices& services, QuickStart quick = {}, QWidget* parent = nullptr);
    ~TableWindow() override;

    // The dialogs and sounds the window uses; set before the start-up timer fires.
    TablePrompts& Prompts() { return prompts_; }

    // ---- drawing (client/TableRenderer.h) ----
    // The table image drawn anew from the game record.
    void Redraw();
    TableRenderer& Renderer() { return renderer_; }
    const TableRenderer& Renderer() const { return renderer_; }

    // ---- scale (client/TableZoom.h) ----
    TableZoom& Zoom() { return *zoom_; }
    const TableZoom& Zoom() const { return *zoom_; }
    // The Options menu's choices as this run uses them.
    const TableOptions& Options() const { return options_; }
    TableOptions& Options() { return options_; }

    // ---- the Pass button; the match flow itself is the session's ----
    void OnPass();

    // ---- the player's input (client/TableInput.h) ----
    TableInput& Input() { return *input_; }
    const TableInput& Input() const { return *input_; }

    // ---- menus (client/TableMenus.h) ----
    void RunCommand(int command) { menus_->RunCommand(command); }
    TableMenus& Menus() { return *menus_; }
    // A request from outside to end the program (a quit signal): the Exit
    // command, again every 100 ms until the window has closed (Exit waits
    // while a movement is shown), then the program ends, also from within an
    // open dialog or message box.
    void QuitRequested();
    // Brings the window to the player's attention the way the desktop
    // expects: the task bar entry flashes, and a window that is on screen is
    // raised and activated. A window the player minimised stays minimised.
    void DrawAttention();
    // How many times DrawAttention asked the desktop for attention (tests).
    int AttentionRequests() const { return attentionRequests_; }

    // ---- the session (client/TableSession.h) ----
    // The start-up, the link's notifications, the timers, the computer
    // opponent's launch and the match flow.
    TableSession& Session() { return *session_; }
    const TableSession& Session() const { return *session_; }

    // The status bar under the table (client/TableStatusBar.h).
    TableStatusBar& Status() { return *status_; }
    const TableStatusBar& Status() const { return *status_; }

    // ---- a lost link the opponent may come back to (client/TableReturnWait.h) ----
    TableReturnWait& ReturnWait() { return *returnWait_; }
    const TableReturnWait& ReturnWait() const { return *returnWait_; }

    // ---- inspection (tests) ----
    bool PassVisible() const;
    QPushButton* PassButton() const { return passButton_; }
    TableView* View() const { return view_; }
    GameState& Game() { return game_; }

    ClientSettings& Settings() { return settings_; }

    // ---- statistics and the end of a hand ----
    // The last hand's outcome and the records of hands and matches.
    MatchRecorder& Recorder() { return recorder_; }
    const MatchRecorder& Recorder() const { return recorder_; }
    // Where the hands lie on the screen, for placing the Score dialog beside them.
    QRect HandsOnScreen(int player) const;
    // Where both hands and the piles lie on the screen: what a window opened
    // during play (the chat) should leave uncovered.
    QRect PlayAreaOnScreen() const;

  Q_SIGNALS:
    // A hand was scored on this side (tests compare both sides).
    void HandScored();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    friend class TableView;
    class FlowPresenter;
    struct PresenterDeleter {
        void operator()(FlowPresenter* p) const;
    };

    void CreateSession(const TableServices& services, QuickStart quick);
    void CreateInput();
    void CreateMenus();
    void LoadSettings(int level);

    NetLink& link_;
    GameState& game_;
    DeckTable& deck_;
    Timers& timers_;
    EventLoop& loop_;
    ClientSettings& settings_;
    TablePrompts prompts_;

    // Flow fields.
    std::unique_ptr<FlowPresenter, PresenterDeleter> presenter_;
    std::unique_ptr<TableSession> session_;
    TableOptions options_;
    // A request from outside to end (QuitRequested): the window closes
    // without asking.
    bool quitRequested_ = false;
    bool shownOnce_ = false;
    int attentionRequests_ = 0;

    // Drawing.
    TableRenderer renderer_;
    std::unique_ptr<TableStatusBar> status_;
    std::unique_ptr<TableZoom> zoom_;

    std::unique_ptr<TableInput> input_;
    TableView* view_ = nullptr;
    QPushButton* passButton_ = nullptr;
    // The wait for a lost opponent the link holds the match for.
    std::unique_ptr<TableReturnWait> returnWait_;

    MatchRecorder recorder_;

    std::unique_ptr<TableMenus> menus_;
    // Game > Hint (client/TableHint.h).
    std::unique_ptr<TableHint> hint_;
};

// The table area: paints the table image and passes the left button and the
// pointer's moves to the window.
class TableView : public QWidget {
    Q_OBJECT
  public:
    explicit TableView(TableWindow* window);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    TableWindow* window_;
};

// Where a dialog of the given size goes so that it covers neither hand:
// beside the window (right, then left), else below it, else above it, else
// over the table's middle between the hands. All in screen coordinates.
QPoint PlaceBesideHands(const QRect& screen, const QRect& window, const QRect hands[2], const QSize& dialog);

// Where a window opened during play goes (the chat): beside the main window
// (right, left, below, above) on the screen, else somewhere on the screen
// that leaves the play area uncovered (beside the window where it overlaps
// only the window's edge, then a corner of the screen), else the screen's
// bottom right corner. All in screen coordinates.
QPoint PlaceBesideTable(const QRect& screen, const QRect& window, const QRect& playArea, const QSize& dialog);

// Fills the window's prompts with the real dialogs, message boxes, sounds,
// help window and program launch of the client.
void InstallStandardPrompts(TableWindow& window);

}  // namespace gin
