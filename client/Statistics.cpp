/*
 * Queues finished hands and matches in memory and moves them into an SQLite file on demand. Flush
 * and Summary reach the file through Open, which checks it, sets a damaged one aside and runs
 * Migrate before anything else may use the connection; Reset takes the same way in. The connection
 * is shared by name through Qt's registry, so each method fetches its own handle, and those
 * handles and their queries must be gone before Close removes the name. Failures end in Fail,
 * which keeps the latest text but reports only the first.
 */
#include "client/Statistics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

namespace gin {

namespace {

// The steps that bring a file from version i to i + 1 (index i).
const char* const kMigrations[][4] = {
    {"CREATE TABLE hands (id INTEGER PRIMARY KEY, played_at TEXT NOT NULL, opponent TEXT NOT NULL,"
     " opponent_computer INTEGER, opponent_level TEXT, max_knock INTEGER NOT NULL, play_to INTEGER NOT NULL,"
     " knocker INTEGER NOT NULL, gin INTEGER NOT NULL, undercut INTEGER NOT NULL, winner INTEGER NOT NULL,"
     " points INTEGER NOT NULL, my_score INTEGER NOT NULL, opponent_score INTEGER NOT NULL)",
     "CREATE TABLE matches (id INTEGER PRIMARY KEY, finished_at TEXT NOT NULL, opponent TEXT NOT NULL,"
     " opponent_computer INTEGER, opponent_level TEXT, max_knock INTEGER NOT NULL, play_to INTEGER NOT NULL,"
     " my_score INTEGER NOT NULL, opponent_score INTEGER NOT NULL, winner INTEGER NOT NULL,"
     " hands INTEGER NOT NULL, hands_won INTEGER NOT NULL)",
     "CREATE INDEX matches_by_time ON matches (finished_at)", nullptr},
};
// Ties the table to the version number: raising kSchemaVersion needs one more row here. A row with
// fewer than four steps ends at its first null pointer.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == Statistics::kSchemaVersion);

// SQLite's result codes that mean the file is not a sound database.
bool IsDamage(const QSqlError& error) {
    // 11 is SQLITE_CORRUPT and 26 is SQLITE_NOTADB. Other errors, such as a locked file or a full
    // disk, must not count as damage, because damage gets the file renamed away.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("11") || code == QLatin1String("26");
}

// Unknown (-1) is stored as NULL, while 0 and 1 are stored as they are; Summary turns NULL back
// into -1.
QVariant Nullable(int computer) {
    return computer < 0 ? QVariant() : QVariant(computer);
}

// An empty level becomes NULL, which reads back as an empty string.
QVariant NullableText(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Times are stored as UTC text of one fixed layout, so sorting the text, as Summary does for the
// latest matches, sorts by time. A record without a valid time gets the moment of writing.
QString TimeText(const QDateTime& t) {
    return (t.isValid() ? t : QDateTime::currentDateTimeUtc()).toUTC().toString(Qt::ISODateWithMs);
}

}  // namespace

Statistics::Statistics(QString folder) : folder_(std::move(folder)) {
    if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Qt keeps connections by name for the whole process, so a number of its own keeps each object
    // from taking over another's connection: the first gets gin-statistics-1, the next
    // gin-statistics-2.
    static std::atomic<int> serial{0};
    connection_ = QStringLiteral("gin-statistics-%1").arg(++serial);
}

Statistics::~Statistics() {
    // A last try for records still queued. It can fail and call the failure function, so whatever
    // that function uses must outlive this object.
    Flush();
    Close();
}

QString Statistics::FilePath() const {
    return QDir(folder_).filePath(QString::fromLatin1(kFileName));
}

void Statistics::Fail(const QString& what) {
    lastError_ = what;
    if (reported_) return;
    // Set before the call, so that a further failure raised inside the report function is not
    // reported again. It is also set when no function is installed yet, so SetFailureReport
    // belongs before the first use of the file.
    reported_ = true;
    if (report_) report_(what);
}

void Statistics::Close() {
    // Also called when opening failed or nothing was opened, in which case there may be no
    // connection to remove.
    if (QSqlDatabase::contains(connection_)) {
        {
            // The inner block ends this handle before removeDatabase, which warns and leaves
            // queries unusable if a handle is still alive. The false keeps a closed connection
            // from being opened just to be closed.
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    open_ = false;
}

// Expects the connection to be closed. The name carries the local time to the second, and since
// QFile::rename does not overwrite, a name already taken makes this return false with the file
// left in place.
bool Statistics::SetAside() {
    const QString path = FilePath();
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, aside)) return false;
    // The write-ahead log and its index belong to the old file; they follow it under the matching
    // name so that the new database does not start beside a foreign log.
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(path + suffix)) QFile::rename(path + suffix, aside + suffix);
    setAside_ = aside;
    return true;
}

bool Statistics::Open() {
    if (open_) return true;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        Fail(
            QStringLiteral("Your statistics cannot be kept: the SQLite driver of Qt "
                           "(package libqt6sql6-sqlite) is not installed. The game goes on."));
        return false;
    }
    // SQLite creates a missing file but not a missing folder. mkpath also succeeds when the folder
    // is already there.
    if (!QDir().mkpath(folder_)) {
        Fail(QStringLiteral("Your statistics cannot be kept: the folder %1 cannot be made. The game goes on.")
                 .arg(QDir::toNativeSeparators(folder_)));
        return false;
    }
    enum class Check { Sound, Damaged, Unreadable, CannotOpen };
    // The second pass exists only for a replaced file. With a damaged file, pass 0 renames it and
    // continues, then pass 1 creates an empty file, which passes the check and is migrated from
    // version 0. Damage found in pass 1 ends the attempt instead of renaming again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Check state = Check::CannotOpen;
        QString text;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
            db.setDatabaseName(FilePath());
            // A file another program holds locked is waited for only briefly.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
            if (db.open()) {
                // SQLite reads little or nothing on opening, so a file that is no database shows
                // up only at the first query. quick_check answers with the single row "ok" or with
                // rows naming problems; an answer other than "ok" therefore means damage, while a
                // failed query means damage only for the codes in IsDamage.
                QSqlQuery check(db);
                const bool readable = check.exec(QStringLiteral("PRAGMA quick_check")) && check.next();
                if (readable && check.value(0).toString() == QLatin1String("ok"))
                    state = Check::Sound;
                else if (readable || IsDamage(check.lastError()))
                    state = Check::Damaged;
                else
                    state = Check::Unreadable;
                text = check.lastError().text();
            } else {
                text = db.lastError().text();
            }
        }
        if (state == Check::Sound) {
            open_ = true;
            // When the tables cannot be brought up to date the connection is closed again, so
            // open_ stays true only for a file with the current schema, and the next call starts
            // over.
            if (Migrate()) return true;
            Close();
            return false;
        }
        // Must come before the file is renamed and before the next pass adds a connection under
        // the same name.
        Close();
        switch (state) {
            case Check::Damaged:
                // Not a database, or a damaged one: kept aside, and a new file started.
                if (attempt == 0 && SetAside()) {
                    Fail(QStringLiteral("Your statistics file was damaged. It was kept as %1 and a new one "
                                        "was started.")
                             .arg(QDir::toNativeSeparators(setAside_)));
                    // Leaves the switch and goes on with the next pass of the loop.
                    continue;
                }
                Fail(QStringLiteral("Your statistics file %1 is damaged and cannot be replaced. The game "
                                    "goes on without statistics.")
                         .arg(QDir::toNativeSeparators(FilePath())));
                return false;
            case Check::Unreadable:
                Fail(QStringLiteral("Your statistics cannot be read (%1). The game goes on.").arg(text));
                return false;
            default:
                Fail(QStringLiteral("Your statistics file %1 cannot be opened (%2). The game goes on.")
                         .arg(QDir::toNativeSeparators(FilePath()), text));
                return false;
        }
    }
    return false;
}

