// The statistics store in a real SQLite file in a temporary folder: records,
// summary and the dialog; a damaged file, a locked one, a folder it cannot
// write to, files of other schema versions, a restored dump, a table that
// refuses its records, and names that are not a file of the player's own.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "DialogTestSupport.h"
#include "client/Statistics.h"
#include "client/dialogs/StatisticsDialog.h"

using gin::HandRecord;
using gin::MatchRecord;
using gin::Statistics;

namespace {

// Sets what the tests vary; each hand is worth 12 points and the remaining fields keep the
// defaults of HandRecord. Winner and knocker count from 0, this player, so Hand("Tavrik", 0, true)
// is a gin this player knocked and won.
HandRecord Hand(const QString& opponent, int winner, bool gin = false, bool undercut = false,
                int knocker = 0) {
    HandRecord h;
    h.opponent = opponent;
    h.winner = winner;
    h.gin = gin;
    h.undercut = undercut;
    h.knocker = knocker;
    h.points = 12;
    return h;
}

// The minute is the match's place in time: minute 5 ends at 10:05 UTC. QTime wraps at midnight, so
// order by time holds for minutes 0 to 839 only. The opponent's score stays 100 whoever wins;
// nothing here ties the winner to the scores.
MatchRecord Match(const QString& opponent, int winner, int myScore, int minute) {
    MatchRecord m;
    m.time = QDateTime(QDate(2026, 12, 1), QTime(10, 0).addSecs(60 * minute), Qt::UTC);
    m.opponent = opponent;
    m.winner = winner;
    m.myScore = myScore;
    m.opponentScore = 100;
    m.hands = 4;
    return m;
}

// A query on the file through a connection of the test's own.
QVariant Scalar(const QString& file, const QString& sql) {
    // Lives outside the inner block because the query and the connection must be gone before
    // removeDatabase(); Qt warns about a connection still in use otherwise. It stays an invalid
    // QVariant when the file does not open, the statement fails or no row comes back.
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return value;
}

// Runs statements on the file through a connection of the test's own.
bool Exec(const QString& file, const QStringList& statements) {
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("exec"));
        db.setDatabaseName(file);
        // A file that does not open makes ok false, so the loop stops before its first statement
        // and the caller gets false.
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& sql : statements) {
            // The statements build on each other (a table, then its rows), so the first failure
            // ends the run; its text and the SQLite error go to the test log.
            if (!ok) break;
            ok = q.exec(sql);
            if (!ok) qWarning() << sql << q.lastError().text();
        }
        // The query object outlives the close() below, so it gives up its statement first; an
        // active one could keep the SQLite handle open and the file locked for the test that
        // follows.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("exec"));
    return ok;
}

// An unreadable or missing file gives an empty array, the same as an empty file; used to compare a
// file byte by byte before and after.
QByteArray Contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool IsLink(const QString& path) {
    struct stat st {};
    // lstat() looks at the name itself and does not follow it, so a link to nowhere counts as a
    // link too. A path that does not exist gives false.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder this process cannot create files in, also when it runs as root.
QString UnwritableFolder(QTemporaryDir& dir) {
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    // Reading and entering stay allowed, only the write bit is gone: the folder can be looked
    // into, but no file can be made in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Tries it out instead of asking for the user id: if the probe file cannot be made, the
    // permission bits hold for this process and the folder serves.
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly)) return folder;
    probe.close();
    probe.remove();
    // Root ignores the permission bits; a folder of the process file system
    // takes no new files from anybody.
    return QStringLiteral("/proc/self");
}

}  // namespace

