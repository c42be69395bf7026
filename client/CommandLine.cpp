/*
 * Turns the argument list into a CommandLineResult: a filled-in quick start, a help text, or a
 * refusal with its reason. Parsing comes first, then the help request, then the checks on stray
 * arguments, modes and level. Each of these steps returns early when it settles the outcome, so
 * name, mode and address are filled in after the checks have passed. Nothing is printed or started
 * here.
 */
#include "client/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/StartDialogs.h"

namespace gin {

CommandLineResult ParseCommandLine(const QStringList& arguments) {
    CommandLineResult r;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Crestwell: two-handed Gin Rummy over the network or against the computer."));
    parser.addHelpOption();
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("The player's name."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption serve(QStringLiteral("serve"), QStringLiteral("Start as the game server."));
    const QCommandLineOption join(QStringLiteral("join"), QStringLiteral("Connect to the game server HOST."),
                                  QStringLiteral("HOST"));
    const QCommandLineOption lookup(QStringLiteral("lookup"),
                                    QStringLiteral("Connect through the Velmora server at ADDRESS."),
                                    QStringLiteral("ADDRESS"));
    const QCommandLineOption computer(
        QStringLiteral("computer"),
        QStringLiteral("Start as the game server and launch the computer opponent."));
    const QCommandLineOption level(
        QStringLiteral("level"),
        QStringLiteral("The computer opponent's level for this run: standard or expert."),
        QStringLiteral("LEVEL"));
    const QCommandLineOption host(
        QStringLiteral("host-online"),
        QStringLiteral("Host a game through the lobby at LOBBY; it gives an invite code "
                       "for a friend."),
        QStringLiteral("LOBBY"));
    const QCommandLineOption invite(
        QStringLiteral("invite"),
        QStringLiteral("Join a friend's game with the invite CODE, through the lobby "
                       "named after it."),
        QStringLiteral("CODE"));
    parser.addOptions({name, serve, join, lookup, computer, level, host, invite});
    parser.addPositionalArgument(QStringLiteral("LOBBY"), QStringLiteral("The lobby of --invite."),
                                 QStringLiteral("[LOBBY]"));
    // parse() reports an unknown option or a missing value through its return value, where
    // process() would print the message and end the program itself.
    if (!parser.parse(arguments)) {
        r.ok = false;
        r.error = parser.errorText();
        return r;
    }
    // Help wins over the checks below, so "--help --serve --join HOST" still gives the help text,
    // while an unknown option has already been refused above.
    if (parser.isSet(QStringLiteral("help"))) {
        r.help = true;
        r.helpText = parser.helpText();
        // Without an application object the parser cannot know the program's name.
        if (!arguments.isEmpty())
            r.helpText.replace(QStringLiteral("<executable_name>"), QFileInfo(arguments.first()).fileName());
        return r;
    }
    const QStringList positional = parser.positionalArguments();
    // The parser accepts any number of positional arguments, so the limit is kept here. The count
    // allowed is also the index of the first surplus one: without --invite at(0) is named in the
    // error, with it at(1).
    const qsizetype allowed = parser.isSet(invite) ? 1 : 0;
    if (positional.size() > allowed) {
        r.ok = false;
        r.error = QStringLiteral("unexpected argument: ") + positional.at(allowed);
        return r;
    }
    if (parser.isSet(invite) && positional.isEmpty()) {
        r.ok = false;
        r.error = QStringLiteral("--invite CODE needs the lobby after it: --invite CODE LOBBY");
        return r;
    }
    // Each mode option given counts 1, so "--serve --join HOST" makes 2 and is refused. A count of
    // 0 passes, and --name and --level do not count, so they combine with any mode.
    const int modes = int(parser.isSet(serve)) + int(parser.isSet(join)) + int(parser.isSet(lookup)) +
                      int(parser.isSet(computer)) + int(parser.isSet(host)) + int(parser.isSet(invite));
    if (modes > 1) {
        r.ok = false;
        r.error = QStringLiteral(
            "choose only one of --serve, --join, --lookup, --computer, --host-online and --invite");
        return r;
    }
    if (parser.isSet(level)) {
        const QString word = parser.value(level);
        // This first value is not used for a refused word: chosen is read after ParseBotLevel has
        // returned true.
        BotLevel chosen = BotLevel::Standard;
        if (ParseBotLevel(word.toStdString(), chosen)) {
            r.quick.level = static_cast<int>(chosen);
        } else {
            r.ok = false;
            r.error = QStringLiteral("--level takes standard or expert, not ") + word;
            return r;
        }
    }
    // Only as much as the name message carries, cut between characters.
    r.quick.name = StartDialog::FitName(parser.value(name));
    // At most one of these mode blocks runs, because two modes were refused above. With no mode
    // option the quick start keeps its default mode.
    if (parser.isSet(serve)) r.quick.mode = 0;
    if (parser.isSet(join)) {
        r.quick.mode = 1;
        r.quick.address = parser.value(join);
    }
    if (parser.isSet(lookup)) {
        r.quick.mode = 2;
        r.quick.address = parser.value(lookup);
    }
    if (parser.isSet(computer)) {
        // The same mode as --serve; the computer flag is what tells the two apart.
        r.quick.mode = 0;
        r.quick.computer = true;
    }
    if (parser.isSet(host)) {
        r.quick.mode = 3;
        r.quick.address = parser.value(host);
    }
    if (parser.isSet(invite)) {
        r.quick.mode = 4;
        r.quick.invite = parser.value(invite);
        // first() needs a non-empty list, which the check on --invite above has made sure of.
        r.quick.address = positional.first();
    }
    return r;
}

}  // namespace gin