bool Statistics::Migrate() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // The queries end before the caller may close the connection.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        Fail(QStringLiteral("Your statistics cannot be read (%1). The game goes on.")
                 .arg(q.lastError().text()));
        return false;
    }
    // A newly created file reports 0, so it runs through every migration.
    const int version = q.value(0).toInt();
    // Ends the read, so that the unfinished statement does not stand in the way of the journal
    // change and the transactions below.
    q.finish();
    // Tested before the journal mode or anything else in the file is changed.
    if (version > kSchemaVersion) {
        Fail(
            QStringLiteral("Your statistics file was written by a newer version of the game and is left "
                           "alone. The game goes on."));
        return false;
    }
    // Write-ahead logging makes a commit cheap and lets a reader in meanwhile.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.finish();
    // With write-ahead logging, NORMAL can lose the latest commits in a power failure but does not
    // damage the database. The results of both settings are ignored, since records can be written
    // without them.
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    q.finish();
    // Each version has its own transaction, so a failure keeps the versions already reached. For a
    // new file v is 0: row 0 creates two tables and an index, and the version becomes 1.
    for (int v = version; v < kSchemaVersion; ++v) {
        if (!db.transaction()) {
            Fail(QStringLiteral("Your statistics cannot be saved (%1). The game goes on.")
                     .arg(db.lastError().text()));
            return false;
        }
        bool ok = true;
        for (const char* step : kMigrations[v]) {
            if (!step) break;
            if (!q.exec(QString::fromLatin1(step))) {
                ok = false;
                break;
            }
        }
        ok = ok && q.exec(QStringLiteral("PRAGMA user_version = %1").arg(v + 1));
        if (!ok || !db.commit()) {
            // A failed step leaves its error on the query, a failed commit on the connection. The
            // text is taken before the rollback, which may replace it.
            const QString text = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
            db.rollback();
            Fail(QStringLiteral("Your statistics cannot be saved (%1). The game goes on.").arg(text));
            return false;
        }
    }
    return true;
}

