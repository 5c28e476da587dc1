// Settings shared by the toolkit's prompts: the keys that end a prompt and
// the prompt colours. The program configures them once per run (prompts end
// on Enter, Esc and the two mouse buttons, in its dialog colours) and widens
// the end keys for a yes/no question that also ends on Y, N, y and n.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace console {

struct PromptSettings {
  // Indexed by key code (platform/keys.h codes are below 1024).
  std::bitset<1024> end_keys;
  std::uint8_t prompt_attr = 0x5F;     // prompt text and the yes/no question
  std::uint8_t input_attr = 0x70;      // the text being typed
  std::uint8_t highlight_attr = 0x57;  // the highlighted choice of a choice prompt

  PromptSettings();
  bool Ends(int key) const { return key >= 0 && key < 1024 && end_keys.test(static_cast<std::size_t>(key)); }
};

// The program-wide settings.
PromptSettings& Prompts();

// Enter, Esc, the right and the left mouse button, and nothing else.
void SetDefaultPromptEndKeys();
void AddPromptEndKeys(std::initializer_list<int> keys);

// The end keys widened by `keys` for the length of a scope; at its end the
// set is put back as it was, however the scope is left.
class ScopedPromptEndKeys {
 public:
  explicit ScopedPromptEndKeys(std::initializer_list<int> keys);
  ~ScopedPromptEndKeys() { Prompts().end_keys = saved_; }
  ScopedPromptEndKeys(const ScopedPromptEndKeys&) = delete;
  ScopedPromptEndKeys& operator=(const ScopedPromptEndKeys&) = delete;

 private:
  std::bitset<1024> saved_;
};

}  // namespace console
