/*
 * Builds the widgets of the statistics dialog once, in the constructor, and leaves their contents
 * to Reload(), which takes one summary from the Statistics object and writes it into the labels
 * and both tables. Reload() runs at the end of construction and again after a confirmed Reset().
 * The caption list, the two label vectors and the values in Reload() are tied together by index
 * alone, so they must keep the same order. The helpers at the top turn the fields of a record into
 * the text of table cells.
 */
#include "client/dialogs/StatisticsDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/Statistics.h"
#include "client/dialogs/DialogTexts.h"

namespace gin {

namespace {

// The position here decides which value stands beside the caption: entry i belongs to entry i of
// the array in Reload(). QT_TRANSLATE_NOOP only marks the text for the translation tools; the
// translation itself happens when the constructor makes the label.
const char* const kCaptions[] = {QT_TRANSLATE_NOOP("gin", "Matches played"),
                                 QT_TRANSLATE_NOOP("gin", "Matches won"),
                                 QT_TRANSLATE_NOOP("gin", "Win rate"),
                                 QT_TRANSLATE_NOOP("gin", "Hands played"),
                                 QT_TRANSLATE_NOOP("gin", "Hands won"),
                                 QT_TRANSLATE_NOOP("gin", "Gins"),
                                 QT_TRANSLATE_NOOP("gin", "Undercuts"),
                                 QT_TRANSLATE_NOOP("gin", "Best match score"),
                                 QT_TRANSLATE_NOOP("gin", "Longest winning run"),
                                 QT_TRANSLATE_NOOP("gin", "Current winning run"),
                                 QT_TRANSLATE_NOOP("gin", "Matches abandoned")};
// Also sizes the value array in Reload(): a value too many there does not compile, but a caption
// without its value compiles and shows an empty text.
constexpr int kCaptionCount = sizeof(kCaptions) / sizeof(kCaptions[0]);

// The names' column takes the width that is left.
QTableWidget* NewTable(const QStringList& headers, int nameColumn, QWidget* parent) {
    // Starts without rows; Reload() sets their number before it fills them.
    auto* table = new QTableWidget(0, headers.size(), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // The order matters: this call sets the mode of all columns, and the next one makes an
    // exception for the name column. The other way round the stretching would be lost.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    return table;
}

// Fills one row, which must already exist. The table owns the items and deletes the one a cell
// held before, so repeated reloads do not pile them up. The first column keeps the default
// alignment, the others are centred.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (c > 0) item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, c, item);
    }
}

// "Max. knock 10, play to 100" or "Gin only, play to 150".
QString Variation(int maxKnock, int playTo) {
    const QString rule = maxKnock == 0 ? QCoreApplication::translate("gin", "Gin only")
                                       : QCoreApplication::translate("gin", "Max. knock %1").arg(maxKnock);
    return rule + QCoreApplication::translate("gin", ", play to %1").arg(playTo);
}

// A person by name; the computer opponent with its level, "Tavrik (Expert)".
QString Opponent(const QString& name, bool computer, const QString& level) {
    // For a person the level is ignored, even if one is stored.
    if (!computer) return name;
    if (level.isEmpty()) return name + QCoreApplication::translate("gin", " (computer)");
    // The two levels by their names in the menu; another word as stored.
    const QString shown = level == QLatin1String("expert") ? QCoreApplication::translate("gin", "Expert")
                          : level == QLatin1String("standard")
                              ? QCoreApplication::translate("gin", "Standard")
                              : level.left(1).toUpper() + level.mid(1);
    // A level other than the two known ones arrives here with its first letter raised, "hard" as
    // "Hard". Both places are filled by one arg() call, so a "%2" inside a player's name stays as
    // it is; two chained calls would replace it.
    return QCoreApplication::translate("gin", "%1 (%2)").arg(name, shown);
}

}  // namespace