// Each test works in a temporary folder of its own, so no records pass from one to the next. The
// usual path: records are handed to a Statistics, Flush() writes them and tells whether all went
// in, Pending() counts those left, and the failure report collects its texts in a list whose size
// shows how often the player would be told. What reached the disk is then read through Scalar(),
// past the class under test. A slot ending in _data supplies the rows for the slot of the same
// name, which runs once per row.
class StatisticsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void recordsSummaryAndDialog() {
        QTemporaryDir dir;
        // The folder does not exist yet: it is made on the first write.
        const QString folder = dir.filePath(QStringLiteral("share/Velmora/gin"));
        // Two folder levels above the last are missing as well, so the whole path has to be made,
        // not just its end.
        Statistics stats(folder);
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        stats.RecordHand(Hand("Tavrik", 0, true));            // my gin
        stats.RecordHand(Hand("Tavrik", 1, false, true, 0));  // I was undercut
        stats.RecordHand(Hand("Tavrik", 0, false, true, 1));  // I undercut
        stats.RecordHand(Hand("Anna", 0, true, false, 1));    // the opponent knocked
        // Anna gets the 5 matches with i = 0, 5, 10, 15, 20 and Tavrik the other 20. The
        // comparison i % 3 == 0 turns into winner 1, a loss, for the 9 values 0, 3, ... 24. Scores
        // rise with time from 100 to 124.
        for (int i = 0; i < 25; ++i)
            stats.RecordMatch(Match(i % 5 == 0 ? "Anna" : "Tavrik", i % 3 == 0, 100 + i, i));
        QVERIFY(stats.Flush());
        QCOMPARE(stats.Pending(), 0);
        QVERIFY(reports.isEmpty());
        QVERIFY(QFile::exists(folder + QStringLiteral("/statistics.sqlite")));
        QCOMPARE(Scalar(stats.FilePath(), "PRAGMA user_version").toInt(), Statistics::kSchemaVersion);
        QCOMPARE(Scalar(stats.FilePath(), "SELECT COUNT(*) FROM hands").toInt(), 4);

        const gin::StatisticsSummary s = stats.Summary();
        QCOMPARE(s.matches, 25);
        QCOMPARE(s.matchesWon, 16);  // winner 0 for i not divisible by 3
        QCOMPARE(s.hands, 4);
        // The hands with winner 0: the gin, the undercut this player made and the hand against
        // Anna.
        QCOMPARE(s.handsWon, 3);
        // Two hands carry the gin flag, but the one against Anna has knocker 1 and drops out.
        QCOMPARE(s.gins, 1);       // only gins of this player's own knocks count
        // Both undercut hands carry the same flag; the knocker tells them apart. With knocker 0
        // this player was the one undercut, with knocker 1 the opponent was.
        QCOMPARE(s.undercuts, 1);  // only undercuts this player made
        // Match 24 was lost (24 is divisible by 3), so the best score covers lost matches too;
        // among won ones alone it would be 123.
        QCOMPARE(s.bestMatchScore, 124);
        // The list is cut at 20 of the 25 matches: i = 24 down to 5, hence the scores 124 and 105
        // at its ends.
        QCOMPARE(s.lastMatches.size(), 20);
        QCOMPARE(s.lastMatches.front().myScore, 124);  // newest first
        QCOMPARE(s.lastMatches.back().myScore, 105);
        QCOMPARE(s.opponents.size(), 2);
        // The opponent with more matches comes first: 20 against 5.
        QCOMPARE(s.opponents[0].name, QStringLiteral("Tavrik"));
        QCOMPARE(s.opponents[0].matches, 20);
        QCOMPARE(s.opponents[0].hands, 3);
        QCOMPARE(s.opponents[1].matches, 5);

