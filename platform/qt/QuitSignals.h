// Turns the signals that ask a program to end (SIGTERM at log-out or from
// kill, SIGINT from the terminal, SIGHUP when the terminal goes away) into a
// call on the event loop, so that the program can close as it normally does.
//
// The signal handler only writes one byte into a pipe (the self-pipe); a
// QSocketNotifier on the pipe's other end calls the handler given here from
// the event loop, where anything may be done. One QuitSignals at a time.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace gin::qt {

class QuitSignals : public QObject {
  public:
    // `onQuit` runs once for every signal that arrives, with its number.
    explicit QuitSignals(std::function<void(int signal)> onQuit, QObject* parent = nullptr);
    // Puts the signals' earlier handling back.
    ~QuitSignals() override;

    // False when the pipe or the handlers could not be set up (the signals
    // then keep their default effect).
    bool Active() const { return active_; }

  private:
    void Drain();

    std::function<void(int)> onQuit_;
    QSocketNotifier* notifier_ = nullptr;
    bool active_ = false;
};

}  // namespace gin::qt
