#include "console/prompt_settings.h"

#include "platform/keys.h"

namespace console {

namespace keys = platform::keys;

PromptSettings::PromptSettings() {
  for (int key : {keys::kEnter, keys::kEsc, keys::kMouseRightButton, keys::kMouseLeftButton}) {
    end_keys.set(static_cast<std::size_t>(key));
  }
}

PromptSettings& Prompts() {
  static PromptSettings settings;
  return settings;
}

void SetDefaultPromptEndKeys() { Prompts().end_keys = PromptSettings().end_keys; }

void AddPromptEndKeys(std::initializer_list<int> key_list) {
  for (int key : key_list) {
    if (key >= 0 && key < 1024) Prompts().end_keys.set(static_cast<std::size_t>(key));
  }
}

ScopedPromptEndKeys::ScopedPromptEndKeys(std::initializer_list<int> key_list) : saved_(Prompts().end_keys) {
  AddPromptEndKeys(key_list);
}

}  // namespace console
