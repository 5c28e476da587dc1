#include "transfer/vcard_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VCardText, UnicodeBecomesCodePage437OrItsPlainFormOrAQuestionMark) {
  const struct {
    std::string utf8;
    std::string card;
    int replaced;
  } cases[] = {
      {"Smith, John", "Smith, John", 0},
      {"M\u00fcller \u00c5se \u00e9t\u00e9 \u00f1", "M\x81ller \x8fse \x82t\x82 \xa4",
       0},                                                            // all in the code page
      {"e\u0301 u\u0308 n\u0303 C\u0327", "\x82 \x81 \xa4 \x80", 0},  // accents joined to their letter
      {"o\u0303 x\u0301\u0301", "o x", 0},                            // no such letter: accents dropped
      {"\u0141\u00f3d\u017a \u0152uvre \u0150z \u00d8rsted \u00c0 \u1ec7",
       "L\xa2"
       "dz OEuvre Oz Orsted A e",
       0},
      {"\u201cquoted\u201d \u2018it\u2019s\u2019 \u2013 \u2014 \u2026 \u20ac5 \u2122",
       "\"quoted\" 'it's' - - ... EUR5 TM", 0},
      {"a\tb\nc\rd", "a b c d", 0},
      {"\xef\xbb\xbfzero\u200bwidth\u00adsoft", "zerowidthsoft", 0},
      {"bell\x07 del\x7f c1\u0085 nul" + std::string(1, '\0'), "bell? del? c1? nul?", 4},
      {"\u263a smile \U0001F600 \u4e2d", "? smile ? ?",
       3},  // U+263A is the glyph of byte 1: no control bytes
      {"bad \xff\xfe utf8 \xc3", "bad ?? utf8 ?", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    int replaced = 0;
    EXPECT_EQ(transfer::Utf8ToCard(c.utf8, replaced), c.card);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(VCardText, EveryPrintableByteGoesOutAndComesBackTheSame) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = transfer::CardToUtf8(byte);
    EXPECT_TRUE(transfer::IsValidUtf8(utf8)) << b;
    for (char c : utf8)
      EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << b;  // safe for a terminal
    int replaced = 0;
    const std::string back = transfer::Utf8ToCard(utf8, replaced);
    if (b >= 32 && b != 127) {
      EXPECT_EQ(back, byte) << b;
    } else {
      // A control byte shows as its glyph, which comes back as something
      // else ("?", a blank, "!!" for U+203C): the import stores no control byte.
      EXPECT_NE(back, byte) << b;
      for (char c : back) EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << b;
    }
  }
}

TEST(VCardText, TextThatIsNotUtf8IsReadAsWindows1252) {
  EXPECT_EQ(transfer::AsUtf8("caf\xe9 \x93hi\x94 \x80"), "caf\u00e9 \u201chi\u201d \u20ac");
  EXPECT_EQ(transfer::AsUtf8("caf\u00e9"), "caf\u00e9");  // valid UTF-8 is left alone
  EXPECT_EQ(transfer::Windows1252ToUtf8("\x81\x8d"), "\ufffd\ufffd");
  for (const char* bad : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"}) {
    EXPECT_FALSE(transfer::IsValidUtf8(bad)) << bad;  // overlong, surrogate, too high, short, stray
  }
}

}  // namespace
