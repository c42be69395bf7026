/*
 * Picks the interface language and installs its translators, accepting the codes that
 * IsLanguageCode knows. The translators are kept in statics because the application uses them
 * without owning them.
 */
#include "client/Languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include "client/ClientResources.h"

namespace gin {

namespace {

bool IsLanguageCode(const QString& code) {
    for (const char* known : kLanguageCodes)
        if (code == QLatin1String(known)) return true;
    return false;
}

}  // namespace

QString ChooseLanguage(const QString& setting, const QStringList& systemLanguages) {
    // The setting must match exactly: "DE" falls through to the system's languages, whose tags are
    // lowercased.
    if (IsLanguageCode(setting)) return setting;
    for (const QString& tag : systemLanguages) {
        // "de-DE" and "de_DE" both speak German.
        const QString code = tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
        // The list's order decides: "pt-BR", then "fr_CA", gives "fr".
        if (IsLanguageCode(code)) return code;
    }
    return QStringLiteral("en");
}

bool InstallTranslations(const QString& language) {
    static std::unique_ptr<QTranslator> own;
    static std::unique_ptr<QTranslator> qt;
    // Earlier translators are taken out before they are destroyed; a switch to English then ends
    // with none installed.
    for (auto* t : {&own, &qt})
        if (*t) {
            QCoreApplication::removeTranslator(t->get());
            t->reset();
        }
    // Only a known code reaches a file name.
    if (!IsLanguageCode(language) || language == QLatin1String("en")) return true;
    own = std::make_unique<QTranslator>();
    const QString folder = FindDataFolder(QStringLiteral("translations"));
    if (folder.isEmpty() || !own->load(QStringLiteral("gin_") + language, folder)) {
        own.reset();
        return false;
    }
    QCoreApplication::installTranslator(own.get());
    // Qt's own texts are optional: without their file the result is still true.
    qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt.get());
    else
        qt.reset();
    return true;
}

}  // namespace gin
