#include "platform/shell_host/popup_keys.h"

#include <algorithm>
#include <span>

#include "platform/terminal/terminal_keys.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The characters of UTF-8 text; a byte that begins no character stands for
// one that cannot be shown.
std::vector<TerminalInput> CharactersOf(std::string_view bytes) {
  std::vector<TerminalInput> inputs;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    char32_t c = kReplacement;
    std::size_t used = 1;
    if (length == 1) {
      c = lead;
    } else if (length > 1 && i + length <= bytes.size()) {
      c = lead & (0x7F >> length);
      used = length;
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) {
          c = kReplacement;
          used = k;
          break;
        }
        c = c << 6 | (next & 0x3F);
      }
    }
    inputs.push_back(TerminalInput::Char(c));
    i += used;
  }
  return inputs;
}

}  // namespace

std::vector<int> TerminalKeyCodes(std::string_view bytes) {
  const std::vector<TerminalInput> inputs = CharactersOf(bytes);
  std::vector<int> codes;
  std::size_t i = 0;
  while (i < inputs.size()) {
    const DecodedKey key = DecodeTerminalKey(std::span(inputs).subspan(i));
    i += std::max<std::size_t>(key.used, 1);
    if (key.code >= 0) codes.push_back(key.code);
  }
  return codes;
}

PopupKeys::PopupKeys(Host& terminal, std::optional<PcKey> hot_key, std::string_view typed_ahead)
    : terminal_(terminal) {
  if (hot_key) {
    if (const std::optional<std::string> sequence = TerminalSequence(*hot_key)) {
      hot_codes_ = TerminalKeyCodes(*sequence);
    }
  }
  for (int code : TerminalKeyCodes(typed_ahead)) queue_.push_back({code, std::nullopt});
}

bool PopupKeys::Pull(int timeout_ms) {
  const int key = terminal_.WaitKey(timeout_ms);
  if (key < 0) return false;
  queue_.push_back({key, ClickPlace()});
  return true;
}

int PopupKeys::Take() {
  const Queued key = queue_.front();
  queue_.pop_front();
  SetClickPlace(key.place);
  return key.code;
}

bool PopupKeys::StartOfHotKey() const {
  if (queue_.size() >= hot_codes_.size()) return false;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    if (queue_[i].code != hot_codes_[i]) return false;
  }
  return true;
}

bool PopupKeys::Ready() {
  const std::size_t n = hot_codes_.size();
  for (;;) {
    if (n > 0 && queue_.size() >= n &&
        std::equal(hot_codes_.begin(), hot_codes_.end(), queue_.begin(),
                   [](int code, const Queued& key) { return code == key.code; })) {
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      continue;
    }
    if (queue_.empty()) return false;
    if (!StartOfHotKey()) return true;
    // The rest of a hot key comes with its start, or it is not the hot key.
    if (!terminal_.KeyWaiting() || !Pull(0)) return true;
  }
}

int PopupKeys::WaitKey(int timeout_ms) {
  const std::uint64_t deadline = terminal_.Millis() + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
  for (;;) {
    if (Ready()) return Take();
    const std::uint64_t now = terminal_.Millis();
    if (!Pull(now < deadline ? static_cast<int>(deadline - now) : 0)) return -1;
    if (!Ready() && terminal_.Millis() >= deadline) return -1;
  }
}

bool PopupKeys::KeyWaiting() {
  for (;;) {
    if (Ready()) return true;
    if (!terminal_.KeyWaiting() || !Pull(0)) return false;
  }
}

void PopupKeys::FlushKeys() {
  queue_.clear();
  terminal_.FlushKeys();
}

bool PopupKeys::InputClosed() { return queue_.empty() && terminal_.InputClosed(); }

}  // namespace platform
