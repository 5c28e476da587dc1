#include "platform/keyboard.h"

#include <utility>

#include "platform/exit_chain.h"
#include "platform/host.h"

namespace platform {
namespace {

std::function<void()> g_idle_hook;
std::optional<ScreenPlace> g_click_place;
constexpr int kIdleStepMs = 100;

}  // namespace

int ReadKey() {
  for (;;) {
    EndIfTerminationRequested();
    if (g_idle_hook) g_idle_hook();
    Host& host = CurrentHost();
    host.Present(Video());
    g_click_place.reset();  // the host sets it with the key it hands over
    const int key = host.WaitKey(kIdleStepMs);
    if (key >= 0) return key;
    EndIfTerminationRequested();
    if (host.InputClosed()) throw InputExhausted();
  }
}

bool KeyPressed() {
  EndIfTerminationRequested();
  Host& host = CurrentHost();
  host.Present(Video());
  return host.KeyWaiting();
}

void FlushKeyboard() { CurrentHost().FlushKeys(); }

std::optional<ScreenPlace> ClickPlace() { return g_click_place; }

void SetClickPlace(std::optional<ScreenPlace> place) { g_click_place = place; }

void RunIdleHook() {
  if (g_idle_hook) g_idle_hook();
}

std::function<void()> SetIdleHook(std::function<void()> hook) {
  return std::exchange(g_idle_hook, std::move(hook));
}

}  // namespace platform
