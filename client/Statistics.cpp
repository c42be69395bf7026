/*
 * Keeps the results of hands and matches in an SQLite file and computes the player's figures from
 * it. Records are first queued in memory; Flush opens the file on demand, writes the queue and
 * empties it only after a commit, so a file that cannot be used for the moment does not stop the
 * game. Opening checks who owns the file, whether it is sound and which version it has, moves an
 * unusable one aside and starts a new one. Failures go through Fail, which stores the latest text
 * and reports only the first. Summary flushes before it reads, so that queued records count too.
 */
#include "client/Statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace gin {

namespace {

// The steps that bring a file from version i to i + 1 (index i). Each step
// can run again on a file that already has what it makes: a file restored
// from a dump has the tables but version 0.
const char* const kMigrations[][4] = {
    {"CREATE TABLE IF NOT EXISTS hands (id INTEGER PRIMARY KEY, played_at TEXT NOT NULL,"
     " opponent TEXT NOT NULL, opponent_computer INTEGER, opponent_level TEXT, max_knock INTEGER NOT NULL,"
     " play_to INTEGER NOT NULL, knocker INTEGER NOT NULL, gin INTEGER NOT NULL, undercut INTEGER NOT NULL,"
     " winner INTEGER NOT NULL, points INTEGER NOT NULL, my_score INTEGER NOT NULL,"
     " opponent_score INTEGER NOT NULL)",
     "CREATE TABLE IF NOT EXISTS matches (id INTEGER PRIMARY KEY, finished_at TEXT NOT NULL,"
     " opponent TEXT NOT NULL, opponent_computer INTEGER, opponent_level TEXT, max_knock INTEGER NOT NULL,"
     " play_to INTEGER NOT NULL, my_score INTEGER NOT NULL, opponent_score INTEGER NOT NULL,"
     " winner INTEGER NOT NULL, hands INTEGER NOT NULL, hands_won INTEGER NOT NULL,"
     " abandoned INTEGER NOT NULL DEFAULT 0)",
     "CREATE INDEX IF NOT EXISTS matches_by_time ON matches (finished_at)", nullptr},
};
// Ties the number of steps to the version: a step added without raising kSchemaVersion, or the
// reverse, does not compile.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == Statistics::kSchemaVersion);

// The columns the writes and the summary use, with the definition a column
// gets when a file lacks it (an older copy of a table, a hand-made restore).
struct Column {
    const char* name;
    // Placed after the column's name in ALTER TABLE. SQLite adds a NOT NULL column only with a
    // default that is not NULL, hence the defaults here that the CREATE statements do without.
    const char* definition;
};
// The id is not listed, as SQLite cannot add a primary key to an existing table. A column added to
// the INSERT statements or the queries belongs in this list too, or older files will lack it.
const Column kHandColumns[] = {
    {"played_at", "TEXT NOT NULL DEFAULT ''"},
    {"opponent", "TEXT NOT NULL DEFAULT ''"},
    {"opponent_computer", "INTEGER"},
    {"opponent_level", "TEXT"},
    {"max_knock", "INTEGER NOT NULL DEFAULT 10"},
    {"play_to", "INTEGER NOT NULL DEFAULT 100"},
    {"knocker", "INTEGER NOT NULL DEFAULT 0"},
    {"gin", "INTEGER NOT NULL DEFAULT 0"},
    {"undercut", "INTEGER NOT NULL DEFAULT 0"},
    {"winner", "INTEGER NOT NULL DEFAULT 0"},
    {"points", "INTEGER NOT NULL DEFAULT 0"},
    {"my_score", "INTEGER NOT NULL DEFAULT 0"},
    {"opponent_score", "INTEGER NOT NULL DEFAULT 0"},
};
const Column kMatchColumns[] = {
    {"finished_at", "TEXT NOT NULL DEFAULT ''"},
    {"opponent", "TEXT NOT NULL DEFAULT ''"},
    {"opponent_computer", "INTEGER"},
    {"opponent_level", "TEXT"},
    {"max_knock", "INTEGER NOT NULL DEFAULT 10"},
    {"play_to", "INTEGER NOT NULL DEFAULT 100"},
    {"my_score", "INTEGER NOT NULL DEFAULT 0"},
    {"opponent_score", "INTEGER NOT NULL DEFAULT 0"},
    {"winner", "INTEGER NOT NULL DEFAULT 0"},
    {"hands", "INTEGER NOT NULL DEFAULT 0"},
    {"hands_won", "INTEGER NOT NULL DEFAULT 0"},
    // Added without a new version: a file of this version written by an older
    // program gets the column on opening, and an older program still reads
    // and writes a file that has it (an abandoned match counts as lost there).
    {"abandoned", "INTEGER NOT NULL DEFAULT 0"},
};
// Ties a table to the columns Migrate checks for. The count is stored because a pointer no longer
// knows the length of its array.
struct Table {
    const char* name;
    const Column* columns;
    size_t count;
};
// Each name must be one that the steps in kMigrations create, since Migrate runs those steps to
// make a missing table.
const Table kTables[] = {
    {"hands", kHandColumns, sizeof(kHandColumns) / sizeof(kHandColumns[0])},
    {"matches", kMatchColumns, sizeof(kMatchColumns) / sizeof(kMatchColumns[0])},
};

// SQLite's result codes that mean the file is not a sound database.
bool IsDamage(const QSqlError& error) {
    // The driver gives the code as text. 11 is SQLITE_CORRUPT and 26 is SQLITE_NOTADB; other
    // errors, such as a locked file, must not count as damage, because damage gets the file moved
    // aside.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("11") || code == QLatin1String("26");
}

// A negative value means not known and is stored as NULL; Summary turns NULL back into -1.
QVariant Nullable(int computer) {
    return computer < 0 ? QVariant() : QVariant(computer);
}

// Stores an empty text as NULL; reading it back with toString() gives an empty text again.
QVariant NullableText(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Writes the time in UTC and in one fixed format, so that sorting the text also sorts by time,
// which the ORDER BY clauses in Summary rely on. 14:05:09.007 at two hours ahead of UTC is stored
// as 12:05:09.007Z. An invalid time is replaced by the moment of writing.
QString TimeText(const QDateTime& t) {
    return (t.isValid() ? t : QDateTime::currentDateTimeUtc()).toUTC().toString(Qt::ISODateWithMs);
}

}  // namespace

// Touches no file yet; that is left to Open. Qt keeps connections in one list by name, so the
// serial number gives each object a connection of its own, and two objects do not replace each
// other's.
Statistics::Statistics(QString folder) : folder_(std::move(folder)) {
    if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    static std::atomic<int> serial{0};
    connection_ = QStringLiteral("gin-statistics-%1").arg(++serial);
}

// The last chance to write the queue: records that cannot be written now are lost with the object.
// The flush must come first, as it may open the connection that Close then removes.
Statistics::~Statistics() {
    Flush();
    Close();
}

QString Statistics::FilePath() const {
    return QDir(folder_).filePath(QString::fromLatin1(kFileName));
}

// The text is always stored, but the callback runs only while reported_ is unset, so that a
// lasting fault does not bring up a message after every hand. The flag is set before the call, so
// a failure raised from inside the callback does not call it again.
void Statistics::Fail(const QString& what) {
    lastError_ = what;
    if (reported_) return;
    reported_ = true;
    if (report_) report_(what);
}

// May be called in any state, also when the connection was never added or opening failed halfway.
// Callers must have let go of their own queries and database handles first.
void Statistics::Close() {
    if (QSqlDatabase::contains(connection_)) {
        {
            // The handle lives in a block of its own because removeDatabase needs every copy of
            // the connection to be gone. The false keeps Qt from opening a closed connection just
            // to close it.
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    open_ = false;
}

namespace {

// True when path is missing, or is a regular file of this user with no other
// name: what the game may open and write. A link (also one that points
// nowhere, which SQLite would follow and create a file at), a device, a
// folder, another user's file or a second name of some other file is not.
bool IsOwnFileOrMissing(const QString& path) {
    struct stat st {};
    // Missing (or not to be looked at, which the opening then reports).
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return true;
    // As lstat looks at a link itself, a symbolic link is not a regular file here, whatever it
    // points to. A link count above 1 means that the same content has another name, which writing
    // would change as well.
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Uses lstat so that a link pointing nowhere counts as existing too; SetAside has to move such a
// name out of the way.
bool Exists(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

}  // namespace

// Renames the database and its journal files to one common new name, so that SQLite still finds
// the journal belonging to the kept copy. It is called after Close, when no connection of this
// object uses the files. Returns false at the first rename that fails, and setAside_ then keeps
// its old value.
bool Statistics::SetAside(const char* why) {
    const QString path = FilePath();
    const QString stem = path + QLatin1Char('.') + QLatin1String(why) + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The name carries the time to the second. If it is taken, "-2", "-3" and so on up to "-99"
    // are tried.
    QString aside = stem;
    for (int n = 2; Exists(QFile::encodeName(aside)) && n < 100; ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    // rename(2) moves a link itself, never what it points to. A journal
    // file may lie there without its database.
    const QByteArray file = QFile::encodeName(path);
    // A missing database is no failure: there may be only a journal file to move.
    if (Exists(file) && ::rename(file.constData(), QFile::encodeName(aside).constData()) != 0) return false;
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray from = QFile::encodeName(path + QLatin1String(suffix));
        if (Exists(from) &&
            ::rename(from.constData(), QFile::encodeName(aside + QLatin1String(suffix)).constData()) != 0)
            return false;
    }
    setAside_ = aside;
    return true;
}

// Returns true only when the file passed the check and Migrate brought it up to date; later calls
// then return at once. On failure the connection is closed again and the cause goes to Fail, so
// the next call starts afresh.
bool Statistics::Open() {
    if (open_) return true;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        Fail(QCoreApplication::translate("gin",
                                         "Your statistics cannot be kept: the SQLite driver of Qt "
                                         "(package libqt6sql6-sqlite) is not installed. The game goes on."));
        return false;
    }
    if (!QDir().mkpath(folder_)) {
        Fail(QCoreApplication::translate(
                 "gin", "Your statistics cannot be kept: the folder %1 cannot be made. The game goes on.")
                 .arg(QDir::toNativeSeparators(folder_)));
        return false;
    }
    // The outcome of one attempt. Damaged and Foreign lead to the file being moved aside;
    // Unreadable and CannotOpen leave it where it is, since the cause may pass.
    enum class Check { Sound, Damaged, Foreign, Unreadable, CannotOpen };
    // The second pass is reached only after SetAside has cleared the name, and then works on a new
    // file. It does not move anything aside again, so there is no endless loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Check state = Check::CannotOpen;
        QString text;
        // Only a file of the game's own is opened; the journal files too,
        // since SQLite writes them beside it.
        const QString path = FilePath();
        // This comes before SQLite gets the path, because opening alone can create a file where a
        // link leads.
        if (!IsOwnFileOrMissing(path) || !IsOwnFileOrMissing(path + QStringLiteral("-wal")) ||
            !IsOwnFileOrMissing(path + QStringLiteral("-shm")))
            state = Check::Foreign;
        if (state != Check::Foreign) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
            db.setDatabaseName(path);
            // A file another program holds locked is waited for only briefly.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
            // SQLite does not read the content when it opens a file, so success here says little:
            // a file that is not a database shows up only in the check that follows.
            if (db.open()) {
                QSqlQuery check(db);
                // The check gives a single row "ok" for a sound file and rows describing the
                // faults otherwise. A check that cannot run at all means damage only with the
                // codes IsDamage knows; with others, such as a lock, the file is merely
                // unreadable.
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
            // Set before Migrate has finished; each way out other than Done passes through Close,
            // which clears it again.
            open_ = true;
            switch (Migrate()) {
                case Migration::Done:
                    return true;
                case Migration::Failed:
                    Close();
                    return false;
                // Migrate found content the game cannot have written, so the file takes the same
                // way as one that failed the check.
                case Migration::Damaged:
                    state = Check::Damaged;
                    break;
            }
        }
        // The connection has to be gone before the files are renamed and before the next pass adds
        // one under the same name.
        Close();
        switch (state) {
            case Check::Damaged:
                // Not a database, or a damaged one: kept aside, and a new file started.
                if (attempt == 0 && SetAside("damaged")) {
                    // Not a dead end: the player is told where the old file went, and the next
                    // pass starts the new one.
                    Fail(QCoreApplication::translate(
                             "gin",
                             "Your statistics file was damaged. It was kept as %1 and a new one "
                             "was started.")
                             .arg(QDir::toNativeSeparators(setAside_)));
                    // Goes on with the for loop around the switch, that is, with the second
                    // attempt.
                    continue;
                }
                Fail(QCoreApplication::translate(
                         "gin",
                         "Your statistics file %1 is damaged and cannot be replaced. The game "
                         "goes on without statistics.")
                         .arg(QDir::toNativeSeparators(FilePath())));
                return false;
            case Check::Foreign:
                // Whatever it leads to is left untouched: the name is moved aside.
                if (attempt == 0 && SetAside("not-own")) {
                    Fail(QCoreApplication::translate(
                             "gin",
                             "Your statistics file was a link or not a file of your own. It was "
                             "kept as %1, left unchanged, and a new one was started.")
                             .arg(QDir::toNativeSeparators(setAside_)));
                    continue;
                }
                Fail(QCoreApplication::translate(
                         "gin",
                         "Your statistics file %1 is a link or not a file of your own and cannot "
                         "be replaced. The game goes on without statistics.")
                         .arg(QDir::toNativeSeparators(FilePath())));
                return false;
            // The file may be in order and only locked, so it is neither moved nor replaced.
            case Check::Unreadable:
                Fail(QCoreApplication::translate("gin",
                                                 "Your statistics cannot be read (%1). The game goes on.")
                         .arg(text));
                return false;
            default:
                Fail(QCoreApplication::translate(
                         "gin", "Your statistics file %1 cannot be opened (%2). The game goes on.")
                         .arg(QDir::toNativeSeparators(FilePath()), text));
                return false;
        }
    }
    return false;
}

// Brings an opened file to the current version in two stages: the steps still missing by its
// version number, then a comparison of the real tables and columns with kTables. On Failed the
// cause has already gone to Fail; on Damaged the message is left to Open.
Statistics::Migration Statistics::Migrate() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // The queries end before the caller may close the connection.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        Fail(QCoreApplication::translate("gin", "Your statistics cannot be read (%1). The game goes on.")
                 .arg(q.lastError().text()));
        return Migration::Failed;
    }
    // A new file has version 0, so it goes through all the steps.
    const int version = q.value(0).toInt();
    q.finish();
    // The game never writes a version below 0.
    if (version < 0) return Migration::Damaged;
    if (version > kSchemaVersion) {
        Fail(QCoreApplication::translate(
            "gin",
            "Your statistics file was written by a newer version of the game and is left "
            "alone. The game goes on."));
        return Migration::Failed;
    }
    // Write-ahead logging makes a commit cheap and lets a reader in meanwhile.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.finish();
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    q.finish();
    // Ends any open transaction, reports and gives the value to return. Callers read the error
    // text while passing it in, so it is the original error and not one from the rollback.
    auto failed = [&](const QString& text) {
        db.rollback();
        Fail(QCoreApplication::translate("gin", "Your statistics cannot be saved (%1). The game goes on.")
                 .arg(text));
        return Migration::Failed;
    };
    // When a commit fails the query itself has no error, so the connection's is used.
    auto errorText = [&] { return q.lastError().isValid() ? q.lastError().text() : db.lastError().text(); };
    auto runSteps = [&](int v) {
        // Rows of kMigrations may have fewer statements than the array is wide; the null entries
        // are skipped.
        for (const char* step : kMigrations[v])
            if (step && !q.exec(QString::fromLatin1(step))) return false;
        return true;
    };
    // A step and its new version number are committed together, so a break in between leaves the
    // old version and the step runs again next time. With one step and a file at version 0, v = 0
    // runs it and writes version 1; a file at version 1 skips the loop.
    for (int v = version; v >= 0 && v < kSchemaVersion; ++v) {
        if (!db.transaction()) return failed(db.lastError().text());
        if (!runSteps(v) || !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(v + 1)) || !db.commit())
            return failed(errorText());
    }
    // Every table and column the game uses is there, whatever the version
    // says; what is missing is made.
    if (!db.transaction()) return failed(db.lastError().text());
    for (const Table& table : kTables) {
        QStringList present;
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table.name))))
            return failed(errorText());
        while (q.next()) present << q.value(1).toString().toLower();
        q.finish();
        if (present.isEmpty()) {
            // Every step can run again, so a missing table is made by all of them.
            for (int v = 0; v < kSchemaVersion; ++v)
                if (!runSteps(v)) return failed(errorText());
            continue;
        }
        for (size_t i = 0; i < table.count; ++i) {
            const Column& column = table.columns[i];
            if (present.contains(QLatin1String(column.name))) continue;
            // For example "ALTER TABLE matches ADD COLUMN abandoned INTEGER NOT NULL DEFAULT 0":
            // the rows already there then read as matches played to the end.
            if (!q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                            .arg(QLatin1String(table.name), QLatin1String(column.name),
                                 QLatin1String(column.definition))))
                return failed(errorText());
        }
    }
    if (!db.commit()) return failed(db.lastError().text());
    return Migration::Done;
}

