/*
 * Checks how PC text attributes become terminal styles, in three stages. First a palette of
 * sixteen, eight or no colours is chosen from what the terminal offers and from NO_COLOR. Then an
 * attribute byte is turned into colours and flags for that palette. Last, a foreground and
 * background are given a colour pair number, which must be unique and within the terminal's limit.
 */
#include "platform/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::StyleForAttr;
using platform::TerminalPalette;
using platform::TerminalStyle;

// Terminal colour numbers.
constexpr int kBlack = 0, kRed = 1, kYellow = 3, kBlue = 4, kCyan = 6, kWhite = 7;

TEST(TerminalStyle, PaletteFollowsTheTerminalAndNoColor) {
  // A palette needs a pair for each foreground on each of 8 backgrounds: 16 x 8 = 128 for sixteen
  // colours, 8 x 8 = 64 for eight. So 16 colours with 64 pairs drop to eight, and 8 colours with
  // 32 pairs to monochrome.
  struct Case {
    bool has_colours;
    int colours;
    int pairs;
    const char* no_color;
    TerminalPalette palette;
  } const cases[] = {
      {true, 256, 65536, nullptr, TerminalPalette::kSixteen},
      {true, 16, 256, nullptr, TerminalPalette::kSixteen},
      {true, 16, 128, nullptr, TerminalPalette::kSixteen},
      {true, 8, 64, nullptr, TerminalPalette::kEight},
      {true, 16, 64, nullptr, TerminalPalette::kEight},
      {true, 8, 32, nullptr, TerminalPalette::kMono},
      {false, 0, 0, nullptr, TerminalPalette::kMono},
      {true, 256, 65536, "1", TerminalPalette::kMono},
      {true, 256, 65536, "", TerminalPalette::kSixteen},  // set but empty does not count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ChooseTerminalPalette(c.has_colours, c.colours, c.pairs, c.no_color), c.palette)
        << c.colours << " colours, " << c.pairs << " pairs, NO_COLOR " << (c.no_color ? c.no_color : "unset");
  }
}

TEST(TerminalStyle, AttributesOnEachPalette) {
  // The low four bits are the foreground, the next three the background and the top bit is blink.
  // PC and terminal numbers swap red and blue: 0x4F has background 4, red on the PC, which is
  // terminal colour 1. With eight colours its bright foreground 15 becomes white plus bold.
  // Monochrome uses -1 for both colours and tells attributes apart by flags, such as reverse for
  // 0x70 and underline for 0x01.
  struct Case {
    std::uint8_t attr;
    TerminalPalette palette;
    TerminalStyle style;
  } const cases[] = {
      // fg, bg, bold, blink, reverse, underline
      {0x4F, TerminalPalette::kSixteen, {15, kRed, false, false, false, false}},
      {0x1E, TerminalPalette::kSixteen, {8 + kYellow, kBlue, false, false, false, false}},
      {0x30, TerminalPalette::kSixteen, {kBlack, kCyan, false, false, false, false}},
      {0x08, TerminalPalette::kSixteen, {8 + kBlack, kBlack, false, false, false, false}},
      {0x8E, TerminalPalette::kSixteen, {8 + kYellow, kBlack, false, true, false, false}},
      {0x4F, TerminalPalette::kEight, {kWhite, kRed, true, false, false, false}},
      {0x17, TerminalPalette::kEight, {kWhite, kBlue, false, false, false, false}},
      {0xC7, TerminalPalette::kEight, {kWhite, kRed, false, true, false, false}},
      {0x07, TerminalPalette::kMono, {-1, -1, false, false, false, false}},
      {0x0F, TerminalPalette::kMono, {-1, -1, true, false, false, false}},
      {0x70, TerminalPalette::kMono, {-1, -1, false, false, true, false}},
      {0x77, TerminalPalette::kMono, {-1, -1, false, false, false, false}},
      {0x01, TerminalPalette::kMono, {-1, -1, false, false, false, true}},
      {0x09, TerminalPalette::kMono, {-1, -1, true, false, false, true}},
      {0x8F, TerminalPalette::kMono, {-1, -1, true, true, false, false}},
      {0x1F, TerminalPalette::kMono, {-1, -1, true, false, false, false}},
  };
  for (const Case& c : cases) {
    const TerminalStyle got = StyleForAttr(c.attr, c.palette);
    // The attribute is cast to int because a std::uint8_t would be printed as a character.
    EXPECT_EQ(got, c.style) << "attribute " << std::hex << int{c.attr} << " palette "
                            << static_cast<int>(c.palette) << ": fg " << std::dec << got.fg << " bg "
                            << got.bg << " bold " << got.bold << " blink " << got.blink << " reverse "
                            << got.reverse << " underline " << got.underline;
  }
}

TEST(TerminalStyle, EveryColourCombinationHasItsOwnPair) {
  struct Case {
    TerminalPalette palette;
    int foregrounds;
    // With 128 and 64 there are exactly as many pairs as combinations, so no number can be spared,
    // pair 0 included.
    int pairs;
  } const cases[] = {
      {TerminalPalette::kSixteen, 16, 65536},
      {TerminalPalette::kSixteen, 16, 128},
      {TerminalPalette::kEight, 8, 256},
      {TerminalPalette::kEight, 8, 64},
  };
  for (const Case& c : cases) {
    std::set<int> seen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < c.foregrounds; ++fg) {
        const int pair = platform::PairForColours(fg, bg, c.palette, c.pairs);
        EXPECT_GE(pair, 0);
        EXPECT_LT(pair, c.pairs);
        // Pair 0 is the terminal's fixed white on black; nothing else may use it.
        if (pair == 0) {
          EXPECT_EQ(fg, kWhite);
          EXPECT_EQ(bg, kBlack);
        }
        seen.insert(pair);
      }
    }
    // A set drops duplicates, so two combinations sharing a pair would leave it one short, 127
    // instead of 128.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(8 * c.foregrounds)) << c.pairs << " pairs";
  }
}

}  // namespace
