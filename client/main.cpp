// gin: the Gin Rummy client. main() builds the objects that live for the
// whole run (NetLink, the deck table, the game state) and hands them to the
// main window.
#include <QApplication>
#include <QIcon>
#include <QLocale>

#include <cstdio>

#include "cards/DeckTable.h"
#include "cards/GameState.h"
#include "client/ClientResources.h"
#include "client/CommandLine.h"
#include "client/Languages.h"
#include "client/Statistics.h"
#include "client/TableWindow.h"
#include "client/dialogs/ClientSettings.h"
#include "net/NetLink.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QuitSignals.h"

int main(int argc, char** argv) {
    // The command line as given: on X11, QApplication takes "-name" (and
    // "--name") out of the arguments for itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    // Answered before the window system is opened, so that --help and a
    // mistyped option work without a display.
    const gin::CommandLineResult command = gin::ParseCommandLine(arguments);
    if (command.help) {
        std::fputs(command.helpText.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!command.ok) {
        std::fprintf(stderr, "gin: %s\n", command.error.toLocal8Bit().constData());
        return 2;
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(gin::ClientSettings::ORGANIZATION);
    gin::ClientSettings::SetApplicationNameFromProgram();

    InitClientResources();
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(ICON_RESOURCE_PATH)));
    // Ties the window to the installed desktop entry (its icon and name in
    // task bars and docks).
    QGuiApplication::setDesktopFileName(QStringLiteral(GIN_APP_ID));

    gin::qt::QtPlatform platform;
    gin::NetLink link(platform.platform, gin::NetPorts::FromEnvironment());
    gin::DeckTable deckTable;
    gin::GameState game(gin::GameFlavor::Client, deckTable);
    gin::ClientSettings settings;
    // Before any text is made: the language of the Language setting, or the
    // system's.
    gin::InstallTranslations(gin::ChooseLanguage(settings.Language(), QLocale::system().uiLanguages()));
    gin::Statistics statistics;

    gin::TableWindow window({link, game, deckTable, platform.timers, platform.loop, settings,
                             &platform.meeting, &platform.background, &platform.clock},
                            command.quick);
    gin::InstallStandardPrompts(window);
    window.Recorder().SetStatistics(&statistics);
    // A log-out, kill or Ctrl+C closes the program as the Exit command does,
    // so that the opponent is told.
    gin::qt::QuitSignals quitSignals([&window](int) { window.QuitRequested(); });
    window.show();
    return QApplication::exec();
}
