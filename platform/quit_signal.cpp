// Termination signals: SIGTERM, SIGINT and SIGHUP only note the request; the program's loops
// (the main loop, every modal box and page) see it and end, so the ordinary shut-down runs.
#include <signal.h>

#include <csignal>
#include <initializer_list>

#include "platform/window.h"

namespace {

volatile std::sig_atomic_t s_quitSignal = 0;

void quitSignalHandler(int signalNumber) { s_quitSignal = signalNumber; }

}  // namespace

void pfCatchQuitSignals() {
  struct sigaction action = {};
  action.sa_handler = quitSignalHandler;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes go on: the loops poll the request often enough.
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

bool pfQuitRequested() { return s_quitSignal != 0; }

int pfQuitSignal() { return s_quitSignal; }

void pfQuitRequestClear() { s_quitSignal = 0; }
