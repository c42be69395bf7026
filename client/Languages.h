// The language the program speaks: English as written in the code, or one of
// the translations built from translations/*.ts, chosen at start-up from the
// Language setting or, without one, from the system's languages.
#pragma once

#include <QString>
#include <QStringList>

namespace gin {

// The values of the Language setting besides "" (the system's language).
inline constexpr const char* kLanguageCodes[] = {"en", "de", "fr"};

// The language to show: the setting when it is one of kLanguageCodes, else
// the first of the system's languages ("de-DE", "fr_CA", ...) that has a
// translation, else English ("en").
QString ChooseLanguage(const QString& setting, const QStringList& systemLanguages);

// Installs the program's translation for `language`, and Qt's own for the
// texts of its standard buttons, into the application, replacing the ones
// an earlier call installed. English installs none. False when the
// program's translation file is missing.
bool InstallTranslations(const QString& language);

}  // namespace gin
