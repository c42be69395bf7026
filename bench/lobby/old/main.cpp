// lobby: the matchmaking service, as a program.

#include <unistd.h>
#include <csignal>
#include <iostream>

#include "Lobby.h"

int main(int argc, char** argv) {
    std::string error;
    auto options = gin::lobby::ParseOptions(argc, argv, error);
    if (!options) {
        if (!error.empty()) std::cerr << "lobby: " << error << "\n\n";
        std::cerr << gin::lobby::Usage();
        return error.empty() ? 0 : 2;
    }
    // Serve until SIGINT or SIGTERM.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the service threads inherit the mask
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
