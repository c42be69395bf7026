// The player's statistics: matches and hands played and won, the win rate,
// gins, undercuts and the best match score, a table per opponent and the last
// 20 matches, with a Reset button that asks first. Modal, captioned
// "Statistics".
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QTableWidget;

namespace gin {

class Statistics;

class StatisticsDialog : public QDialog {
    Q_OBJECT

  public:
    // confirmReset asks whether to remove every record; true for yes. Without
    // one a Yes/No message box asks.
    explicit StatisticsDialog(Statistics& statistics, QWidget* parent = nullptr,
                              std::function<bool()> confirmReset = {});

    // The value shown beside a caption of the summary ("Matches played", ...).
    QString SummaryValue(const QString& caption) const;
    QTableWidget* Opponents() const { return opponents_; }
    QTableWidget* LastMatches() const { return lastMatches_; }
    void Reset();
    void Reload();

  private:
    Statistics& statistics_;
    std::function<bool()> confirmReset_;
    QVector<QLabel*> captions_;
    QVector<QLabel*> values_;
    QTableWidget* opponents_ = nullptr;
    QTableWidget* lastMatches_ = nullptr;
};

}  // namespace gin
