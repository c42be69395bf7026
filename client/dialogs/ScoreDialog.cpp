/*
 * Lays out the score table once, in the constructor, from the game state it is given. The labels
 * are created first, then filled with the names and the newest history entries, and the leader's
 * column is coloured last. The state is not kept, so later changes to it do not reach an open
 * dialog; the accessors read back from the labels.
 */
#include "client/dialogs/ScoreDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <cstdint>

#include "cards/GameState.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/DialogUnits.h"

namespace gin {

const QColor ScoreDialog::HIGHLIGHT_TEXT(0, 0, 255);
const QColor ScoreDialog::HIGHLIGHT_BACKGROUND(191, 191, 191);

namespace {

// Control numbers of the cells, row by row, left then right; they name the
// labels so that tests and tools can find them.
constexpr int kCellIds[ScoreDialog::ROWS + 1][2] = {
    {1004, 1005}, {1009, 1010}, {1006, 1007}, {1013, 1014}, {1017, 1018}, {1019, 1020},
};
// The name row stands 15 units above the first total; the totals follow at every 10, the height of
// a cell, so they touch.
constexpr int kRowY[ScoreDialog::ROWS + 1] = {5, 20, 30, 40, 50, 60};
constexpr int kColumnX[2] = {10, 65};

QString FromGameText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ScoreDialog::ScoreDialog(const GameState& state, QWidget* parent, const QString& lastHand) : QDialog(parent) {
    setWindowTitle(Tr(TEXT_SCORE_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnits du(this);

    // All cells are created, even those that get no entry, so Cell() has a label for each valid
    // position.
    for (int row = 0; row <= ROWS; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* cell = new QLabel(this);
            cell->setObjectName(QStringLiteral("c%1").arg(kCellIds[row][column]));
            cell->setAlignment(Qt::AlignCenter);
            cell->setTextFormat(Qt::PlainText);
            // The second column starts at 65 = 10 + 55, right where the first one ends.
            du.Place(cell, kColumnX[column], kRowY[row], 55, 10);
            cells_[row][column] = cell;
        }
    }
    auto* ok = new QPushButton(QCoreApplication::translate("gin", "OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    // The line on the last hand, when there is one, goes between the totals
    // and the button, and the dialog grows by its height.
    int extra = 0;
    if (!lastHand.isEmpty()) {
        lastHand_ = new QLabel(lastHand, this);
        lastHand_->setObjectName(QStringLiteral("lastHand"));
        lastHand_->setWordWrap(true);
        lastHand_->setTextFormat(Qt::PlainText);
        lastHand_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const QRect area = du.Rect(6, 74, 150, 10);
        const int height = lastHand_->heightForWidth(area.width());
        lastHand_->setGeometry(area.x(), area.y(), area.width(), height);
        // Turns the pixel height back into units, rounded up, and adds a gap of 4. With a base
        // height of 13, a text 26 pixels high gives (208 + 12) / 13 = 16, so extra is 20 and the
        // button moves from 80 to 100.
        extra = (height * 8 + du.Y(8) - 1) / du.Y(8) + 4;
    }
    du.Place(ok, lastHand.isEmpty() ? 40 : 58, 80 + extra, 50, 14);
    connect(ok, &QPushButton::clicked, this, &ScoreDialog::accept);

    const PlayerRecord& left = state.players[0];
    const PlayerRecord& right = state.players[1];
    cells_[0][0]->setText(FromGameText(left.name));
    cells_[0][1]->setText(FromGameText(right.name));

    // Both histories grow together, one entry per scored hand; the newest
    // entry always stands in the last row.
    const std::size_t count = left.history.size();
    // With 7 entries first is 2, and entries 2 to 6 fill rows 1 to 5. With 3 entries first is 0;
    // they fill rows 1 to 3, and rows 4 and 5 stay blank.
    const std::size_t first = count > ROWS ? count - ROWS : 0;
    for (std::size_t entry = first; entry < count; ++entry) {
        const int row = static_cast<int>(entry - first) + 1;
        cells_[row][0]->setText(FromGameText(left.history[entry]));
        // The left history sets the count, so the right one is checked before it is indexed.
        if (entry < right.history.size()) cells_[row][1]->setText(FromGameText(right.history[entry]));
    }

    if (count > 0) {
        const auto leftScore = static_cast<std::uint32_t>(left.score);
        const auto rightScore = static_cast<std::uint32_t>(right.score);
        leader_ = leftScore > rightScore ? 0 : leftScore < rightScore ? 1 : -1;
    }
    if (leader_ >= 0) {
        for (int row = 0; row <= ROWS; ++row) {
            QLabel* cell = cells_[row][leader_];
            QPalette colours = cell->palette();
            colours.setColor(QPalette::WindowText, HIGHLIGHT_TEXT);
            colours.setColor(QPalette::Window, HIGHLIGHT_BACKGROUND);
            cell->setPalette(colours);
            // A label does not paint its own background by default; without this the Window colour
            // would not show. Blank cells are filled too, so the column is marked down to the last
            // row.
            cell->setAutoFillBackground(true);
        }
    }

    du.FixSize(this, lastHand.isEmpty() ? 129 : 165, 97 + extra, 0);
}

QString ScoreDialog::LastHandText() const {
    return lastHand_ ? lastHand_->text() : QString();
}

// Gives null outside the table, which CellText() turns into an empty string, the same as for a
// blank cell.
QLabel* ScoreDialog::Cell(int row, int column) const {
    if (row < 0 || row > ROWS || column < 0 || column > 1) return nullptr;
    return cells_[row][column];
}

QString ScoreDialog::CellText(int row, int column) const {
    const QLabel* cell = Cell(row, column);
    return cell ? cell->text() : QString();
}

}  // namespace gin
