// lobby: the matchmaking service, as a program.

#include <csignal>
#include <iostream>

#include "tools/lobby/Lobby.h"

int main(int argc, char** argv) {
    std::string error;
    auto options = gin::lobby::ParseOptions(argc, argv, error);
    if (!options) {
        if (error.empty()) {
            std::cout << gin::lobby::Usage();
            return 0;
        }
        std::cerr << "lobby: " << error << "\n\n" << gin::lobby::Usage();
        return 2;
    }
    // Serve until SIGINT or SIGTERM.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the service threads inherit the mask
    std::signal(SIGPIPE, SIG_IGN);
    gin::lobby::Lobby lobby;
    if (!lobby.Start(*options, error)) {
        std::cerr << "lobby: " << error << "\n";
        return 1;
    }
    int received = 0;
    sigwait(&signals, &received);
    lobby.Stop();
    return 0;
}
