#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace {

namespace keys = platform::keys;
using console::EditKey;
using console::EditOutcome;
using console::FieldEditor;
using console::MakeEditor;

struct MaskCase {
  char mask;
  int key;
  int stored;  // -1: refused
};

TEST(FieldEditor, EachMaskCharacterTakesOrRefusesTypedKeys) {
  // clang-format off
  const std::vector<MaskCase> cases = {
      {'!', 'a', 'A'},  {'!', 'z', 'Z'},   {'!', 'Q', 'Q'}, {'!', '7', '7'},
      {'!', ' ', ' '},  {'!', keys::KeyForByte(0x9A), 0x9A},  // U with umlaut
      {'!', keys::KeyForByte(0x81), 0x9A},                     // u with umlaut: its capital
      {'!', keys::kRefusedChar, -1},                           {'!', keys::kF1, -1},
      {'*', 'a', 'a'},  {'*', '~', '~'},   {'*', keys::KeyForByte(0xE1), 0xE1},
      {'*', keys::kRefusedChar, -1},
      {'#', '0', '0'},  {'#', '9', '9'},   {'#', '-', '-'}, {'#', '.', '.'},
      {'#', 'E', 'E'},  {'#', 'e', 'e'},   {'#', 'a', -1},  {'#', 'D', -1},
      {'#', ' ', -1},   {'#', '+', -1},    {'#', keys::KeyForByte(0x9A), -1},
  };
  // clang-format on
  for (const MaskCase& c : cases) {
    FieldEditor editor = MakeEditor(1, 1, std::string(1, c.mask), "");
    const EditOutcome outcome = EditKey(editor, c.key);
    const std::string where = std::string("mask ") + c.mask + " key " + std::to_string(c.key);
    if (c.stored < 0) {
      EXPECT_TRUE(outcome == EditOutcome::kRefused || outcome == EditOutcome::kNotHandled) << where;
      EXPECT_EQ(editor.text, "") << where;
    } else {
      EXPECT_EQ(outcome, EditOutcome::kFilledLast) << where;
      EXPECT_EQ(editor.text, std::string(1, static_cast<char>(c.stored))) << where;
    }
  }
}

// "!" capitalises every letter of code page 437: to its capital in the page,
// or to the plain capital when the page lacks it; sharp s and the Greek
// letters without a capital stay.
TEST(FieldEditor, CapitalsOfTheAccentedLettersOfTheCodePage) {
  // clang-format off
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> cases = {
      {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},  // c cedilla, u umlaut, e acute, a umlaut
      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},  // a ring, ae, o umlaut, n tilde
      {0xE5, 0xE4}, {0xED, 0xE8},                              // sigma, phi
      {0x83, 'A'}, {0x85, 'A'}, {0xA0, 'A'},                   // a circumflex, grave, acute
      {0x88, 'E'}, {0x89, 'E'}, {0x8A, 'E'},                   // e circumflex, umlaut, grave
      {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'}, {0xA1, 'I'},      // i umlaut, circumflex, grave, acute
      {0x93, 'O'}, {0x95, 'O'}, {0xA2, 'O'},                   // o circumflex, grave, acute
      {0x96, 'U'}, {0x97, 'U'}, {0xA3, 'U'}, {0x98, 'Y'},      // u circumflex, grave, acute; y umlaut
      // Capitals already, and what has no capital at all.
      {0x80, 0x80}, {0x9A, 0x9A}, {0x90, 0x90}, {0xA5, 0xA5}, {0x9B, 0x9B}, {0xE0, 0xE0}, {0xE1, 0xE1},
      {0xE6, 0xE6}, {0xEB, 0xEB}, {0xB2, 0xB2},
  };
  // clang-format on
  for (const auto& [typed, stored] : cases) {
    EXPECT_EQ(console::AcceptByte('!', typed), stored) << std::hex << int{typed};
    EXPECT_EQ(console::AcceptByte('*', typed), typed) << std::hex << int{typed};
  }
}

TEST(FieldEditor, LiteralsShowInTheFieldAndTheCursorSkipsThem) {
  platform::ScopedHeadlessHost host;
  console::DrawMaskedField(60, 15, "#####-####", "", 0x1F);
  console::DrawMaskedField(56, 9, "(###) ###-####", "", 0x1F);
  EXPECT_EQ(host->Text(60, 15, 10), "·····-····");
  EXPECT_EQ(host->Text(56, 9, 14), "(···) ···-····");
  EXPECT_EQ(host->Attr(56, 9), 0x1F);
  EXPECT_EQ(host->Attr(60, 15), 0x1F);

  FieldEditor zip = MakeEditor(60, 15, "#####-####", "");
  for (char ch : std::string("12345")) EditKey(zip, ch);
  EXPECT_EQ(console::InputColumn(zip, zip.cursor), 66);  // past the "-"
  for (char ch : std::string("678")) EditKey(zip, ch);
  EXPECT_EQ(zip.text, "12345678");

  FieldEditor phone = MakeEditor(56, 9, "(###) ###-####", "");
  for (char ch : std::string("5551234567")) EditKey(phone, ch);
  EXPECT_EQ(phone.text, "5551234567");
  console::DrawEditor(phone, 0x70);
  EXPECT_EQ(host->Text(56, 9, 14), "(555) 123-4567");
  EXPECT_EQ(host->Attr(62, 9), 0x70);
  // The cursor of a full field stands just after its last position.
  EXPECT_EQ(console::InputColumn(phone, phone.cursor), 70);
}

