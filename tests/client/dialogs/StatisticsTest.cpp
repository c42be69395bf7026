// The statistics store in a real SQLite file in a temporary folder: records,
// summary and the dialog; a damaged file, a locked one, a folder it cannot
// write to, and files of other schema versions.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "DialogTestSupport.h"
#include "client/Statistics.h"
#include "client/dialogs/StatisticsDialog.h"

using gin::HandRecord;
using gin::MatchRecord;
using gin::Statistics;

namespace {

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

// A folder this process cannot create files in, also when it runs as root.
QString UnwritableFolder(QTemporaryDir& dir) {
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly)) return folder;
    probe.close();
    probe.remove();
    // Root ignores the permission bits; a folder of the process file system
    // takes no new files from anybody.
    return QStringLiteral("/proc/self");
}

}  // namespace

class StatisticsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void recordsSummaryAndDialog() {
        QTemporaryDir dir;
        // The folder does not exist yet: it is made on the first write.
        const QString folder = dir.filePath(QStringLiteral("share/Velmora/gin"));
        Statistics stats(folder);
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        stats.RecordHand(Hand("Tavrik", 0, true));            // my gin
        stats.RecordHand(Hand("Tavrik", 1, false, true, 0));  // I was undercut
        stats.RecordHand(Hand("Tavrik", 0, false, true, 1));  // I undercut
        stats.RecordHand(Hand("Anna", 0, true, false, 1));    // the opponent knocked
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
        QCOMPARE(s.handsWon, 3);
        QCOMPARE(s.gins, 1);       // only gins of this player's own knocks count
        QCOMPARE(s.undercuts, 1);  // only undercuts this player made
        QCOMPARE(s.bestMatchScore, 124);
        QCOMPARE(s.lastMatches.size(), 20);
        QCOMPARE(s.lastMatches.front().myScore, 124);  // newest first
        QCOMPARE(s.lastMatches.back().myScore, 105);
        QCOMPARE(s.opponents.size(), 2);
        QCOMPARE(s.opponents[0].name, QStringLiteral("Tavrik"));
        QCOMPARE(s.opponents[0].matches, 20);
        QCOMPARE(s.opponents[0].hands, 3);
        QCOMPARE(s.opponents[1].matches, 5);

        // The dialog shows the same, and Reset asks first.
        bool answer = false;
        int asked = 0;
        gin::StatisticsDialog dialog(stats, nullptr, [&] {
            ++asked;
            return answer;
        });
        QCOMPARE(dialog.SummaryValue("Matches played"), QStringLiteral("25"));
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
        QCOMPARE(dialog.SummaryValue("Matches played"), QStringLiteral("0"));
        QCOMPARE(dialog.LastMatches()->rowCount(), 0);
    }

    void damagedFileIsKeptAside() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("statistics.sqlite"));
        const QByteArray garbage = QByteArray("this is no database, just some text\n").repeated(200);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        Statistics stats(dir.path());
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        stats.RecordHand(Hand("Tavrik", 0));
        QVERIFY(stats.Flush());
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].contains("damaged"), qPrintable(reports[0]));
        // The old file lies beside the new one, unchanged.
        QVERIFY(!stats.SetAsideFile().isEmpty());
        QFile aside(stats.SetAsideFile());
        QVERIFY(aside.open(QIODevice::ReadOnly));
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
        for (int hand = 0; hand < 3; ++hand) {
            stats.RecordHand(Hand("Tavrik", 0));
            QVERIFY(!stats.Flush());
        }
        QCOMPARE(reports.size(), 1);
        QVERIFY(stats.Failed());
        QCOMPARE(stats.Pending(), 3);  // kept for a later attempt
        QCOMPARE(stats.Summary().hands, 0);
        QFile::setPermissions(dir.filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void lockedFileKeepsRecordsUntilItIsFree() {
        QTemporaryDir dir;
        Statistics stats(dir.path());
        QStringList reports;
        stats.SetFailureReport([&](const QString& text) { reports << text; });
        stats.RecordHand(Hand("Tavrik", 0));
        QVERIFY(stats.Flush());
        {
            // Another program holds the file with an exclusive transaction.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(stats.FilePath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec("BEGIN EXCLUSIVE"));
            stats.RecordHand(Hand("Tavrik", 1));
            stats.RecordMatch(Match("Tavrik", 1, 80, 0));
            QElapsedTimer t;
            t.start();
            QVERIFY(!stats.Flush());
            QVERIFY(t.elapsed() < 2000);  // waits briefly, never stalls the game
            QCOMPARE(reports.size(), 1);
            QCOMPARE(stats.Pending(), 2);
            QVERIFY(q.exec("ROLLBACK"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QVERIFY(stats.Flush());
        QCOMPARE(stats.Pending(), 0);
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
            QVERIFY(q.exec("CREATE TABLE notes (text TEXT)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        {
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
        Statistics newer(dir.path());
        QStringList reports;
        newer.SetFailureReport([&](const QString& text) { reports << text; });
        newer.RecordHand(Hand("Anna", 0));
        QVERIFY(!newer.Flush());
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].contains("newer"));
        QCOMPARE(Scalar(file, "SELECT COUNT(*) FROM hands").toInt(), 0);
        QCOMPARE(Scalar(file, "PRAGMA user_version").toInt(), 99);
    }
};

QTEST_MAIN(StatisticsTest)
#include "StatisticsTest.moc"
