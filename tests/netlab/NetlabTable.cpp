// netlab_table: one gin table for the test bed of real hosts. The main
// window runs on the offscreen platform with the real Qt platform and
// sockets, as the table tests drive it: a simple policy clicks for the local
// player and the dialogs are answered without a person. Everything it sees
// is printed on standard output, one event a line, each starting with the
// wall-clock time in milliseconds, so that a script on another host's
// namespace can line its events up with its own:
//
//   <ms> start | serving PORT | connected ROLE PEER:PORT | route host|srflx|relay|direct
//   <ms> invite CODE | dealt | move N | pause S | resume
//   <ms> hand N SCORE0 SCORE1 | match WON0 WON1 | message TEXT | timeout
//   <ms> suspended | back PEER:PORT | peer PEER:PORT
//   <ms> sent N received M | resumes accepted N ... (NetLink's counters) | exit STATUS
//
//   netlab_table (--serve | --join HOST | --lookup ADDRESS | --host-online LOBBY |
//                 --invite CODE LOBBY) [--name NAME]
//                [--play-to POINTS] [--hands N] [--attempts N] [--interval MS]
//                [--autocheck MS] [--grace MS] [--limit SECONDS] [--seed N]
//                [--pause-after MOVE --pause SECONDS]
//
// --hands N closes the window after N hands (0: play the match out; at its
// end the new-match question is answered No). --attempts and --interval set
// the link's attempt limit and resend interval once connected (by default
// the window's own settings apply), --autocheck the keep-alive setting,
// --grace how long a lost opponent is waited for (0: not at all; by default
// the window's own setting). "serving" is the first time this side waits for
// a client (after a lookup: once the lobby made it the server). "dealt" is
// the first time this side holds cards. "suspended" is the start of a wait
// for a lost opponent, "back" its end with the opponent back (where it is
// now); no move is made in between. "peer" is a new address or port of the
// opponent after the first (it came back from there). --pause-after makes the
// local player stop for --pause seconds after its MOVEth move (the opponent
// then waits for it). --limit ends the program with status 3 if it is still
// running then. The
// game port and the matchmaker's port come from GIN_GAME_PORT and
// GIN_MATCHMAKER_PORT as in gin.
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../client/table/TableTestSupport.h"
#include "platform/qt/QtPlatform.h"

using namespace gin;