TEST(FieldEditor, StoredTextLongerThanTheFieldIsCutAndShortTextShowsDots) {
  platform::ScopedHeadlessHost host;
  EXPECT_EQ(MakeEditor(1, 1, "!!!", "ABCDE").text, "ABC");
  console::DrawMaskedField(10, 5, "!!!!!", "AB", 0x70);
  EXPECT_EQ(host->Text(10, 5, 5), "AB···");
  EXPECT_EQ(host->Char(12, 5), 250);
}

struct EditCase {
  std::string text;
  int cursor;
  bool insert;
  int key;
  std::string want_text;
  int want_cursor;
};

TEST(FieldEditor, EditingKeysChangeTextAndCursor) {
  const int alt_d = keys::Alt('D');
  const std::vector<EditCase> cases = {
      {"ABCD", 1, true, 'x', "AXBCD", 2},   // insert at the cursor, capitalised
      {"ABCD", 1, false, 'x', "AXCD", 2},   // overwrite the character under it
      {"ABCD", 4, false, 'e', "ABCDE", 5},  // overwrite at the end appends
      {"ABCD", 2, true, keys::kBackspace, "ACD", 1},
      {"ABCD", 0, true, keys::kBackspace, "ABCD", 0},
      {"ABCD", 2, true, keys::kDel, "ABD", 2},
      {"ABCD", 4, true, keys::kDel, "ABCD", 4},
      {"ABCD", 2, true, keys::kHome, "ABCD", 0},
      {"ABCD", 1, true, keys::kEnd, "ABCD", 4},
      {"ABCD", 1, true, keys::kLeft, "ABCD", 0},
      {"ABCD", 0, true, keys::kLeft, "ABCD", 0},
      {"ABCD", 3, true, keys::kRight, "ABCD", 4},
      {"ABCD", 4, true, keys::kRight, "ABCD", 4},  // never past the end of the text
      {"ABCD", 3, true, alt_d, "", 0},
  };
  for (const EditCase& c : cases) {
    FieldEditor editor = MakeEditor(1, 1, "!!!!!!!!", c.text);
    editor.cursor = c.cursor;
    editor.insert_mode = c.insert;
    EXPECT_EQ(EditKey(editor, c.key), EditOutcome::kDone) << c.text << " key " << c.key;
    EXPECT_EQ(editor.text, c.want_text) << c.text << " key " << c.key;
    EXPECT_EQ(editor.cursor, c.want_cursor) << c.text << " key " << c.key;
  }
}

TEST(FieldEditor, FullFieldRefusesInsertButTakesOverwrite) {
  FieldEditor editor = MakeEditor(1, 1, "!!!", "");
  EXPECT_EQ(EditKey(editor, 'a'), EditOutcome::kDone);
  EXPECT_EQ(EditKey(editor, 'b'), EditOutcome::kDone);
  EXPECT_EQ(EditKey(editor, 'c'), EditOutcome::kFilledLast);
  EXPECT_EQ(EditKey(editor, 'd'), EditOutcome::kRefused);  // no position left
  editor.cursor = 1;
  EXPECT_EQ(EditKey(editor, 'x'), EditOutcome::kRefused);  // nothing is pushed out
  EXPECT_EQ(editor.text, "ABC");
  EXPECT_EQ(EditKey(editor, keys::kIns), EditOutcome::kDone);
  EXPECT_EQ(EditKey(editor, 'x'), EditOutcome::kDone);
  EXPECT_EQ(EditKey(editor, 'y'), EditOutcome::kDone);  // overwrite never asks to move on
  EXPECT_EQ(editor.text, "AXY");
  EXPECT_EQ(EditKey(editor, 'z'), EditOutcome::kRefused);
}

TEST(FieldEditor, CursorShapeShowsTheModeOnColourAndMonochrome) {
  platform::ScopedHeadlessHost host;
  for (bool colour : {true, false}) {
    platform::SetColourDisplay(colour);
    FieldEditor editor = MakeEditor(23, 9, "!!!!!", "AB");
    editor.cursor = 2;
    console::ShowEditorCursor(editor);
    const platform::VideoState& video = platform::Video();
    EXPECT_EQ(video.cursor_col, 25);
    EXPECT_EQ(video.cursor_row, 9);
    EXPECT_TRUE(video.cursor_visible);
    EXPECT_EQ(video.cursor_start, colour ? 6 : 12);
    EXPECT_EQ(video.cursor_end, colour ? 7 : 13);
    EditKey(editor, keys::kIns);
    console::ShowEditorCursor(editor);
    EXPECT_EQ(video.cursor_start, 0) << "overwrite shows a block";
    EXPECT_EQ(video.cursor_end, colour ? 7 : 13);
  }
}

}  // namespace