// Only queues the record, as RecordMatch does; nothing reaches the disk before Flush, Summary or
// the destructor.
void Statistics::RecordHand(const HandRecord& hand) {
    hands_.push_back(hand);
}

void Statistics::RecordMatch(const MatchRecord& match) {
    matches_.push_back(match);
}

// Writes what is queued. True means that nothing is left waiting; an empty queue returns before
// the file is opened. After false, the records not written stay for the next call.
bool Statistics::Flush() {
    if (hands_.isEmpty() && matches_.isEmpty()) return true;
    // Records of a file that cannot take them stay queued, within reason.
    constexpr int kMaxQueued = 5000;
    // The oldest records are at the front and go first: of 5003 hands the first 3 are dropped.
    // Trimming before Open limits the queue even when the file can never be opened.
    if (hands_.size() > kMaxQueued) hands_.remove(0, hands_.size() - kMaxQueued);
    if (matches_.size() > kMaxQueued) matches_.remove(0, matches_.size() - kMaxQueued);
    if (!Open()) return false;
    QSqlError error;
    if (WriteQueued(error)) return true;
    Fail(QCoreApplication::translate("gin", "Your statistics cannot be saved (%1). The game goes on.")
             .arg(error.text()));
    // While open_ is set, Open returns without a check; closing makes the next Flush check the
    // file again and, if need be, move it aside and write the queue to a new one.
    if (IsDamage(error)) Close();  // checked again on the next opening
    return false;
}

