#include "termsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "ibdatabase.h"

namespace {

int SignalPipe[2] = {-1, -1};
std::function<void()> OnSignal;

void HandleSignal(int) {
  // Only what is safe in a signal handler: one byte into the pipe.
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &b, 1);
}

}  // namespace

void TakeTermSignals() {
  // The client library's plugins register their own clean-up at exit when
  // they are loaded, at the first attach; a clean-up registered after them
  // runs before them, so the process ends at once when the display is lost
  // while connected (their clean-up would spin with the connection open).
  static const bool exitArmed = (std::atexit(EndProcessIfConnected), true);
  (void)exitArmed;
  if (SignalPipe[1] < 0) return;
  struct sigaction sa = {};
  sa.sa_handler = HandleSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void WatchTermSignals(std::function<void()> AOnSignal) {
  OnSignal = std::move(AOnSignal);
  if (SignalPipe[0] < 0) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
      char b;
      [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &b, 1);
      if (OnSignal) OnSignal();
    });
  }
  TakeTermSignals();
}
