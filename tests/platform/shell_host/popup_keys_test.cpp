// The keys a pop-up reads: what was typed after the hot key first, never the
// hot key itself. The headless host stands in for the terminal host, its
// keys arriving together or apart on the virtual clock.
#include "platform/shell_host/popup_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless_host.h"
#include "platform/keys.h"

namespace {

namespace keys = platform::keys;
using platform::PcKey;
using platform::PopupKeys;

constexpr PcKey kAltTab{0x0F, platform::kPcAlt};
constexpr PcKey kAltA{0x1E, platform::kPcAlt};
constexpr PcKey kF1{0x3B, 0};

// Every key the pop-up gets until none is left.
std::vector<int> Read(PopupKeys& keys) {
  std::vector<int> got;
  for (int key; (key = keys.WaitKey(1000)) >= 0;) got.push_back(key);
  return got;
}

TEST(PopupKeys, WhatATerminalSendsAsTheTerminalHostsKeys) {
  const struct {
    const char* bytes;
    std::vector<int> codes;
  } cases[] = {
      {"ab\r", {'a', 'b', keys::kEnter}},
      {"\x1b\t", {keys::kEsc, keys::kTab}},
      {"\x1b"
       "a",
       {keys::Alt('a')}},
      {"\x1b[A\x1bOP", {keys::kUp, keys::kF1}},
      {"\xc3\xa9", {keys::KeyForByte(0x82)}},  // e acute
      {"\x1b[999x", {}},                       // no key at all
      {"\x1b", {keys::kEsc}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(platform::TerminalKeyCodes(c.bytes), c.codes);
  }
}

TEST(PopupKeys, KeysTypedAfterTheHotKeyComeFirstAndTheHotKeyNever) {
  const struct {
    const char* name;
    PcKey hot;
    const char* typed_ahead;
    std::vector<std::vector<int>> bursts;  // keys that arrive together, a second apart
    std::vector<int> read;
  } cases[] = {
      {"typed ahead, then typed", kAltTab, "\rabc", {{'d'}}, {keys::kEnter, 'a', 'b', 'c', 'd'}},
      {"the hot key arrives whole", kAltTab, "", {{'a', keys::kEsc, keys::kTab, 'b'}}, {'a', 'b'}},
      {"the hot key typed ahead", kAltTab, "x\x1b\ty", {}, {'x', 'y'}},
      {"Esc, then Tab a second later", kAltTab, "", {{keys::kEsc}, {keys::kTab}}, {keys::kEsc, keys::kTab}},
      {"Esc and another key", kAltTab, "", {{keys::kEsc, 'x'}}, {keys::kEsc, 'x'}},
      {"Esc twice before Tab", kAltTab, "", {{keys::kEsc, keys::kEsc, keys::kTab}}, {keys::kEsc}},
      {"a hot key of one key", kAltA, "", {{keys::Alt('a'), 'a'}}, {'a'}},
      {"a function key", kF1, "", {{keys::kF1, keys::kF2}}, {keys::kF2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessHost terminal;
    for (std::size_t i = 0; i < c.bursts.size(); ++i) {
      if (i > 0) terminal.PushDelay(1000);
      for (int key : c.bursts[i]) terminal.PushKey(key);
    }
    PopupKeys popup(terminal, c.hot, c.typed_ahead);
    EXPECT_EQ(Read(popup), c.read);
  }
}

// A click read ahead while the pop-up looked for the rest of a hot key
// keeps its place.
TEST(PopupKeys, AClickReadAheadKeepsItsPlace) {
  platform::HeadlessHost terminal;
  terminal.PushKey(keys::kEsc);
  terminal.PushClick(12, 7);
  PopupKeys popup(terminal, kAltTab, "");
  platform::SetClickPlace(std::nullopt);
  EXPECT_EQ(popup.WaitKey(0), keys::kEsc);
  EXPECT_EQ(platform::ClickPlace(), std::nullopt);
  EXPECT_EQ(popup.WaitKey(0), keys::kMouseLeftButton);
  EXPECT_EQ(platform::ClickPlace(), (platform::ScreenPlace{12, 7}));
}

TEST(PopupKeys, AWaitingHotKeyIsNoKeyAndAFlushDropsWhatWasTypedAhead) {
  platform::HeadlessHost terminal;
  terminal.PushKeys({keys::kEsc, keys::kTab});
  PopupKeys popup(terminal, kAltTab, "");
  EXPECT_FALSE(popup.KeyWaiting());
  EXPECT_TRUE(popup.InputClosed());

  PopupKeys ahead(terminal, kAltTab, "abc");
  EXPECT_TRUE(ahead.KeyWaiting());
  ahead.FlushKeys();
  EXPECT_FALSE(ahead.KeyWaiting());
}

}  // namespace
