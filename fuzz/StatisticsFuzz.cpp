// The statistics store against files of any make-up. The input is SQL,
// statements separated by ';', run on a new database where the store's file
// lies (schemas of any shape, any user_version, triggers, views, odd
// columns); then the store opens that file as at a start of gin, records a
// hand and a match, flushes and reads its summary. Nothing may crash or read
// out of bounds; a file the store cannot use is reported or set aside.
//
// Statements that would reach outside the temporary folder (ATTACH, VACUUM
// INTO, extensions, the folder pragmas) are left out.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "client/Statistics.h"

namespace {

bool Harmless(const QString& statement) {
    const QString lower = statement.toLower();
    for (const char* word : {"attach", "vacuum", "extension", "directory", "readfile", "writefile", "fts",
                             "rtree", "zipfile", "fileio"})
        if (lower.contains(QLatin1String(word))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "statistics_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // In memory where the system offers it: the store's commits then cost
    // no disk writes.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/statistics_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/statistics_fuzz-XXXXXX"));
    if (size > 4096) return 0;
    const QString file = dir.filePath(QString::fromLatin1(gin::Statistics::kFileName));
    for (const QString& entry : QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden))
        QFile::remove(dir.filePath(entry));

    const QString script =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
            q.finish();
            int statements = 0;
            for (const QString& statement : script.split(QLatin1Char(';'))) {
                if (++statements > 32) break;
                if (statement.trimmed().isEmpty() || !Harmless(statement)) continue;
                q.exec(statement);
                q.finish();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));

    gin::Statistics stats(dir.path());
    stats.SetFailureReport([](const QString&) {});
    gin::HandRecord hand;
    hand.opponent = QStringLiteral("Tavrik");
    hand.opponentComputer = 1;
    gin::MatchRecord match;
    match.opponent = hand.opponent;
    stats.RecordHand(hand);
    stats.RecordMatch(match);
    stats.Flush();
    stats.Summary();
    return 0;
}
