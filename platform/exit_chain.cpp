#include "platform/exit_chain.h"

#include <csignal>
#include <utility>

namespace platform {
namespace {

ExitHandler g_handler;
volatile std::sig_atomic_t g_termination = 0;

void OnTerminationSignal(int) { g_termination = 1; }

}  // namespace

ExitHandler GetExitHandler() { return g_handler; }

void SetExitHandler(ExitHandler handler) { g_handler = std::move(handler); }

void RunExitHandlers() {
  while (g_handler) {
    ExitHandler current = std::move(g_handler);
    g_handler = nullptr;
    current();
  }
}

void EndProgram(int code) {
  RunExitHandlers();
  throw ProgramEnd{code};
}

void InstallTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the flag is seen
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool TerminationRequested() { return g_termination != 0; }

void SetTerminationRequested(bool on) { g_termination = on ? 1 : 0; }

void EndIfTerminationRequested() {
  if (g_termination) {
    g_termination = 0;  // end once; handlers that wait must not end again
    EndProgram(0);
  }
}

}  // namespace platform
