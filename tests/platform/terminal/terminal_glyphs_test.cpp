// What a terminal whose locale is not UTF-8 is sent for each code page 437
// byte: the line-drawing set for boxes, shades and blocks, the glyph when
// the locale has it, a plain character otherwise.
#include "platform/terminal/terminal_glyphs.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

bool AsciiOnly(char32_t c) { return c < 0x80; }
bool Latin1(char32_t c) { return c < 0x100; }

TEST(NarrowGlyph, BoxesThroughTheLineDrawingSetOtherGlyphsAsTheLocaleHasThem) {
  struct Case {
    std::uint8_t byte;
    bool latin1;  // the locale: Latin-1, else ASCII only
    NarrowGlyph want;
  };
  const Case cases[] = {
      {201, false, {U'l', true}},  // ╔ double lines as the set's single ones
      {187, false, {U'k', true}},  {200, false, {U'm', true}},
      {188, false, {U'j', true}},  {205, false, {U'q', true}},
      {186, false, {U'x', true}},  {218, false, {U'l', true}},  // ┌
      {197, false, {U'n', true}},  {206, false, {U'n', true}},
      {195, false, {U't', true}},  {180, false, {U'u', true}},
      {194, false, {U'w', true}},  {193, false, {U'v', true}},
      {176, false, {U'a', true}},  {177, false, {U'a', true}},
      {178, false, {U'a', true}},                               // shades
      {219, false, {U'0', true}},  {223, false, {U'0', true}},  // blocks
      {154, false, {U'U', false}},                              // Ü: plain in ASCII,
      {154, true, {U'Ü', false}},                               // itself where the locale has it
      {130, false, {U'e', false}}, {225, false, {U's', false}},
      {250, false, {U'.', false}},                             // the small dot of an empty position
      {250, true, {U'·', false}},  {16, true, {U'>', false}},  // ► has no Latin-1 glyph
      {17, false, {U'<', false}},  {24, false, {U'^', false}},
      {254, false, {U'#', false}}, {'A', false, {U'A', false}},
      {27, true, {U'<', false}},  // ← never the Esc it is numbered as
      {0, true, {U' ', false}},    {255, false, {U' ', false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NarrowGlyphFor(c.byte, c.latin1 ? Latin1 : AsciiOnly), c.want)
        << int{c.byte} << (c.latin1 ? " in Latin-1" : " in ASCII");
  }
}

TEST(NarrowGlyph, EveryByteHasAPlainAsciiCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const NarrowGlyph glyph = NarrowGlyphFor(static_cast<std::uint8_t>(byte), AsciiOnly);
    EXPECT_GE(glyph.ch, 0x20u) << byte;
    EXPECT_LT(glyph.ch, 0x7Fu) << byte;
  }
}

}  // namespace
}  // namespace platform
