#include "platform/shell_host/terminal_modes.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// The private modes kept, with a terminal's default.
struct KeptMode {
  int mode;
  bool on_by_default;
};
constexpr KeptMode kKeptPrivate[] = {
    {1, false},    {6, false},    {7, true},     {12, false},   {66, false},   {1000, false}, {1002, false},
    {1003, false}, {1004, false}, {1005, false}, {1006, false}, {1015, false}, {2004, false}};
constexpr int kKeptAnsi[] = {4, 20};

// Longest sequence kept for reading; anything longer is not one of ours.
constexpr std::size_t kCsiLimit = 64;

std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  int value = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 100000);
    } else if (c == ';') {
      numbers.push_back(value);
      value = -1;
    } else {
      break;
    }
  }
  numbers.push_back(value);
  return numbers;
}

bool DefaultOf(int mode) {
  for (const KeptMode& k : kKeptPrivate) {
    if (k.mode == mode) return k.on_by_default;
  }
  return false;
}

bool Kept(int mode) {
  return std::any_of(std::begin(kKeptPrivate), std::end(kKeptPrivate),
                     [mode](const KeptMode& k) { return k.mode == mode; });
}

// Private modes whose change moves the cursor: column width, origin mode and
// the alternate screens.
constexpr int kModesThatMove[] = {3, 6, 47, 1047, 1048, 1049};

// Whether a CSI sequence leaves the cursor where it was.
bool LeavesCursor(std::string_view seq, char final_byte) {
  if (final_byte == 'm') return true;                        // colours
  if (final_byte == 'q' && seq.ends_with(' ')) return true;  // cursor style
  if ((final_byte == 'h' || final_byte == 'l') && !seq.empty() && seq[0] == '?') {
    for (int mode : Numbers(seq.substr(1))) {
      if (std::find(std::begin(kModesThatMove), std::end(kModesThatMove), mode) != std::end(kModesThatMove)) {
        return false;
      }
    }
    return true;
  }
  return false;
}

// Controls that leave the cursor where it was: NUL, the bell.
bool MovesCursor(char c) { return c != '\0' && c != '\a'; }

}  // namespace

bool TerminalModes::Private(int mode) const {
  const auto it = private_.find(mode);
  return it != private_.end() ? it->second : DefaultOf(mode);
}

void TerminalModes::Reset() {
  private_.clear();
  ansi_.clear();
  keypad_app_ = false;
  top_ = 1;
  bottom_ = 0;
  cursor_style_ = -1;
}

void TerminalModes::Finish(char final_byte) {
  const std::string_view seq = csi_;
  if (!LeavesCursor(seq, final_byte)) written_ = false;
  if (final_byte == 'h' || final_byte == 'l') {
    const bool on = final_byte == 'h';
    if (!seq.empty() && seq[0] == '?') {
      for (int mode : Numbers(seq.substr(1))) {
        if (Kept(mode)) private_[mode] = on;
      }
    } else if (!seq.empty() && seq[0] >= '0' && seq[0] <= '9') {
      for (int mode : Numbers(seq)) {
        if (std::find(std::begin(kKeptAnsi), std::end(kKeptAnsi), mode) != std::end(kKeptAnsi)) {
          ansi_[mode] = on;
        }
      }
    }
  } else if (final_byte == 'r' && (seq.empty() || (seq[0] >= '0' && seq[0] <= ';'))) {
    const std::vector<int> n = Numbers(seq);
    top_ = n[0] > 0 ? n[0] : 1;
    bottom_ = n.size() > 1 && n[1] > 0 ? n[1] : 0;
  } else if (final_byte == 'q' && seq.ends_with(' ')) {
    cursor_style_ = std::max(Numbers(seq)[0], 0);
  } else if (final_byte == 'p' && seq == "!") {
    const int style = cursor_style_;
    Reset();
    cursor_style_ = style;
  }
}

void TerminalModes::Feed(std::string_view bytes) {
  for (char c : bytes) {
    switch (state_) {
      case State::kGround:
        if (c == '\x1b') {
          state_ = State::kEsc;
        } else if (static_cast<unsigned char>(c) < 0x20) {
          if (MovesCursor(c)) written_ = false;
        } else if (c != '\x7f') {
          written_ = true;  // a character, or a byte of one
        }
        break;
      case State::kEsc:
        if (c == '[') {
          csi_.clear();
          state_ = State::kCsi;
        } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
          state_ = State::kString;
        } else if (c >= 0x20 && c <= 0x2F) {
          state_ = State::kEscIntermediate;
        } else {
          if (c == '=') keypad_app_ = true;
          if (c == '>') keypad_app_ = false;
          if (c == 'c') Reset();
          // Keypad modes and saving the cursor leave it; the rest (index,
          // next line, restore, reset) move it.
          if (c != '=' && c != '>' && c != '7' && c != '\x1b') written_ = false;
          state_ = c == '\x1b' ? State::kEsc : State::kGround;
        }
        break;
      case State::kEscIntermediate:
        if (c < 0x20 || c > 0x2F) state_ = State::kGround;
        break;
      case State::kCsi:
        if (c >= 0x40 && c <= 0x7E) {
          Finish(c);
          state_ = State::kGround;
        } else if (c == '\x1b') {
          state_ = State::kEsc;
        } else if (c < 0x20) {
          // Controls inside a sequence act on their own; the sequence goes on.
          if (MovesCursor(c)) written_ = false;
        } else if (csi_.size() < kCsiLimit) {
          csi_ += c;
        }
        break;
      case State::kString:
        if (c == '\x07') state_ = State::kGround;
        if (c == '\x1b') state_ = State::kStringEsc;
        break;
      case State::kStringEsc:
        state_ = c == '\\' ? State::kGround : State::kString;
        break;
    }
  }
}

std::string TerminalModes::Restore() const {
  std::string out;
  for (const KeptMode& k : kKeptPrivate) {
    if (k.mode == 6) continue;  // after the margins
    const bool on = Private(k.mode);
    if (on != k.on_by_default) out += "\x1b[?" + std::to_string(k.mode) + (on ? "h" : "l");
  }
  for (const auto& [mode, on] : ansi_) {
    if (on) out += "\x1b[" + std::to_string(mode) + "h";
  }
  if (keypad_app_) out += "\x1b=";
  if (cursor_style_ > 0) out += "\x1b[" + std::to_string(cursor_style_) + " q";
  if (top_ != 1 || bottom_ != 0) {
    out += "\x1b[" + std::to_string(top_) + ";" + (bottom_ > 0 ? std::to_string(bottom_) : "") + "r";
  }
  if (Private(6)) out += "\x1b[?6h";
  return out;
}

}  // namespace platform
