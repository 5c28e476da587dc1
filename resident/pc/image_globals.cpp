#include "resident/pc/image_globals.h"

#include <utility>

namespace pc {
namespace {

std::vector<ImageGlobal>& Registry() {
  static std::vector<ImageGlobal> registry;
  return registry;
}

}  // namespace

void RegisterImageGlobal(ImageGlobal global) {
  for (const ImageGlobal& known : Registry()) {
    if (known.key == global.key) return;
  }
  Registry().push_back(std::move(global));
}

void ExchangeImageGlobals(NativeImage& stored) {
  const std::vector<ImageGlobal>& registry = Registry();
  while (stored.slots.size() < registry.size()) stored.slots.push_back(nullptr);
  for (std::size_t i = 0; i < registry.size(); ++i) {
    if (!stored.slots[i]) stored.slots[i] = registry[i].fresh();
    registry[i].exchange(stored.slots[i].get());
  }
}

NativeImage TakeImageGlobals() {
  NativeImage image;
  ExchangeImageGlobals(image);
  return image;
}

void ResetImageGlobals() {
  for (const ImageGlobal& global : Registry()) global.reset();
}

}  // namespace pc
