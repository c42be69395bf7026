// The quick-start options of gin's command line. They only fill in what the
// start dialog would ask:
//   --name NAME       the player's name
//   --serve           start as the game server
//   --join HOST       connect to the game server HOST
//   --lookup ADDRESS  connect through the Velmora server (dispatcher or matchmaker)
//   --computer        start as the game server and launch the computer opponent
//   --level LEVEL     the computer opponent's level for this run: standard or expert
//   --host-online LOBBY   host a game through the lobby; it gives an invite code for a friend
//   --invite CODE LOBBY   join the friend's game with its invite code through the lobby
#pragma once

#include <QString>
#include <QStringList>

#include "client/TableWindow.h"

namespace gin {

struct CommandLineResult {
    QuickStart quick;
    bool ok = true;
    QString error;  // why the command line was refused
    bool help = false;
    QString helpText;
};

// `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
CommandLineResult ParseCommandLine(const QStringList& arguments);

}  // namespace gin
