// The player's record of finished hands and matches, kept in an SQLite file
// (statistics.sqlite in the application's data folder) through Qt SQL.
//
// Records are queued by RecordHand and RecordMatch and written by Flush, one
// transaction per table: the window flushes once per hand, from the event
// loop, never while it paints. The file carries its schema version
// (PRAGMA user_version) and is brought up to date by the migrations on
// opening; the migrations can run again on a file that has their tables (a
// restored dump has version 0), and the columns are checked whatever the
// version says.
//
// A missing, locked, read-only or damaged file never stops play: the first
// failure is reported once through the failure function, the records that
// could not be written stay queued for the next attempt (those of the other
// table are written), and a file that is not a database, has a version below
// 0, or is not a regular file of this user (a link, also a dangling one) is
// renamed aside (never deleted, a link's target never touched) and a new one
// started.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;

namespace gin {

struct HandRecord {
    QDateTime time;
    QString opponent;
    int opponentComputer = -1;  // 1 the computer opponent, 0 a person, -1 unknown
    QString opponentLevel;      // the computer opponent's level when known
    int maxKnock = 10;          // the variation: 0 simple, 10 standard
    int playTo = 100;
    int knocker = 0;  // 0 this player, 1 the opponent
    bool gin = false;
    bool undercut = false;
    int winner = 0;  // of the hand
    int points = 0;  // the points the hand scored for its winner
    int myScore = 0;
    int opponentScore = 0;
};

struct MatchRecord {
    QDateTime time;
    QString opponent;
    int opponentComputer = -1;
    QString opponentLevel;
    int maxKnock = 10;
    int playTo = 100;
    int myScore = 0;
    int opponentScore = 0;
    int winner = 0;
    int hands = 0;
    int handsWon = 0;  // by this player
    // Left by this player before its end (recorded with the scores so far and
    // winner 1); such a match is counted apart from the ones played out.
    bool abandoned = false;
};

// One opponent: a person by name, the computer opponent by name and level (a
// computer played at the standard and at the expert level is two opponents).
struct OpponentSummary {
    QString name;
    bool computer = false;
    QString level;  // the computer opponent's level word; empty for a person or when unknown
    int matches = 0;
    int matchesWon = 0;
    int hands = 0;
    int handsWon = 0;
};

struct StatisticsSummary {
    int matches = 0;
    int matchesWon = 0;
    int hands = 0;
    int handsWon = 0;
    int gins = 0;       // this player's gins
    int undercuts = 0;  // hands this player won by undercutting the knocker
    int bestMatchScore = 0;
    int abandoned = 0;          // matches left before their end, not among the played ones
    int longestWinningRun = 0;  // the most matches won one after another
    int currentWinningRun = 0;  // matches won since the last lost one
    QVector<OpponentSummary> opponents;
    QVector<MatchRecord> lastMatches;  // newest first, at most 20
    double WinRate() const { return matches > 0 ? double(matchesWon) / matches : 0.0; }
};

class Statistics {
  public:
    static constexpr int kSchemaVersion = 1;
    static constexpr const char* kFileName = "statistics.sqlite";

    // folder: where statistics.sqlite lies; empty for the application's
    // data folder (QStandardPaths::AppDataLocation). Nothing is opened yet.
    explicit Statistics(QString folder = QString());
    ~Statistics();
    Statistics(const Statistics&) = delete;
    Statistics& operator=(const Statistics&) = delete;

    // Called once, on the first failure, with a message for the player.
    void SetFailureReport(std::function<void(const QString&)> report) { report_ = std::move(report); }

    void RecordHand(const HandRecord& hand);
    void RecordMatch(const MatchRecord& match);
    int Pending() const { return hands_.size() + matches_.size(); }
    // Writes every queued record in one transaction; false when it could not
    // (the records then stay queued).
    bool Flush();

    // What the statistics dialog shows; an empty summary when the file cannot be read.
    StatisticsSummary Summary();
    // Removes every record; false when it could not.
    bool Reset();

    QString FilePath() const;
    // The name the damaged file was given, empty when none was put aside.
    QString SetAsideFile() const { return setAside_; }
    bool Failed() const { return reported_; }
    QString LastError() const { return lastError_; }

  private:
    bool Open();
    void Close();
    enum class Migration { Done, Failed, Damaged };
    Migration Migrate();
    bool WriteQueued(QSqlError& error);
    bool WriteRecords(const QString& sql, int count, const std::function<void(QSqlQuery&, int)>& bind,
                      QSqlError& error);
    bool WriteHands(QSqlError& error);
    bool WriteMatches(QSqlError& error);
    // Moves the file (or the link) and its journal files aside, named by why.
    bool SetAside(const char* why);
    void Fail(const QString& what);

    QString folder_;
    QString connection_;
    bool open_ = false;
    bool reported_ = false;
    QString lastError_;
    QString setAside_;
    QVector<HandRecord> hands_;
    QVector<MatchRecord> matches_;
    std::function<void(const QString&)> report_;
};

}  // namespace gin
