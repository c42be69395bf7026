// autoplayer: the computer opponent. It joins the game server named on its
// command line ("/", host, "/GameServer"), plays every hand dealt to it and
// ends when the link ends. It has no window and prints nothing on success.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "autoplayer/BotWindow.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QuitSignals.h"

namespace {

// A whole decimal number from the environment within [least, most], or
// `fallback`. The test bed of real hosts shortens the computer's repetition
// with these; without them the program keeps its fixed values.
unsigned long FromEnvironment(const char* name, unsigned long least, unsigned long most,
                              unsigned long fallback) {
    const char* text = std::getenv(name);
    if (!text || *text < '0' || *text > '9') return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return *end == '\0' && value >= least && value <= most ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is the arguments joined by single blanks.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    if (line.empty()) {
        std::fprintf(stderr, "usage: autoplayer /HOST/GameServer[/standard|/expert]\n");
        return 1;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmora");

    gin::qt::QtPlatform platform;
    gin::NetLink link(platform.platform, gin::NetPorts::FromEnvironment());
    link.SetAttemptLimit(
        static_cast<std::uint32_t>(FromEnvironment("GIN_ATTEMPT_LIMIT", 1, 100, gin::kBotAttemptLimit)));
    link.SetResendInterval(static_cast<std::uint32_t>(
        FromEnvironment("GIN_RESEND_INTERVAL", 100, 60000, gin::kBotResendIntervalMs)));
    gin::DeckTable deckTable;
    gin::BotGameState state(deckTable);
    const gin::BotCommandLine parsed = gin::ParseBotCommandLine(line);
    if (!parsed.levelKnown)
        std::fprintf(stderr, "autoplayer: no level \"%s\"; playing the standard level\n",
                     parsed.levelWord.c_str());

    int status = 0;
    gin::BotWindow window(link, platform.timers, platform.loop, state, [&](gin::BotEnd why) {
        switch (why) {
            case gin::BotEnd::LinkEnded:
                break;
            case gin::BotEnd::ConnectFailed:
                std::fprintf(stderr, "autoplayer: cannot open a network socket\n");
                status = 1;
                break;
            case gin::BotEnd::NotAccepted:
                std::fprintf(stderr, "autoplayer: no game server at %s accepted the join\n",
                             parsed.host.c_str());
                status = 1;
                break;
            case gin::BotEnd::NoJoinMode:
                std::fprintf(stderr, "autoplayer: nothing to do for mode \"%s\"\n", parsed.modeWord.c_str());
                status = 1;
                break;
        }
        QCoreApplication::exit(status);
    });
    // A log-out, kill or Ctrl+C: leave the session, so that the server is
    // told at once, and end normally.
    gin::qt::QuitSignals quitSignals([&](int) {
        if (window.Closed()) return;  // already ending
        link.Leave();
        QCoreApplication::exit(0);
    });
    gin::Strategy& strategy = window.Player().GetStrategy();
    strategy.SetLevel(parsed.level);
    // The expert's search leaves the event loop free for acknowledgements,
    // keep-alives, chat and a quit.
    strategy.SetBackground(&platform.background);
    std::random_device entropy;
    strategy.SetSeed((std::uint64_t{entropy()} << 32) ^ entropy());
    window.SetServer(parsed.host, parsed.modeWord);
    window.Create();
    const int loopStatus = QCoreApplication::exec();
    return status != 0 ? status : loopStatus;
}