// Touches memory only. The record reaches the file at the next Flush, which Summary and the
// destructor also call, and Reset discards it.
void Statistics::RecordHand(const HandRecord& hand) {
    hands_.push_back(hand);
}

void Statistics::RecordMatch(const MatchRecord& match) {
    matches_.push_back(match);
}

bool Statistics::Flush() {
    // With nothing queued this succeeds without opening the file, or creating it.
    if (hands_.isEmpty() && matches_.isEmpty()) return true;
    // Records of a file that cannot take them stay queued, within reason.
    constexpr int kMaxQueued = 5000;
    // The oldest records go first: with 5003 hands queued, the first 3 are dropped. Hands and
    // matches are limited separately.
    if (hands_.size() > kMaxQueued) hands_.remove(0, hands_.size() - kMaxQueued);
    if (matches_.size() > kMaxQueued) matches_.remove(0, matches_.size() - kMaxQueued);
    if (!Open()) return false;
    QSqlError error;
    // The queues are emptied only after the commit, so a failed write loses nothing and a repeated
    // one stores nothing twice.
    if (WriteQueued(error)) {
        hands_.clear();
        matches_.clear();
        return true;
    }
    Fail(QStringLiteral("Your statistics cannot be saved (%1). The game goes on.").arg(error.text()));
    if (IsDamage(error)) Close();  // checked again on the next opening
    return false;
}