// Returns true only when both queues are done. If the hands fail, their error is the one handed
// back; the error of the matches is passed on only when the hands went well.
bool Statistics::WriteQueued(QSqlError& error) {
    // Each table in a transaction of its own: a table that cannot take its
    // records keeps only them queued, and the other's are written.
    const bool handsWritten = hands_.isEmpty() || WriteHands(error);
    // Cleared only after the commit, so a record is neither lost on failure nor written twice.
    if (handsWritten) hands_.clear();
    QSqlError matchError;
    // After damage in the first table the second is not tried and its records stay queued. If the
    // hands went well, the error is still empty and does not count as damage.
    const bool matchesWritten = matches_.isEmpty() || (!IsDamage(error) && WriteMatches(matchError));
    if (matchesWritten) matches_.clear();
    if (handsWritten && !matchesWritten) error = matchError;
    return handsWritten && matchesWritten;
}

// Runs one prepared INSERT for each record inside a single transaction, with the bind function
// filling in the values of record i. Either all the records are stored or none, which lets
// WriteQueued clear or keep a queue as a whole.
bool Statistics::WriteRecords(const QString& sql, int count, const std::function<void(QSqlQuery&, int)>& bind,
                              QSqlError& error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery insert(db);
    // The error is copied first, since the calls after it could replace it; the statement is
    // finished before the rollback so that it is no longer active then.
    auto failed = [&](const QSqlError& e) {
        error = e;
        insert.finish();
        db.rollback();
        return false;
    };
    if (!db.transaction()) return failed(db.lastError());
    if (!insert.prepare(sql)) return failed(insert.lastError());
    for (int i = 0; i < count; ++i) {
        bind(insert, i);
        if (!insert.exec()) return failed(insert.lastError());
    }
    insert.finish();
    if (!db.commit()) return failed(db.lastError());
    return true;
}

