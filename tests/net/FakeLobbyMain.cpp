// fake_signal_lobby: the test double of the signalling lobby as a program,
// for process tests and screenshots: it prints its HTTP base address on the
// first line of standard output and serves until killed.
//
//   fake_signal_lobby [--503 N] [--config "Ice stun=..."]
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/net/FakeSignalLobby.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gin::test::FakeSignalLobby lobby;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--503") == 0) lobby.every503 = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--config") == 0) lobby.configLine = argv[i + 1];
    }
    std::printf("%s\n", lobby.Base().c_str());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