        // The dialog shows the same, and Reset asks first.
        bool answer = false;
        int asked = 0;
        // The callback stands in for the question to the player. It reads answer by reference, so
        // setting the variable later changes the reply of the same dialog, and asked shows that
        // each Reset() put the question once.
        gin::StatisticsDialog dialog(stats, nullptr, [&] {
            ++asked;
            return answer;
        });
        QCOMPARE(dialog.SummaryValue("Matches played"), QStringLiteral("25"));
        // 16 of 25 matches won.
        QCOMPARE(dialog.SummaryValue("Win rate"), QStringLiteral("64%"));
        QCOMPARE(dialog.SummaryValue("Best match score"), QStringLiteral("124"));
        QCOMPARE(dialog.LastMatches()->rowCount(), 20);
        QCOMPARE(dialog.Opponents()->rowCount(), 2);
        dialog.show();
        gin::test::SaveScreenshot(&dialog, "statistics");
        dialog.Reset();
        QCOMPARE(asked, 1);
        QCOMPARE(stats.Summary().matches, 25);  // "No" keeps everything
        answer = true;
        dialog.Reset();
        QCOMPARE(asked, 2);
        QCOMPARE(stats.Summary().matches, 0);
        // The same dialog object is read again, so Reset() has to refresh its fields and tables as
        // well as empty the store.
        QCOMPARE(dialog.SummaryValue("Matches played"), QStringLiteral("0"));
        QCOMPARE(dialog.LastMatches()->rowCount(), 0);
    }

    // Each level of the computer is an opponent of its own, a person another;
    // runs of won matches follow the order the matches ended in; the
    // variation is named as the Variations dialog names it.
    void levelsRunsAndVariations() {
        QTemporaryDir dir;
        Statistics stats(dir.path());
        // One row per match. The index in the array is also the minute the match ended, so the
        // array reads in the order of time. A maxKnock of 0 stands for the gin-only variation, and
        // an empty level goes with a person.
        struct Played {
            const char* opponent;
            int computer;
            const char* level;
            int winner;
            int maxKnock;
            int playTo;
        };
        // Won, won, lost, won, won, won, lost, won: the longest run is 3, the current 1.
        const Played played[] = {
            {"Tavrik", 1, "standard", 0, 10, 100}, {"Tavrik", 1, "expert", 0, 0, 150},
            {"Anna", 0, "", 1, 10, 100},           {"Tavrik", 1, "expert", 0, 10, 100},
            {"Tavrik", 1, "standard", 0, 10, 100}, {"Anna", 0, "", 0, 10, 300},
            {"Tavrik", 1, "expert", 1, 10, 100},   {"Tavrik", 1, "expert", 0, 10, 500},
        };
        // Stored out of order: the runs follow the time a match ended.
        for (int i : {7, 0, 1, 2, 3, 4, 5, 6}) {
            // Match 7, a win, is stored first. Taken in stored order the row would end with the
            // lost match 6 and the current run would be 0; by time it ends with match 7 and is 1.
            // The longest run is 3 either way, so the current one is what proves the order.
            MatchRecord m = Match(played[i].opponent, played[i].winner, 100, i);
            m.opponentComputer = played[i].computer;
            m.opponentLevel = played[i].level;
            m.maxKnock = played[i].maxKnock;
            m.playTo = played[i].playTo;
            stats.RecordMatch(m);
        }
        HandRecord hand = Hand("Tavrik", 0, false);
        // The hand needs the same computer flag and level as the matches to be counted with the
        // expert and not open a fourth opponent.
        hand.opponentComputer = 1;
        hand.opponentLevel = QStringLiteral("expert");
        stats.RecordHand(hand);
        QVERIFY(stats.Flush());

        const gin::StatisticsSummary s = stats.Summary();
        QCOMPARE(s.longestWinningRun, 3);
        QCOMPARE(s.currentWinningRun, 1);
        // Tavrik splits by level: expert has matches 1, 3, 6 and 7, of which 6 was lost; standard
        // has 0 and 4. Anna has 2 and 5.
        QCOMPARE(s.opponents.size(), 3);
        QCOMPARE(s.opponents[0].name, QStringLiteral("Tavrik"));
        QCOMPARE(s.opponents[0].level, QStringLiteral("expert"));
        QCOMPARE(s.opponents[0].matches, 4);
        QCOMPARE(s.opponents[0].matchesWon, 3);
        QCOMPARE(s.opponents[0].hands, 1);
        // Anna and the standard Tavrik tie at two matches each; the test fixes Anna as the one
        // ahead.
        QCOMPARE(s.opponents[1].name, QStringLiteral("Anna"));
        QVERIFY(!s.opponents[1].computer);
        QCOMPARE(s.opponents[2].level, QStringLiteral("standard"));
        QCOMPARE(s.opponents[2].matches, 2);

        gin::StatisticsDialog dialog(stats, nullptr, [] { return false; });
        QCOMPARE(dialog.SummaryValue("Longest winning run"), QStringLiteral("3"));
        QCOMPARE(dialog.SummaryValue("Current winning run"), QStringLiteral("1"));
        const QStringList opponents = {dialog.Opponents()->item(0, 0)->text(),
                                       dialog.Opponents()->item(1, 0)->text(),
                                       dialog.Opponents()->item(2, 0)->text()};
        // The level is shown in brackets only for the computer; a person appears with the bare
        // name.
        QCOMPARE(opponents, QStringList({"Tavrik (Expert)", "Anna", "Tavrik (Standard)"}));
        // Newest first: the match of minute 7, then 6, ... 1 is the gin-only one.
        QTableWidget* last = dialog.LastMatches();
        QCOMPARE(last->rowCount(), 8);
        QCOMPARE(last->item(0, 1)->text(), QStringLiteral("Tavrik (Expert)"));
        QCOMPARE(last->item(0, 5)->text(), QStringLiteral("Max. knock 10, play to 500"));
        // Row r holds the match of minute 7 - r, so row 6 is match 1, whose maxKnock of 0 is
        // worded as gin only and not as a maximum of 0. Row 5 is match 2, against Anna.
        QCOMPARE(last->item(6, 5)->text(), QStringLiteral("Gin only, play to 150"));
        QCOMPARE(last->item(5, 1)->text(), QStringLiteral("Anna"));
        dialog.show();
        gin::test::SaveScreenshot(&dialog, "statistics-levels");
    }

    void damagedFileIsKeptAside() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("statistics.sqlite"));
        // A SQLite file starts with a fixed header, which this text lacks. SQLite may open such a
        // file without complaint and only reports it once a statement reads it, so a successful
        // open proves nothing.
        const QByteArray garbage = QByteArray("this is no database, just some text\n").repeated(200);
        {
            // The inner block closes the file, so all the text is on disk before Statistics looks
            // at it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        Statistics stats(dir.path());
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        stats.RecordHand(Hand("Tavrik", 0));
        // Succeeds in spite of the report: the record that met the damaged file is not lost but
        // goes into the new one, which the count of 1 below confirms.
        QVERIFY(stats.Flush());
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].contains("damaged"), qPrintable(reports[0]));
        // The old file lies beside the new one, unchanged.
        QVERIFY(!stats.SetAsideFile().isEmpty());
        QFile aside(stats.SetAsideFile());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // Compared byte by byte, so an attempt to repair or truncate the old file would show.
        QCOMPARE(aside.readAll(), garbage);
        QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM hands").toInt(), 1);
        // Later writes go on silently.
        stats.RecordHand(Hand("Tavrik", 1));
        QVERIFY(stats.Flush());
        QCOMPARE(reports.size(), 1);
    }

    void unwritableFolderReportsOnceAndPlayGoesOn() {
        QTemporaryDir dir;
        const QString folder = UnwritableFolder(dir);
        Statistics stats(folder);
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        // Each round adds one record and fails again. The failures share one report, while the
        // queue grows from 1 to 3.
        for (int hand = 0; hand < 3; ++hand) {
            stats.RecordHand(Hand("Tavrik", 0));
            QVERIFY(!stats.Flush());
        }
        QCOMPARE(reports.size(), 1);
        QVERIFY(stats.Failed());
        QCOMPARE(stats.Pending(), 3);  // kept for a later attempt
        // With no file to read the summary is simply empty; the queued hands are not counted in
        // it.
        QCOMPARE(stats.Summary().hands, 0);
        // Gives the write bit back before QTemporaryDir clears up. The path is built anew from dir
        // because folder may be the one in the process file system, which must not be touched.
        QFile::setPermissions(dir.filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void lockedFileKeepsRecordsUntilItIsFree() {
        QTemporaryDir dir;
        Statistics stats(dir.path());
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        // The first flush makes the file and its tables, so the lock below meets an ordinary
        // working store and not one still being set up.
        stats.RecordHand(Hand("Tavrik", 0));
        QVERIFY(stats.Flush());
        {
            // Another program holds the file with an exclusive transaction.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(stats.FilePath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            // Takes the lock at once, not at the first write, so no other connection can write
            // until the ROLLBACK.
            QVERIFY(q.exec("BEGIN EXCLUSIVE"));
            stats.RecordHand(Hand("Tavrik", 1));
            stats.RecordMatch(Match("Tavrik", 1, 80, 0));
            QElapsedTimer t;
            t.start();
            QVERIFY(!stats.Flush());
            QVERIFY(t.elapsed() < 2000);  // waits briefly, never stalls the game
            QCOMPARE(reports.size(), 1);
            // Both records are still queued: a flush that runs into the lock drops nothing.
            QCOMPARE(stats.Pending(), 2);
            QVERIFY(q.exec("ROLLBACK"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // No new record is needed to try again; the flush picks up what the failed one left.
        QVERIFY(stats.Flush());
        QCOMPARE(stats.Pending(), 0);
        // One hand from before the lock and the one that waited. A record written twice would make
        // it 3.
        QCOMPARE(stats.Summary().hands, 2);
        QCOMPARE(stats.Summary().matches, 1);
        QCOMPARE(reports.size(), 1);
    }

    // Files of earlier and later schema versions.
    void schemaVersions() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("statistics.sqlite"));
        {
            // An empty database of version 0 (as a first start leaves one).
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Creating a table puts a real database on disk, and SQLite gives a new database
            // user_version 0. The foreign table also checks that setting up the store does not
            // require an otherwise empty file.
            QVERIFY(q.exec("CREATE TABLE notes (text TEXT)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        {
            // This object is gone at the end of the block, before the file is read and its version
            // changed from outside.
            Statistics stats(dir.path());
            stats.RecordMatch(Match("Anna", 0, 130, 1));
            QVERIFY(stats.Flush());
            QVERIFY(!stats.Failed());
        }
        QCOMPARE(Scalar(file, "PRAGMA user_version").toInt(), Statistics::kSchemaVersion);
        QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM notes").toInt(), 0);  // other tables stay
        QCOMPARE(Scalar(file, "SELECT opponent FROM matches").toString(), QStringLiteral("Anna"));

        // A file of a newer program is left alone.
        QVERIFY(Scalar(file, "PRAGMA user_version = 99").isNull());
        // A second object, because the version has to be met at a fresh start.
        Statistics newer(dir.path());
        QStringList reports;
        newer.SetFailureReport([&](const QString& text) { reports << text; });
        newer.RecordHand(Hand("Anna", 0));
        // Other than with a damaged file, nothing is started anew: the flush fails, the record
        // does not reach the file, and its version stays as it is.
        QVERIFY(!newer.Flush());
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].contains("newer"));
        QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM hands").toInt(), 0);
        QCOMPARE(Scalar(file, "PRAGMA user_version").toInt(), 99);
    }

    // A version below 0 is a damaged file: kept aside, and a new one started
    // (the migrations are never indexed by it).
    void negativeVersionIsDamage_data() {
        // The two ends of the range: -1 lies just below the valid 0, and INT_MIN is the lowest
        // value the signed 32-bit field in the SQLite header can hold.
        QTest::addColumn<int>("version");
        QTest::newRow("-1") << -1;
        QTest::newRow("lowest") << INT_MIN;
    }
    void negativeVersionIsDamage() {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("statistics.sqlite"));
        {
            // Makes a sound file with tables and a record, so the version set afterwards is the
            // only thing wrong with it.
            Statistics first(dir.path());
            first.RecordHand(Hand("Tavrik", 0));
            QVERIFY(first.Flush());
        }
        QVERIFY(Exec(file, {QStringLiteral("PRAGMA user_version = %1").arg(version)}));
        Statistics stats(dir.path());
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        stats.RecordHand(Hand("Anna", 1));
        QVERIFY(stats.Flush());
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].contains("damaged"), qPrintable(reports[0]));
        // The file set aside still has the odd version and the old hand, so it was moved as it
        // was. The two opponents tell the files apart: Tavrik in the old, Anna in the new.
        QCOMPARE(Scalar(stats.SetAsideFile(), "PRAGMA user_version").toInt(), version);
        QCOMPARE(Scalar(stats.SetAsideFile(), "SELECT opponent FROM hands").toString(),
                 QStringLiteral("Tavrik"));
        QCOMPARE(Scalar(file, "PRAGMA user_version").toInt(), Statistics::kSchemaVersion);
        QCOMPARE(Scalar(file, "SELECT opponent FROM hands").toString(), QStringLiteral("Anna"));
    }

    // A file restored from a dump has the tables and version 0; one restored
    // by hand may lack columns. Both keep working, start after start.
    void restoredFileKeepsWorking_data() {
        QTest::addColumn<QStringList>("restore");
        // The full table. The computer flag and the level may be null, unlike the rest, so a row
        // that does not name them can still be inserted.
        const QString hands = QStringLiteral(
            "CREATE TABLE hands (id INTEGER PRIMARY KEY, played_at TEXT NOT NULL, opponent TEXT NOT NULL,"
            " opponent_computer INTEGER, opponent_level TEXT, max_knock INTEGER NOT NULL, play_to INTEGER "
            "NOT "
            "NULL, knocker INTEGER NOT NULL, gin INTEGER NOT NULL, undercut INTEGER NOT NULL, winner INTEGER "
            "NOT "
            "NULL, points INTEGER NOT NULL, my_score INTEGER NOT NULL, opponent_score INTEGER NOT NULL)");
        const QString matches = QStringLiteral(
            "CREATE TABLE matches (id INTEGER PRIMARY KEY, finished_at TEXT NOT NULL, opponent TEXT NOT NULL,"
            " opponent_computer INTEGER, opponent_level TEXT, max_knock INTEGER NOT NULL, play_to INTEGER "
            "NOT "
            "NULL, my_score INTEGER NOT NULL, opponent_score INTEGER NOT NULL, winner INTEGER NOT NULL,"
            " hands INTEGER NOT NULL, hands_won INTEGER NOT NULL)");
        const QString index = QStringLiteral("CREATE INDEX matches_by_time ON matches (finished_at)");
        // Leaves out the computer flag and the level, so the same row fits the full table and the
        // one without those columns.
        const QString row = QStringLiteral(
            "INSERT INTO hands (played_at, opponent, max_knock, play_to, knocker, gin, undercut, winner, "
            "points,"
            " my_score, opponent_score) VALUES ('2026-12-01T10:00:00.000Z', 'Old', 10, 100, 0, 0, 0, 0, 5, "
            "5, 0)");
        QTest::newRow("dump") << QStringList{hands, matches, index, row};
        QTest::newRow("no index") << QStringList{hands, matches, row};
        QTest::newRow("hands only") << QStringList{hands, row};
        // The version claims a finished set-up although the matches table is missing, so the
        // number alone is not enough to decide what has to be made.
        QTest::newRow("version 1, hands only")
            << QStringList{hands, row, QStringLiteral("PRAGMA user_version = 1")};
        // Here hands lacks the computer flag and the level, and matches lacks these two, the
        // variation (max_knock, play_to) and both hand counts.
        QTest::newRow("columns missing") << QStringList{
            QStringLiteral("CREATE TABLE hands (id INTEGER PRIMARY KEY, played_at TEXT NOT NULL,"
                           " opponent TEXT NOT NULL, max_knock INTEGER NOT NULL, play_to INTEGER "
                           "NOT NULL, knocker INTEGER NOT NULL, gin INTEGER NOT NULL, undercut "
                           "INTEGER NOT NULL, winner INTEGER NOT NULL, points INTEGER NOT NULL,"
                           " my_score INTEGER NOT NULL, opponent_score INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE matches (id INTEGER PRIMARY KEY, finished_at TEXT, "
                           "opponent TEXT, my_score INTEGER, opponent_score INTEGER, winner "
                           "INTEGER)"),
            row};
    }
    void restoredFileKeepsWorking() {
        QFETCH(QStringList, restore);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("statistics.sqlite"));
        QVERIFY(Exec(file, restore));
        // The second start finds what the first one completed. A step that adds a column or table
        // without looking would pass once and fail now.
        for (int start = 1; start <= 2; ++start) {
            Statistics stats(dir.path());
            QStringList reports;
            stats.SetFailureReport([&](const QString& text) { reports << text; });
            HandRecord hand = Hand("Anna", 0);
            // Gives the hand a level, so writing it needs the column some of the restored tables
            // lack.
            hand.opponentLevel = QStringLiteral("expert");
            stats.RecordHand(hand);
            stats.RecordMatch(Match("Anna", 0, 120, start));
            QVERIFY2(stats.Flush(), qPrintable(stats.LastError()));
            QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
            // The restored hand plus one for each start: 2, then 3. Matches have no restored row,
            // so they equal the start number.
            QCOMPARE(stats.Summary().hands, 1 + start);
            QCOMPARE(stats.Summary().matches, start);
            // The file was completed in place, not treated as damaged and replaced by a new one.
            QVERIFY(stats.SetAsideFile().isEmpty());
        }
        QCOMPARE(Scalar(file, "PRAGMA user_version").toInt(), Statistics::kSchemaVersion);
        QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM hands WHERE opponent_level = 'expert'").toInt(), 2);
        // The first row by id is the restored one, so completing the table kept its rows and their
        // order.
        QCOMPARE(Scalar(file, "SELECT opponent FROM hands ORDER BY id").toString(), QStringLiteral("Old"));
    }

    // When one table refuses its records, the other's are written and only
    // the refused ones stay queued until the table takes them.
    void oneUnusableTableKeepsOnlyItsRecords_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("matches") << QStringLiteral("matches");
        QTest::newRow("hands") << QStringLiteral("hands");
    }
    void oneUnusableTableKeepsOnlyItsRecords() {
        QFETCH(QString, table);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("statistics.sqlite"));
        Statistics stats(dir.path());
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        // Makes the tables, without which the trigger below could not be created.
        stats.RecordHand(Hand("Tavrik", 0));
        QVERIFY(stats.Flush());
        // The trigger is stored in the file, so it also acts on the connection Statistics uses.
        // RAISE(ABORT) fails each insert into the one table with the given text and leaves the
        // other table usable.
        QVERIFY(Exec(file, {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1"
                                           " BEGIN SELECT RAISE(ABORT, 'refused by test'); END")
                                .arg(table)}));
        const QString other =
            table == QLatin1String("hands") ? QStringLiteral("matches") : QStringLiteral("hands");
        // The hand written above counts here: 1 if matches is the refusing table, 0 if hands is.
        const int otherBefore = Scalar(file, "SELECT COUNT(*) FROM " + other).toInt();
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The match's last hand and the match itself, as the window queues them.
            stats.RecordHand(Hand("Tavrik", 0));
            stats.RecordMatch(Match("Tavrik", 0, 110, attempt));
            // False as soon as one record stays behind, even though the other table's record was
            // written in the same flush.
            QVERIFY(!stats.Flush());
            QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM " + other).toInt(), otherBefore + 1 + attempt);
            // One refused record more per round, 1 and then 2; the accepted ones have left the
            // queue, so the next flush does not write them again.
            QCOMPARE(stats.Pending(), 1 + attempt);
        }
        QCOMPARE(reports.size(), 1);
        // The text raised by the trigger comes through to the report, so the player sees the
        // database's own reason.
        QVERIFY2(reports[0].contains("refused by test"), qPrintable(reports[0]));
        QVERIFY(Exec(file, {QStringLiteral("DROP TRIGGER refuse")}));
        QVERIFY(stats.Flush());
        QCOMPARE(stats.Pending(), 0);
        // The first hand and one from each round; the matches come from the two rounds only. The
        // totals are the same whichever table refused, so nothing was lost or doubled.
        QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM hands").toInt(), 3);
        QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM matches").toInt(), 2);
    }

    // Only a regular file of this user is opened. A link (to another
    // program's database, or to nowhere) or a file of somebody else is moved
    // aside untouched, and a new file is started.
    void onlyOwnFileIsOpened_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a database") << QStringLiteral("link");
        QTest::newRow("dangling link") << QStringLiteral("dangling");
        QTest::newRow("journal link") << QStringLiteral("journal");
        QTest::newRow("journal link alone") << QStringLiteral("journal alone");
        QTest::newRow("second name") << QStringLiteral("hard link");
        QTest::newRow("other user's file") << QStringLiteral("other user");
    }
    void onlyOwnFileIsOpened() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("gin"));
        // Made beforehand, since the planted name must lie there before Statistics starts. The
        // other program's database stays outside this folder.
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/statistics.sqlite");
        // Another program's database, in its rollback journal mode.
        const QString victim = dir.filePath(QStringLiteral("other.db"));
        QVERIFY(Exec(victim, {QStringLiteral("CREATE TABLE notes (text TEXT)"),
                              QStringLiteral("INSERT INTO notes VALUES ('keep me')")}));
        const QByteArray before = Contents(victim);
        const QString nowhere = dir.filePath(QStringLiteral("nowhere/statistics.sqlite"));
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(victim, file));
        } else if (kind == QLatin1String("dangling")) {
            // The target's folder exists but the file does not. Opening the database through the
            // link would therefore succeed and create the file there, which the check on this path
            // further down would notice.
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("nowhere"))));
            QVERIFY(QFile::link(nowhere, file));
        } else if (kind == QLatin1String("journal")) {
            // The main file is a proper database of this user; only the name SQLite uses for its
            // write-ahead log leads elsewhere. The next kind has that link without a main file.
            QVERIFY(Exec(file, {QStringLiteral("CREATE TABLE mine (x)")}));
            QVERIFY(QFile::link(victim, file + QStringLiteral("-wal")));
        } else if (kind == QLatin1String("journal alone")) {
            QVERIFY(QFile::link(victim, file + QStringLiteral("-wal")));
        } else if (kind == QLatin1String("hard link")) {
            // QFile::link() makes symbolic links, so the system call is used. Both names now mean
            // the same file, and lstat() shows a regular one; writing to it under the game's name
            // would change the other program's data.
            QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(file).constData()), 0);
        } else {
            // Only root may give files away, so the row is skipped for other users and does not
            // fail.
            if (::geteuid() != 0) QSKIP("needs root to give a file to another user");
            // A copy, so that the change of owner leaves the other program's file alone.
            QVERIFY(QFile::copy(victim, file));
            QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        }
        Statistics stats(folder);
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        stats.RecordHand(Hand("Tavrik", 0));
        QVERIFY(stats.Flush());
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].contains("not a file of your own"), qPrintable(reports[0]));
        // The report must name the place the file was moved to, so the player can find it again.
        QVERIFY2(reports[0].contains(stats.SetAsideFile()), qPrintable(reports[0]));
        // The other program's file is as it was; the dangling link made nothing.
        QCOMPARE(Contents(victim), before);
        QVERIFY(!QFile::exists(nowhere));
        // True only for the kind "link": the link itself was moved, not what it points to. A hard
        // link is excluded since lstat() sees a regular file there.
        if (kind.contains(QLatin1String("link")) && kind != QLatin1String("hard link"))
            QVERIFY(IsLink(stats.SetAsideFile()));
        // The log link is moved together with the main name and keeps its ending, also when there
        // was no main file. Left behind, it would be taken for the log of the new database.
        if (kind.startsWith(QLatin1String("journal")))
            QVERIFY(IsLink(stats.SetAsideFile() + QStringLiteral("-wal")));
        if (kind == QLatin1String("journal")) {
            QCOMPARE(Scalar(stats.SetAsideFile(), "SELECT COUNT(*) FROM mine").toInt(), 0);
        }
        // The game's new file is a regular one with the record.
        QVERIFY(!IsLink(file));
        // Holds when the new file has no log as well as when it has a regular one.
        QVERIFY(!IsLink(file + QStringLiteral("-wal")));
        QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM hands").toInt(), 1);
        // A second record checks that the new file is accepted as the player's own: no further
        // move and no second report.
        stats.RecordHand(Hand("Tavrik", 1));
        QVERIFY(stats.Flush());
        QCOMPARE(reports.size(), 1);
    }
};

// Supplies main() with the application object the dialogs need and runs the slots; the moc output
// is included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(StatisticsTest)
#include "StatisticsTest.moc"