namespace {

long long WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Event(const std::string& text) {
    std::printf("%lld %s\n", WallMs(), text.c_str());
    std::fflush(stdout);
}

struct Options {
    int mode = -1;
    QString address;
    QString invite;
    QString name = "Netlab";
    int playTo = 100;
    int hands = 0;
    unsigned attempts = 0;
    unsigned interval = 0;
    int autocheck = -1;
    int grace = -1;
    int limitSeconds = 150;
    unsigned seed = 1;
    int pauseAfter = 0;
    int pauseSeconds = 0;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--serve") {
            o.mode = MODE_SERVE;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        const int number = std::atoi(value);
        if (arg == "--invite") {
            if (i + 1 >= argc) return false;
            o.mode = MODE_INVITE;
            o.invite = QString::fromLocal8Bit(value);
            o.address = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--host-online") {
            o.mode = MODE_HOST;
            o.address = QString::fromLocal8Bit(value);
        } else if (arg == "--join" || arg == "--lookup") {
            o.mode = arg == "--join" ? MODE_JOIN : MODE_LOOKUP;
            o.address = QString::fromLocal8Bit(value);
        } else if (arg == "--name") {
            o.name = QString::fromLocal8Bit(value);
        } else if (arg == "--play-to" && number > 0) {
            o.playTo = number;
        } else if (arg == "--hands" && number >= 0) {
            o.hands = number;
        } else if (arg == "--attempts" && number > 0) {
            o.attempts = unsigned(number);
        } else if (arg == "--interval" && number > 0) {
            o.interval = unsigned(number);
        } else if (arg == "--autocheck" && number >= 0) {
            o.autocheck = number;
        } else if (arg == "--grace" && number >= 0) {
            o.grace = number;
        } else if (arg == "--limit" && number > 0) {
            o.limitSeconds = number;
        } else if (arg == "--seed" && number >= 0) {
            o.seed = unsigned(number);
        } else if (arg == "--pause-after" && number > 0) {
            o.pauseAfter = number;
        } else if (arg == "--pause" && number > 0) {
            o.pauseSeconds = number;
        } else {
            return false;
        }
    }
    return o.mode >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(
            stderr,
            "usage: netlab_table (--serve | --join HOST | --lookup ADDRESS | --host-online LOBBY |\n"
            "                     --invite CODE LOBBY) [--name NAME] [--play-to N]\n"
            "                    [--hands N] [--attempts N] [--interval MS] [--autocheck MS] [--grace MS]\n"
            "                    [--limit S] [--seed N] [--pause-after MOVE --pause SECONDS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qt::QtPlatform platform;
    NetLink link(platform.platform, NetPorts::FromEnvironment());
    DeckTable deck;
    GameState game(GameFlavor::Client, deck);
    ClientSettings settings(dir.filePath("gin.conf"));
    settings.SetAnim(0);
    if (o.autocheck >= 0) settings.SetTimeOut(o.autocheck);
    if (o.grace >= 0) settings.SetResumeGrace(o.grace);
    TableWindow window({link, game, deck, platform.timers, platform.loop, settings, &platform.meeting,
                        nullptr, &platform.clock});

    int hands = 0;
    int moves = 0;
    TablePrompts& p = window.Prompts();
    p.cardPicture = test::SimplePicture;
    // Answered once: after a network error the start dialog comes back,
    // and the player then chooses "Exit".
    int starts = 0;
    p.startDialogs = [&](const StartPrefill&) -> std::optional<StartChoice> {
        if (starts++ > 0) return std::nullopt;
        return StartChoice{o.name, o.mode, o.address, o.invite};
    };
    p.chooseVariation = [&](std::uint8_t& maxKnock, std::int32_t& playTo) {
        maxKnock = 10;
        playTo = o.playTo;
    };
    p.askYesNo = [&](const QString&) {
        Event("match " + std::to_string(game.players[0].gamesWon) + " " +
              std::to_string(game.players[1].gamesWon));
        return false;
    };
    p.message = [&](const QString& text, MessageIcon) {
        Event("message " + text.simplified().toStdString());
    };
    QObject::connect(&window, &TableWindow::HandScored, [&] {
        ++hands;
        Event("hand " + std::to_string(hands) + " " + std::to_string(game.players[0].score) + " " +
              std::to_string(game.players[1].score));
        if (o.hands > 0 && hands >= o.hands) QTimer::singleShot(0, &window, [&] { window.close(); });
    });

    bool serving = false;
    bool connected = false;
    bool dealt = false;
    bool invitePrinted = false;
    bool suspended = false;
    std::string peer;
    long long pausedUntil = 0;
    std::uint32_t chance = o.seed * 2654435761u + 1;
    QTimer policy;
    QObject::connect(&policy, &QTimer::timeout, [&] {
        if (!invitePrinted && !platform.meeting.InviteCode().empty()) {
            invitePrinted = true;
            Event("invite " + platform.meeting.InviteCode());
        }
        if (!serving && link.GetRole() == ROLE_SERVER && link.LocalPort() != 0) {
            serving = true;
            Event("serving " + std::to_string(link.LocalPort()));
        }
        if (!connected && window.Session().Connected()) {
            connected = true;
            const std::uint8_t slot = window.Session().OpponentSlot();
            if (o.attempts) link.SetAttemptLimit(o.attempts);
            if (o.interval) link.SetResendInterval(o.interval);
            Event(std::string("connected ") + (link.GetRole() == ROLE_SERVER ? "server " : "client ") +
                  link.PeerAddress(slot) + ":" + std::to_string(link.PeerPort(slot)));
            // How the datagrams go: host, srflx or relay when ICE found the
            // path, direct without it.
            const std::string route = platform.meeting.Route();
            Event("route " + (route.empty() ? std::string("direct") : route));
        }
        if (!dealt && game.players[0].slots[0].present == FLAG_YES) {
            dealt = true;
            Event("dealt");
        }
        if (connected) {
            const std::uint8_t slot = window.Session().OpponentSlot();
            const std::string now = link.PeerAddress(slot) + ":" + std::to_string(link.PeerPort(slot));
            if (!peer.empty() && now != peer) Event("peer " + now);
            peer = now;
        }
        if (window.ReturnWait().Waiting() != suspended) {
            suspended = !suspended;
            const std::uint8_t slot = window.Session().OpponentSlot();
            Event(suspended ? std::string("suspended")
                            : "back " + link.PeerAddress(slot) + ":" + std::to_string(link.PeerPort(slot)));
            if (!suspended && !platform.meeting.Route().empty()) Event("route " + platform.meeting.Route());
        }
        if (suspended) return;
        if (pausedUntil) {
            if (WallMs() < pausedUntil) return;
            pausedUntil = 0;
            Event("resume");
        }
        if (!test::PlayOneAction(window, chance)) return;
        Event("move " + std::to_string(++moves));
        if (moves == o.pauseAfter && o.pauseSeconds > 0) {
            pausedUntil = WallMs() + 1000LL * o.pauseSeconds;
            Event("pause " + std::to_string(o.pauseSeconds));
        }
    });
    policy.start(5);

    int status = 0;
    QTimer::singleShot(std::chrono::seconds(o.limitSeconds), [&] {
        Event("timeout");
        status = 3;
        QApplication::exit(3);
    });
    window.show();
    Event("start");
    const int loop = QApplication::exec();
    policy.stop();
    const std::uint8_t slot = window.Session().OpponentSlot();
    Event("sent " + std::to_string(link.NextSend(slot)) + " received " +
          std::to_string(link.ExpectedReceive(slot)));
    const ResumeCounters& r = link.ResumeStats();
    Event("resumes accepted " + std::to_string(r.accepted) + " repeated " + std::to_string(r.repeated) +
          " refused " + std::to_string(r.wrongToken) + "/" + std::to_string(r.replayed) + "/" +
          std::to_string(r.finished) + "/" + std::to_string(r.noSession) + "/" +
          std::to_string(r.inconsistent) + " dropped " + std::to_string(r.dropped) + " answers-refused " +
          std::to_string(r.answersRefused) + " attempts " + std::to_string(link.ResumeAttempts()));
    const RejoinCounters& j = link.RejoinStats();
    Event("rejoin waits " + std::to_string(j.waitsTaken) + "/" + std::to_string(j.waits) + " lookups " +
          std::to_string(j.found) + "/" + std::to_string(j.lookups) + " answered " +
          std::to_string(j.answered) + (j.lobbyCannot ? " lobby-cannot" : ""));
    if (status == 0) status = loop;
    Event("exit " + std::to_string(status));
    return status;
}
