/*
 * Carries signal numbers out of signal context into the event loop: OnSignal puts one byte into a
 * pipe, the notifier wakes Drain, and Drain passes each byte to onQuit_. The pipe and the saved
 * signal actions belong to the whole process, so the instance that opened the pipe holds them
 * until its destructor gives them back.
 */
#include "platform/qt/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace gin::qt {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
struct sigaction previous[3];

// Only async-signal-safe calls: write() of the signal's number, errno kept.
extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> onQuit, QObject* parent)
    : QObject(parent), onQuit_(std::move(onQuit)) {
    if (pipeFds[0] >= 0) return;  // another one is active
    // Both ends are non-blocking: a full pipe must not stall the signal handler, and Drain's loop
    // ends because read() fails on an empty pipe instead of waiting.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    for (int i = 0; i < 3; ++i) {
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &previous[i]);
    }
    active_ = true;
}

QuitSignals::~QuitSignals() {
    if (!active_) return;
    // The earlier actions return first, so that OnSignal is no longer installed when its pipe
    // closes.
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void QuitSignals::Drain() {
    unsigned char bytes[16];
    ssize_t n;
    while ((n = read(pipeFds[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (onQuit_) onQuit_(bytes[i]);
}

}  // namespace gin::qt
