#include "platform/shell_host/pc_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::DecodeTypedKey;
using platform::KeyOfCode;
using platform::kPcAlt;
using platform::kPcCtrl;
using platform::kPcLeftShift;
using platform::kPcRightShift;
using platform::PcKey;
using platform::TerminalMatches;
using platform::TerminalSequence;
using platform::TypedKey;

constexpr std::uint8_t kShift = kPcLeftShift;

struct DecodeCase {
  const char* what;
  std::string input;
  bool more;
  std::size_t length;
  std::optional<PcKey> key;
};

TEST(PcKeys, DecodesWhatATerminalSends) {
  const std::vector<DecodeCase> cases = {
      {"letter", "a", false, 1, PcKey{0x1E, 0}},
      {"capital", "Q", false, 1, PcKey{0x10, kShift}},
      {"upper sign", "!", false, 1, PcKey{0x02, kShift}},
      {"space", " ", false, 1, PcKey{0x39, 0}},
      {"only the first byte of text", "ab", false, 1, PcKey{0x1E, 0}},
      {"Ctrl+Q", "\x11", false, 1, PcKey{0x10, kPcCtrl}},
      {"Ctrl+Space", std::string(1, '\0'), false, 1, PcKey{0x39, kPcCtrl}},
      {"Ctrl+]", "\x1d", false, 1, PcKey{0x1B, kPcCtrl}},
      {"Tab", "\t", false, 1, PcKey{0x0F, 0}},
      {"Enter", "\r", false, 1, PcKey{0x1C, 0}},
      {"Backspace", "\x7f", false, 1, PcKey{0x0E, 0}},
      {"lone Esc waits", "\x1b", true, 0, std::nullopt},
      {"lone Esc at the end", "\x1b", false, 1, PcKey{0x01, 0}},
      {"Alt+Tab", "\x1b\t", false, 2, PcKey{0x0F, kPcAlt}},
      {"Alt+Space", "\x1b ", false, 2, PcKey{0x39, kPcAlt}},
      {"Alt+x", "\x1bx", false, 2, PcKey{0x2D, kPcAlt}},
      {"Alt+Esc", "\x1b\x1b", false, 2, PcKey{0x01, kPcAlt}},
      {"Alt+Up as Esc Esc [ A", "\x1b\x1b[A", false, 4, PcKey{0x48, kPcAlt}},
      {"Shift+Tab", "\x1b[Z", false, 3, PcKey{0x0F, kShift}},
      {"Up", "\x1b[A", false, 3, PcKey{0x48, 0}},
      {"Ctrl+Right", "\x1b[1;5C", false, 6, PcKey{0x4D, kPcCtrl}},
      {"Up in application mode", "\x1bOA", false, 3, PcKey{0x48, 0}},
      {"F1", "\x1bOP", false, 3, PcKey{0x3B, 0}},
      {"Shift+F1", "\x1b[1;2P", false, 6, PcKey{0x3B, kShift}},
      {"F5", "\x1b[15~", false, 5, PcKey{0x3F, 0}},
      {"Ctrl+Alt+F10", "\x1b[21;7~", false, 7, PcKey{0x44, kPcCtrl | kPcAlt}},
      {"F12", "\x1b[24~", false, 5, PcKey{0x58, 0}},
      {"Del", "\x1b[3~", false, 4, PcKey{0x53, 0}},
      {"F1 of the Linux console", "\x1b[[A", false, 4, PcKey{0x3B, 0}},
      {"keypad Enter", "\x1bOM", false, 3, PcKey{0x1C, 0}},
      {"Ctrl+Tab in the key protocol", "\x1b[9;5u", false, 6, PcKey{0x0F, kPcCtrl}},
      {"Ctrl+Shift+a in xterm's other form", "\x1b[27;6;97~", false, 10, PcKey{0x1E, kPcCtrl | kShift}},
      {"unfinished sequence waits", "\x1b[1;5", true, 0, std::nullopt},
      {"unfinished sequence at the end", "\x1b[1;5", false, 5, std::nullopt},
      {"SGR mouse report", "\x1b[<0;10;5M", false, 10, std::nullopt},
      {"X10 mouse report", "\x1b[M !!", false, 6, std::nullopt},
      {"focus in", "\x1b[I", false, 3, std::nullopt},
      {"UTF-8 character is one piece", "\xc3\x9c", false, 2, std::nullopt},
      {"half a UTF-8 character waits", "\xc3", true, 0, std::nullopt},
      {"Alt with a UTF-8 character", "\x1b\xc3\x9c", false, 3, std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    const TypedKey typed = DecodeTypedKey(c.input, c.more);
    EXPECT_EQ(typed.length, c.length) << c.what;
    EXPECT_EQ(typed.key, c.key) << c.what;
  }
}

struct SequenceCase {
  std::uint16_t code;  // as /H takes it: shift state high, scan code low
  std::optional<std::string> sent;
};

TEST(PcKeys, HotKeyCodesAsTheTerminalSendsThem) {
  const std::vector<SequenceCase> cases = {
      {0x080F, "\x1b\t"},  // Alt+Tab, the default
      {0x0839, "\x1b "},   // Alt+Space
      {0x0820,
       "\x1b"
       "d"},  // Alt+D
      {0x0A20,
       "\x1b"
       "D"},                   // Alt+Shift+D
      {0x0420, "\x04"},        // Ctrl+D
      {0x0C20, "\x1b\x04"},    // Ctrl+Alt+D
      {0x003B, "\x1bOP"},      // F1
      {0x043B, "\x1b[1;5P"},   // Ctrl+F1
      {0x0044, "\x1b[21~"},    // F10
      {0x0858, "\x1b[24;3~"},  // Alt+F12
      {0x0048, "\x1b[A"},      // Up
      {0x0248, "\x1b[1;2A"},   // Shift+Up (either Shift)
      {0x0148, "\x1b[1;2A"},   // right Shift
      {0x020F, "\x1b[Z"},      // Shift+Tab
      {0x040F, std::nullopt},  // Ctrl+Tab: a plain terminal sends Tab
      {0x0417, std::nullopt},  // Ctrl+I is Tab
      {0x0432, std::nullopt},  // Ctrl+M is Enter
      {0x0038, std::nullopt},  // Alt on its own
      {0x002A, std::nullopt},  // left Shift on its own
      {0x0437, std::nullopt},  // Ctrl with the keypad's *
      {0x1820, std::nullopt},  // Alt+D with Num Lock
      {0x0602, std::nullopt},  // Ctrl+Shift+1
  };
  for (const SequenceCase& c : cases) {
    EXPECT_EQ(TerminalSequence(KeyOfCode(c.code)), c.sent) << std::hex << c.code;
  }
}

// Every key a terminal can send comes back as that key, whole, from what it
// sends: the host recognises every hot key it says can be typed.
TEST(PcKeys, EverySequenceDecodesToItsKey) {
  int sendable = 0;
  for (int scan = 0x01; scan <= 0x58; ++scan) {
    for (int shift = 0; shift < 0x10; ++shift) {
      const PcKey key{static_cast<std::uint8_t>(scan), static_cast<std::uint8_t>(shift)};
      const std::optional<std::string> sent = TerminalSequence(key);
      if (!sent) continue;
      ++sendable;
      const TypedKey typed = DecodeTypedKey(*sent, false);
      ASSERT_EQ(typed.length, sent->size()) << std::hex << scan << " " << shift;
      ASSERT_TRUE(typed.key.has_value()) << std::hex << scan << " " << shift;
      EXPECT_TRUE(TerminalMatches(*typed.key, key)) << std::hex << scan << " " << shift;
      // While more may come, a sequence is waited for or taken whole, never
      // split (Esc, Alt+Esc, Alt+[ and Alt+O wait: they begin longer ones).
      const std::size_t waiting = DecodeTypedKey(*sent, true).length;
      EXPECT_TRUE(waiting == 0 || waiting == sent->size()) << std::hex << scan << " " << shift;
    }
  }
  EXPECT_GT(sendable, 200);  // letters, digits, signs and function keys with their shifts
}

TEST(PcKeys, EitherShiftStandsForTheHotKeysShift) {
  const PcKey wanted{0x20, kPcRightShift | kPcAlt};
  EXPECT_TRUE(TerminalMatches({0x20, kPcLeftShift | kPcAlt}, wanted));
  EXPECT_TRUE(TerminalMatches({0x20, kPcRightShift | kPcAlt}, wanted));
  EXPECT_FALSE(TerminalMatches({0x20, kPcAlt}, wanted));
  EXPECT_FALSE(TerminalMatches({0x20, kPcLeftShift | kPcAlt | kPcCtrl}, wanted));
  EXPECT_FALSE(TerminalMatches({0x21, kPcLeftShift | kPcAlt}, wanted));
  EXPECT_FALSE(TerminalMatches({0x20, kPcLeftShift}, {0x20, 0}));
}

}  // namespace
