// Program variables that are C++ objects rather than bytes of the simulated
// memory, kept with the program's memory image.
//
// On a PC every variable of a program lies in its memory image, so when a
// resident program is swapped out its variables go with it, and a second
// program (or a second copy of the same one) starts with its own. Here most
// of the program's state is C++ objects. Each program-wide object that
// belongs to the image is registered once; the swap code exchanges all of
// them with a stored set whenever it exchanges the image's bytes, and a start
// of the program on the simulated PC begins with fresh values, as a program
// loaded from disk begins with its initial data.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace pc {

// The stored half: one value per registered variable, in registration
// order; a missing value stands for a fresh one.
struct NativeImage {
  std::vector<std::shared_ptr<void>> slots;
};

struct ImageGlobal {
  const void* key = nullptr;                     // registers once per key
  std::function<std::shared_ptr<void>()> fresh;  // the initial value
  std::function<void(void* stored)> exchange;    // live <-> stored
  std::function<void()> reset;                   // live := initial value
};

void RegisterImageGlobal(ImageGlobal global);

// A variable reached through an accessor returning a reference; its type
// must be default-constructible and swappable.
template <class T>
void RegisterImageVariable(T& (*accessor)()) {
  RegisterImageGlobal({reinterpret_cast<const void*>(accessor), [] { return std::make_shared<T>(); },
                       [accessor](void* stored) {
                         using std::swap;
                         swap(accessor(), *static_cast<T*>(stored));
                       },
                       [accessor] { accessor() = T{}; }});
}

// Swaps every live variable with its stored value.
void ExchangeImageGlobals(NativeImage& stored);
// Moves the live values into a new stored set; the live ones become fresh.
NativeImage TakeImageGlobals();
// Makes every live variable fresh.
void ResetImageGlobals();

}  // namespace pc
