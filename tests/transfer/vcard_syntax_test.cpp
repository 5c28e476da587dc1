#include "transfer/vcard_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using transfer::EscapeText;
using transfer::UnescapeText;

TEST(VCardSyntax, EscapedTextComesBackAndSloppyBackslashesStay) {
  for (const std::string text : {"plain", "a,b;c\\d", "two\nlines", "\\n is not a break", ",;\\\n", ""}) {
    EXPECT_EQ(UnescapeText(EscapeText(text)), text) << text;
  }
  EXPECT_EQ(EscapeText("a,b;c\\d\ne"), "a\\,b\\;c\\\\d\\ne");
  EXPECT_EQ(UnescapeText("C:\\temp\\N\\"), "C:\\temp\n\\");
}

TEST(VCardSyntax, StructuredValuesSplitOnlyAtUnescapedSeparators) {
  using Components = std::vector<std::vector<std::string>>;
  EXPECT_EQ(transfer::StructuredValue("Stevenson;John;Philip,Paul;Dr.;Jr.,M.D.,A.C.P."),
            (Components{{"Stevenson"}, {"John"}, {"Philip", "Paul"}, {"Dr."}, {"Jr.", "M.D.", "A.C.P."}}));
  EXPECT_EQ(transfer::StructuredValue(";;1 Main St\\, Apt 2\\n2nd floor;Salem\\;MA;;"),
            (Components{{""}, {""}, {"1 Main St, Apt 2\n2nd floor"}, {"Salem;MA"}, {""}, {""}}));
  EXPECT_EQ(transfer::SplitUnescaped("a\\,b,c", ','), (std::vector<std::string>{"a\\,b", "c"}));
}

// The physical lines of folded text, checked as a reader unfolds them.
std::string Unfolded(const std::string& folded) {
  std::string line;
  std::size_t start = 0;
  while (start < folded.size()) {
    const std::size_t end = folded.find("\r\n", start);
    EXPECT_NE(end, std::string::npos);
    const std::string physical = folded.substr(start, end - start);
    EXPECT_LE(physical.size(), transfer::kFoldWidth);
    if (start > 0) {
      EXPECT_EQ(physical[0], ' ');
      line += physical.substr(1);
    } else {
      line = physical;
    }
    start = end + 2;
  }
  return line;
}

TEST(VCardSyntax, FoldedLinesHoldAtMost75OctetsAndNeverSplitACharacter) {
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\u00e9";  // two octets each
  std::string boxes = "x";
  for (int i = 0; i < 60; ++i) boxes += "\u2592";  // three octets, starting off the even column
  for (const std::string& line : {std::string("NOTE:short"), std::string(75, 'a'), std::string(76, 'b'),
                                  std::string(400, 'c'), "NOTE:" + accents, "NOTE:" + boxes}) {
    SCOPED_TRACE(line.size());
    const std::string folded = transfer::FoldLine(line);
    EXPECT_EQ(Unfolded(folded), line);
    // Every physical line is whole UTF-8: no line begins inside a sequence.
    for (std::size_t at = folded.find("\r\n "); at != std::string::npos; at = folded.find("\r\n ", at + 1)) {
      EXPECT_NE(static_cast<unsigned char>(folded[at + 3]) & 0xC0, 0x80);
    }
  }
  EXPECT_EQ(transfer::FoldLine(std::string(76, 'b')), std::string(75, 'b') + "\r\n b\r\n");
}

}  // namespace