// Needs an open connection. Either all queued records are stored or none, and the queues are left
// for Flush to clear.
bool Statistics::WriteQueued(QSqlError& error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery hand(db);
    QSqlQuery match(db);
    // Copies the error first, because the rollback may overwrite it, and finishes both statements
    // so that neither is still active during the rollback.
    auto failed = [&](const QSqlError& e) {
        error = e;
        hand.finish();
        match.finish();
        db.rollback();
        return false;
    };
    if (!db.transaction()) return failed(db.lastError());
    if (!hands_.isEmpty()) {
        hand.prepare(QStringLiteral(
            "INSERT INTO hands (played_at, opponent, opponent_computer, opponent_level, max_knock, play_to, "
            "knocker,"
            " gin, undercut, winner, points, my_score, opponent_score) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (const HandRecord& h : hands_) {
            // The order must match the column list above, since the values are bound by position;
            // a new column needs changes in the list, the question marks, this array and the count
            // of 13.
            const QVariant values[] = {TimeText(h.time),
                                       h.opponent,
                                       Nullable(h.opponentComputer),
                                       NullableText(h.opponentLevel),
                                       h.maxKnock,
                                       h.playTo,
                                       h.knocker,
                                       h.gin ? 1 : 0,
                                       h.undercut ? 1 : 0,
                                       h.winner,
                                       h.points,
                                       h.myScore,
                                       h.opponentScore};
            for (int i = 0; i < 13; ++i) hand.bindValue(i, values[i]);
            if (!hand.exec()) return failed(hand.lastError());
        }
    }
    if (!matches_.isEmpty()) {
        match.prepare(QStringLiteral(
            "INSERT INTO matches (finished_at, opponent, opponent_computer, opponent_level, max_knock, "
            "play_to,"
            " my_score, opponent_score, winner, hands, hands_won) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
        for (const MatchRecord& m : matches_) {
            // Bound by position as for the hands, with 11 values.
            const QVariant values[] = {TimeText(m.time),
                                       m.opponent,
                                       Nullable(m.opponentComputer),
                                       NullableText(m.opponentLevel),
                                       m.maxKnock,
                                       m.playTo,
                                       m.myScore,
                                       m.opponentScore,
                                       m.winner,
                                       m.hands,
                                       m.handsWon};
            for (int i = 0; i < 11; ++i) match.bindValue(i, values[i]);
            if (!match.exec()) return failed(match.lastError());
        }
    }
    hand.finish();
    match.finish();
    if (!db.commit()) return failed(db.lastError());
    return true;
}

StatisticsSummary Statistics::Summary() {
    StatisticsSummary s;
    // Brings queued records into the figures. If it fails they stay queued, and the summary shows
    // what the file already holds.
    Flush();
    if (!Open()) return s;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // In SQLite a comparison yields 1 or 0, so summing it counts the wins: winners 0, 1, 0 give 1
    // + 0 + 1 = 2. SUM and MAX over an empty table are NULL, which COALESCE turns into 0. If a
    // query here fails, its part of the summary keeps its defaults.
    if (q.exec(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(winner = 0), 0), COALESCE(MAX(my_score), 0)"
                              " FROM matches")) &&
        q.next()) {
        s.matches = q.value(0).toInt();
        s.matchesWon = q.value(1).toInt();
        s.bestMatchScore = q.value(2).toInt();
    }
    if (q.exec(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(winner = 0), 0),"
                              " COALESCE(SUM(knocker = 0 AND gin = 1), 0),"
                              " COALESCE(SUM(winner = 0 AND undercut = 1), 0) FROM hands")) &&
        q.next()) {
        // A gin counts when this player knocked, an undercut when this player won the hand, which
        // means the opponent had knocked.
        s.hands = q.value(0).toInt();
        s.handsWon = q.value(1).toInt();
        s.gins = q.value(2).toInt();
        s.undercuts = q.value(3).toInt();
    }
    // Per opponent: matches from the match records, hands from the hand records.
    if (q.exec(QStringLiteral(
            "SELECT opponent, MAX(COALESCE(opponent_computer, 0)), SUM(m), SUM(mw), SUM(h), SUM(hw) FROM ("
            " SELECT opponent, opponent_computer, 1 AS m, winner = 0 AS mw, 0 AS h, 0 AS hw FROM matches"
            " UNION ALL SELECT opponent, opponent_computer, 0, 0, 1, winner = 0 FROM hands)"
            " GROUP BY opponent ORDER BY SUM(m) DESC, SUM(h) DESC, opponent"))) {
        // In the union a match is a row of 1, won, 0, 0 and a hand a row of 0, 0, 1, won. An
        // opponent with 2 matches, 1 of them won, and 9 hands, 5 of them won, thus sums to 2, 1,
        // 9, 5, and one with hands but no finished match is still listed.
        while (q.next()) {
            OpponentSummary o;
            o.name = q.value(0).toString();
            // The maximum makes one record marked as computer enough for the whole name; unknown
            // counts as 0.
            o.computer = q.value(1).toInt() == 1;
            o.matches = q.value(2).toInt();
            o.matchesWon = q.value(3).toInt();
            o.hands = q.value(4).toInt();
            o.handsWon = q.value(5).toInt();
            s.opponents.push_back(o);
        }
    }
    if (q.exec(QStringLiteral(
            "SELECT finished_at, opponent, opponent_computer, opponent_level, max_knock, play_to,"
            " my_score, opponent_score, winner, hands, hands_won FROM matches"
            " ORDER BY finished_at DESC, id DESC LIMIT 20"))) {
        while (q.next()) {
            MatchRecord m;
            m.time = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
            m.opponent = q.value(1).toString();
            // Tested for NULL because toInt would turn it into 0, which means a person.
            m.opponentComputer = q.value(2).isNull() ? -1 : q.value(2).toInt();
            m.opponentLevel = q.value(3).toString();
            m.maxKnock = q.value(4).toInt();
            m.playTo = q.value(5).toInt();
            m.myScore = q.value(6).toInt();
            m.opponentScore = q.value(7).toInt();
            m.winner = q.value(8).toInt();
            m.hands = q.value(9).toInt();
            m.handsWon = q.value(10).toInt();
            s.lastMatches.push_back(m);
        }
    }
    return s;
}

bool Statistics::Reset() {
    // Dropped before the file is opened, so queued records are gone even when the reset then
    // fails.
    hands_.clear();
    matches_.clear();
    if (!Open()) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // Both tables are emptied in one transaction, so a failure leaves both as they were. The
    // tables and the schema version stay, and no migration is needed afterwards.
    if (!db.transaction() || !q.exec(QStringLiteral("DELETE FROM hands")) ||
        !q.exec(QStringLiteral("DELETE FROM matches")) || !db.commit()) {
        const QString text = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
        db.rollback();
        Fail(QStringLiteral("Your statistics cannot be reset (%1).").arg(text));
        return false;
    }
    return true;
}

}  // namespace gin
