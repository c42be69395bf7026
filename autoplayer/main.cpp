// autoplayer: the computer opponent. It joins the game server named on its
// command line ("/", host, "/GameServer"), plays every hand dealt to it and
// ends when the link ends. It has no window and prints nothing on success.
// Options go before that line:
//   --resume-grace SECONDS  how long a lost link is waited for (0: not at all)
//   --help
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr const char* kUsage =
    "usage: autoplayer [--resume-grace SECONDS] /HOST/GameServer[/standard|/expert]\n";
constexpr const char* kHelp =
    "Joins the gin game server at HOST as the computer opponent and plays until the game ends.\n"
    "\n"
    "Options:\n"
    "  --resume-grace SECONDS  How long a lost connection is waited for, trying to come\n"
    "                          back to the game, before the game ends (0: not at all;\n"
    "                          at most 3600; default 180).\n"
    "  --help                  Show this help.\n";

// A whole number of seconds within [0, 3600], or false.
bool ParseGraceSeconds(const std::string& text, std::uint32_t& seconds) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    seconds = static_cast<std::uint32_t>(std::stoul(text));
    return seconds <= 3600;
}

}  // namespace

int main(int argc, char** argv) {
    // The options first: arguments that begin with "--" and hold no "/"
    // (the server's line always holds one). The rest of the command line is
    // the arguments joined by single blanks.
    std::uint32_t graceMs = gin::kBotResumeGraceMs;
    int first = 1;
    while (first < argc && std::string(argv[first]).rfind("--", 0) == 0 &&
           std::string(argv[first]).find('/') == std::string::npos) {
        const std::string option = argv[first];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        std::string value;
        if (option.rfind("--resume-grace=", 0) == 0) {
            value = option.substr(std::strlen("--resume-grace="));
        } else if (option == "--resume-grace" && first + 1 < argc) {
            value = argv[++first];
        } else {
            std::fprintf(stderr, "autoplayer: unknown option %s\n%s", option.c_str(), kUsage);
            return 2;
        }
        std::uint32_t seconds = 0;
        if (!ParseGraceSeconds(value, seconds)) {
            std::fprintf(stderr,
                         "autoplayer: --resume-grace takes whole seconds from 0 to 3600, not \"%s\"\n",
                         value.c_str());
            return 2;
        }
        graceMs = seconds * 1000;
        ++first;
    }
    std::string line;
    for (int i = first; i < argc; ++i) {
        if (i > first) line += ' ';
        line += argv[i];
    }
    if (line.empty()) {
        std::fputs(kUsage, stderr);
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
    link.SetResumeGrace(graceMs);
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
    // Back after a lost link: the server's copy of the match is asked for and
    // checked against this one.
    link.SetResumedHook([&window] { window.Player().Flow().RequestResumeState(); });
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