// Keeps a reference to `statistics`, which must therefore outlive the dialog. An empty
// confirmReset is allowed; Reset() tests for it.
StatisticsDialog::StatisticsDialog(Statistics& statistics, QWidget* parent,
                                   std::function<bool()> confirmReset)
    : QDialog(parent), statistics_(statistics), confirmReset_(std::move(confirmReset)) {
    setWindowTitle(QCoreApplication::translate("gin", "Statistics"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* column = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    // Both vectors grow in step, so index i names the same row in each; Reload() and
    // SummaryValue() depend on it. The value labels stay empty until Reload() and can be found by
    // their object names, "value0" for the matches played.
    for (int i = 0; i < kCaptionCount; ++i) {
        auto* caption = new QLabel(Tr(kCaptions[i]) + ':', this);
        auto* value = new QLabel(this);
        value->setObjectName(QStringLiteral("value%1").arg(i));
        form->addRow(caption, value);
        captions_.push_back(caption);
        values_.push_back(value);
    }
    column->addLayout(form);

    column->addWidget(new QLabel(QCoreApplication::translate("gin", "Per opponent:"), this));
    opponents_ =
        NewTable({QCoreApplication::translate("gin", "Opponent"),
                  QCoreApplication::translate("gin", "Matches"), QCoreApplication::translate("gin", "Won"),
                  QCoreApplication::translate("gin", "Hands"), QCoreApplication::translate("gin", "Won")},
                 0, this);
    opponents_->setObjectName(QStringLiteral("opponents"));
    // The stretch factors, 1 here and 2 for the last matches, share out spare height so that the
    // lower table gets about twice as much.
    column->addWidget(opponents_, 1);

    column->addWidget(new QLabel(QCoreApplication::translate("gin", "Last 20 matches:"), this));
    lastMatches_ = NewTable(
        {QCoreApplication::translate("gin", "Finished"), QCoreApplication::translate("gin", "Opponent"),
         QCoreApplication::translate("gin", "Score"), QCoreApplication::translate("gin", "Result"),
         QCoreApplication::translate("gin", "Hands"), QCoreApplication::translate("gin", "Variation")},
        1, this);
    lastMatches_->setObjectName(QStringLiteral("lastMatches"));
    column->addWidget(lastMatches_, 2);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* reset =
        buttons->addButton(QCoreApplication::translate("gin", "&Reset..."), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("reset"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    connect(reset, &QPushButton::clicked, this, &StatisticsDialog::Reset);
    // Connected to the button itself, so Close ends the dialog with the result Accepted; Escape
    // still ends it as rejected.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(buttons);

    resize(700, 640);
    // Must come last, as it writes into the labels and tables made above.
    Reload();
}

// Everything shown comes from this one summary, so the figures and both tables belong to the same
// state of the records.
void StatisticsDialog::Reload() {
    const StatisticsSummary s = statistics_.Summary();
    const QLocale locale;
    // In the order of kCaptions. Before the first match the win rate and the best score show "-"
    // rather than a number. The rate is a fraction shown without decimals: 0.667 gives "67%".
    const QString values[kCaptionCount] = {
        QString::number(s.matches),
        QString::number(s.matchesWon),
        s.matches > 0 ? locale.toString(s.WinRate() * 100.0, 'f', 0) + QLatin1Char('%') : QStringLiteral("-"),
        QString::number(s.hands),
        QString::number(s.handsWon),
        QString::number(s.gins),
        QString::number(s.undercuts),
        s.matches > 0 ? QString::number(s.bestMatchScore) : QStringLiteral("-"),
        QString::number(s.longestWinningRun),
        QString::number(s.currentWinningRun),
        QString::number(s.abandoned),
    };
    for (int i = 0; i < kCaptionCount; ++i) values_[i]->setText(values[i]);

    // Setting the count first makes the rows that SetRow() needs and drops those left over from a
    // longer list.
    opponents_->setRowCount(s.opponents.size());
    for (int r = 0; r < s.opponents.size(); ++r) {
        const OpponentSummary& o = s.opponents[r];
        SetRow(opponents_, r,
               {Opponent(o.name, o.computer, o.level), QString::number(o.matches),
                QString::number(o.matchesWon), QString::number(o.hands), QString::number(o.handsWon)});
    }
    lastMatches_->setRowCount(s.lastMatches.size());
    for (int r = 0; r < s.lastMatches.size(); ++r) {
        const MatchRecord& m = s.lastMatches[r];
        // The time is turned into local time for display. `abandoned` is tested before the winner,
        // so such a match never shows as won or lost; otherwise winner 0 is the player, and any
        // other value counts as lost.
        SetRow(lastMatches_, r,
               {locale.toString(m.time.toLocalTime(), QLocale::ShortFormat),
                Opponent(m.opponent, m.opponentComputer == 1, m.opponentLevel),
                QCoreApplication::translate("gin", "%1 : %2").arg(m.myScore).arg(m.opponentScore),
                m.abandoned     ? QCoreApplication::translate("gin", "abandoned")
                : m.winner == 0 ? QCoreApplication::translate("gin", "won")
                                : QCoreApplication::translate("gin", "lost"),
                QString::number(m.hands), Variation(m.maxKnock, m.playTo)});
    }
}

// Only a clear yes goes on. In the message box No is the default button, so pressing Enter at once
// removes nothing.
void StatisticsDialog::Reset() {
    const bool yes =
        confirmReset_
            ? confirmReset_()
            : QMessageBox::question(this, Tr(TEXT_CAPTION),
                                    QCoreApplication::translate("gin", "Remove all your statistics?"),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    if (!yes) return;
    statistics_.Reset();
    // The labels and tables hold copies of the old figures, so they must be filled again.
    Reload();
}

// Compares with the text on the labels, which is translated and ends in a colon: the caller passes
// the caption in the language shown, without the colon. An unknown caption gives a null string.
QString StatisticsDialog::SummaryValue(const QString& caption) const {
    for (int i = 0; i < captions_.size(); ++i)
        if (captions_[i]->text() == caption + ':') return values_[i]->text();
    return QString();
}

}  // namespace gin