bool Statistics::WriteHands(QSqlError& error) {
    return WriteRecords(
        QStringLiteral("INSERT INTO hands (played_at, opponent, opponent_computer, opponent_level, max_knock,"
                       " play_to, knocker, gin, undercut, winner, points, my_score, opponent_score)"
                       " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        hands_.size(),
        [this](QSqlQuery& insert, int i) {
            const HandRecord& h = hands_[i];
            // The values stand in the order of the column list in the INSERT, as they are bound by
            // position; two swapped lines would store wrong data without any error.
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
            // 13 is the number of columns, of question marks and of values; all of them change
            // together.
            for (int v = 0; v < 13; ++v) insert.bindValue(v, values[v]);
        },
        error);
}

bool Statistics::WriteMatches(QSqlError& error) {
    return WriteRecords(
        QStringLiteral("INSERT INTO matches (finished_at, opponent, opponent_computer, opponent_level,"
                       " max_knock, play_to, my_score, opponent_score, winner, hands, hands_won, abandoned)"
                       " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
        matches_.size(),
        [this](QSqlQuery& insert, int i) {
            const MatchRecord& m = matches_[i];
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
                                       m.handsWon,
                                       m.abandoned ? 1 : 0};
            // As for the hands, but with 12 columns, question marks and values.
            for (int v = 0; v < 12; ++v) insert.bindValue(v, values[v]);
        },
        error);
}

// Each query fills its own part of the result, so one that fails leaves only its part at the
// initial values. If the file cannot be opened, the whole summary is returned that way.
StatisticsSummary Statistics::Summary() {
    StatisticsSummary s;
    // The result is not needed: if writing fails, the figures come from what the file already
    // holds.
    Flush();
    if (!Open()) return s;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // A match left before its end is counted apart from those played out.
    if (q.exec(QStringLiteral(
            "SELECT COALESCE(SUM(abandoned = 0), 0), COALESCE(SUM(abandoned = 0 AND winner = 0), 0),"
            " COALESCE(MAX(CASE WHEN abandoned = 0 THEN my_score END), 0),"
            " COALESCE(SUM(abandoned <> 0), 0) FROM matches")) &&
        q.next()) {
        // A comparison in SQLite gives 0 or 1, so SUM counts the rows where it holds, and COALESCE
        // turns the NULL of an empty table into 0. Three matches with abandoned 0, 0, 1 and winner
        // 0, 1, 0 give 2 matches, 1 won and 1 abandoned.
        s.matches = q.value(0).toInt();
        s.matchesWon = q.value(1).toInt();
        s.bestMatchScore = q.value(2).toInt();
        s.abandoned = q.value(3).toInt();
    }
    if (q.exec(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(winner = 0), 0),"
                              " COALESCE(SUM(knocker = 0 AND gin = 1), 0),"
                              " COALESCE(SUM(winner = 0 AND undercut = 1), 0) FROM hands")) &&
        q.next()) {
        // Winner and knocker 0 are the player. Gins count only hands the player knocked with gin,
        // and undercuts only those the player won.
        s.hands = q.value(0).toInt();
        s.handsWon = q.value(1).toInt();
        s.gins = q.value(2).toInt();
        s.undercuts = q.value(3).toInt();
    }
    // Winning runs, in the order the matches ended.
    if (q.exec(QStringLiteral("SELECT winner FROM matches WHERE abandoned = 0 ORDER BY finished_at, id"))) {
        int run = 0;
        while (q.next()) {
            // Winners 0, 0, 1, 0 give runs of 1, 2, 0, 1: the longest is 2 and the current one,
            // left over after the last row, is 1. Matches with the same time are taken in the
            // order of their ids.
            run = q.value(0).toInt() == 0 ? run + 1 : 0;
            s.longestWinningRun = std::max(s.longestWinningRun, run);
        }
        s.currentWinningRun = run;
    }
    // Per opponent: matches from the match records, hands from the hand
    // records; the computer opponent once per level.
    if (q.exec(QStringLiteral(
            "SELECT opponent, computer, level, SUM(m), SUM(mw), SUM(h), SUM(hw) FROM ("
            " SELECT opponent, COALESCE(opponent_computer, 0) = 1 AS computer,"
            "  CASE WHEN opponent_computer = 1 THEN COALESCE(opponent_level, '') ELSE '' END AS level,"
            "  m, mw, h, hw FROM ("
            "  SELECT opponent, opponent_computer, opponent_level, 1 AS m, winner = 0 AS mw, 0 AS h, 0 AS hw"
            "   FROM matches WHERE abandoned = 0"
            "  UNION ALL SELECT opponent, opponent_computer, opponent_level, 0, 0, 1, winner = 0 FROM hands))"
            " GROUP BY opponent, computer, level ORDER BY SUM(m) DESC, SUM(h) DESC, opponent, level"))) {
        // The inner query gives each match as m = 1, h = 0 and each hand as m = 0, h = 1, so 2
        // matches and 9 hands against one opponent become 11 rows and one group with the sums 2
        // and 9. An opponent not known to be a computer is grouped as a person, with the level
        // left empty.
        while (q.next()) {
            OpponentSummary o;
            o.name = q.value(0).toString();
            o.computer = q.value(1).toInt() == 1;
            o.level = q.value(2).toString();
            o.matches = q.value(3).toInt();
            o.matchesWon = q.value(4).toInt();
            o.hands = q.value(5).toInt();
            o.handsWon = q.value(6).toInt();
            s.opponents.push_back(o);
        }
    }
    if (q.exec(QStringLiteral(
            "SELECT finished_at, opponent, opponent_computer, opponent_level, max_knock, play_to,"
            " my_score, opponent_score, winner, hands, hands_won, abandoned FROM matches"
            " ORDER BY finished_at DESC, id DESC LIMIT 20"))) {
        // The newest 20 come first, and abandoned matches are included, unlike in the figures
        // above.
        while (q.next()) {
            MatchRecord m;
            // Reads the format TimeText writes. A text that is no time, such as the empty default
            // of an added column, gives an invalid QDateTime.
            m.time = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
            m.opponent = q.value(1).toString();
            // The reverse of Nullable: NULL becomes -1, which keeps "not known" apart from 0.
            m.opponentComputer = q.value(2).isNull() ? -1 : q.value(2).toInt();
            m.opponentLevel = q.value(3).toString();
            m.maxKnock = q.value(4).toInt();
            m.playTo = q.value(5).toInt();
            m.myScore = q.value(6).toInt();
            m.opponentScore = q.value(7).toInt();
            m.winner = q.value(8).toInt();
            m.hands = q.value(9).toInt();
            m.handsWon = q.value(10).toInt();
            m.abandoned = q.value(11).toInt() != 0;
            s.lastMatches.push_back(m);
        }
    }
    return s;
}

// The queues are emptied first, or the next Flush would write old records into the cleared tables.
// They stay empty even if the file then cannot be opened or cleared.
bool Statistics::Reset() {
    hands_.clear();
    matches_.clear();
    if (!Open()) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // Both tables are emptied in one transaction, so a failure does not leave hands without their
    // matches or the reverse.
    if (!db.transaction() || !q.exec(QStringLiteral("DELETE FROM hands")) ||
        !q.exec(QStringLiteral("DELETE FROM matches")) || !db.commit()) {
        // Read before the rollback, which could replace the connection's error.
        const QString text = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
        db.rollback();
        Fail(QCoreApplication::translate("gin", "Your statistics cannot be reset (%1).").arg(text));
        return false;
    }
    return true;
}

}  // namespace gin
