/*
 * Registers the compiled-in files and turns a card back number or a kind of data into a path.
 * BackResourcePath only builds text, so InitClientResources must have run before the result is
 * opened.
 */
#include "ClientResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

// Q_INIT_RESOURCE has to be used outside of any namespace.
static void RegisterResources() {
    Q_INIT_RESOURCE(resources);
}

void InitClientResources() {
    // The initializer of a function-local static runs once, on the first call, even if several
    // threads arrive together.
    static const bool registered = (RegisterResources(), true);
    (void)registered;
}

QString BackResourcePath(int resource) {
    return QStringLiteral(":/backs/%1.svg").arg(resource);
}

QString FindDataFolder(const QString& kind) {
    QStringList candidates;
    const QString appDir = QCoreApplication::applicationDirPath();
    if (!appDir.isEmpty()) {
        candidates << appDir + QLatin1Char('/') + kind;
        candidates << appDir + QStringLiteral("/../share/gin/") + kind;
    }
#ifdef GIN_INSTALL_DATA_DIR
    candidates << QStringLiteral(GIN_INSTALL_DATA_DIR "/") + kind;
#endif
    for (const QString& dir : candidates) {
        QFileInfo info(dir);
        // A missing path and a plain file both fail isDir, so the search goes on to the next
        // candidate.
        if (info.isDir()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return QString();
}
