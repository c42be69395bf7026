// The score table of the current match: both players' names over their
// running scores after the last five scored hands, oldest at the top, newest
// in the bottom row. The column of the player who leads stands in blue on
// light grey; with equal scores, or before the first hand, neither does.
// Modal, captioned "Score", closed by OK, Escape or the close box. It only
// reads the game state.
#pragma once

#include <QColor>
#include <QDialog>

class QLabel;

namespace gin {

class GameState;

class ScoreDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int ROWS = 5;             // rows of totals below the names
    static const QColor HIGHLIGHT_TEXT;        // RGB (0, 0, 255)
    static const QColor HIGHLIGHT_BACKGROUND;  // RGB (191, 191, 191)

    // Reads the names, scores and score histories of both players: player 0,
    // this side, on the left.
    // A non-empty lastHand is shown below the totals: what the last hand came to.
    explicit ScoreDialog(const GameState& state, QWidget* parent = nullptr,
                         const QString& lastHand = QString());

    // The cell of `column` (0 left, 1 right) in `row`: 0 the names, 1 to ROWS
    // the totals.
    QLabel* Cell(int row, int column) const;
    QString CellText(int row, int column) const;
    // The highlighted column: 0, 1, or -1 for none.
    int Leader() const { return leader_; }
    QString LastHandText() const;

  private:
    QLabel* cells_[ROWS + 1][2] = {};
    int leader_ = -1;
    QLabel* lastHand_ = nullptr;
};

}  // namespace gin
