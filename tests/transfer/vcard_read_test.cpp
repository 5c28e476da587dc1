/*
 * Turns vCard text into a flat list of strings, one for each event of the reader, and compares
 * that list with the expected one, so that an event missing, added or out of order fails a test.
 * Events drives the reader to the end of the file and only then asks for the lines it passed over.
 * The tables cover folding, character sets, broken cards and lines over the length limit. A
 * separate check of the head of a file tells whether it is a vCard file at all.
 */
#include "transfer/vcard_read.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using transfer::VCardEvent;
using namespace std::string_literals;

// What the reader makes of a file, one entry an event: "begin 1", a
// property as "GROUP.NAME;PARAM=a,b:value", "end", "unfinished 3", then the
// lines it passed over.
std::vector<std::string> Events(const std::string& file) {
  std::istringstream in(file);
  transfer::VCardReader reader(in);
  std::vector<std::string> events;
  for (VCardEvent event = reader.Next(); event != VCardEvent::kEndOfFile; event = reader.Next()) {
    // The line of the card is that of its BEGIN:VCARD, counted from 1 in the file as it stands,
    // before lines are unfolded.
    if (event == VCardEvent::kBegin) events.push_back("begin " + std::to_string(reader.card_line()));
    if (event == VCardEvent::kEnd) events.push_back("end");
    if (event == VCardEvent::kUnfinished)
      events.push_back("unfinished " + std::to_string(reader.card_line()));
    // Only a property event goes on from here, as the other events have no property to describe.
    if (event != VCardEvent::kProperty) continue;
    const transfer::VCardProperty& p = reader.property();
    std::string text = p.group.empty() ? p.name : p.group + "." + p.name;
    for (const transfer::VCardParam& param : p.params) {
      text += ";" + param.name + "=";
      for (std::size_t i = 0; i < param.values.size(); ++i) text += (i ? "," : "") + param.values[i];
    }
    text += ":" + p.value;
    // The size is that of the value alone, without name and parameters, which is why the long-line
    // test subtracts them from the limit.
    if (p.cut) text += " (cut, " + std::to_string(p.value.size()) + " bytes)";
    events.push_back(text);
  }
  // A count of zero adds no entry, so a table row for a sound file lists just its events.
  const auto skipped = [&](const char* what, const transfer::VCardSkippedLines& lines) {
    if (lines.count)
      events.push_back(std::string(what) + " " + std::to_string(lines.count) + " from " +
                       std::to_string(lines.first_line));
  };
  skipped("malformed", reader.malformed_lines());
  skipped("outside", reader.lines_outside_cards());
  return events;
}

using Events_ = std::vector<std::string>;

TEST(VCardRead, LinesUnfoldWhateverTheirEndsAndContentLinesSplitIntoTheirParts) {
  // Values come out as UTF-8 whatever the file used. Unfolding takes away one blank or tab, so the
  // second blank before "line" stays. A bare CELL becomes TYPE=CELL, names turn to capitals but
  // groups keep their case, and ^', ^n and ^^ stand for a quote, a line break and a caret. The
  // byte order marks are separate literals because the B after them would be read as another hex
  // digit. The UTF-16 pair D83D DE00 makes U+1F600.
  const struct {
    const char* what;
    std::string file;
    Events_ events;
  } cases[] = {
      {"CR LF, LF and lone CR ends; blank and tab folds",
       "BEGIN:VCARD\r\nVERSION:4.0\nFN:Ann\rNOTE:long\r\n  line\r\n\t end\r\nEND:VCARD\r\n",
       {"begin 1", "VERSION:4.0", "FN:Ann", "NOTE:long line end", "end"}},
      {"a fold inside a UTF-8 sequence and inside the name",
       "BEGIN:VCARD\nN\n OTE:M\xc3\n \xbcller\nEND:VCARD",
       {"begin 1", "NOTE:M\u00fcller", "end"}},
      {"groups, parameters, quoted values, a bare 2.1 type, caret escapes, lower-case names",
       "begin:vcard\nitem1.tel;type=CELL;pref=1:555\nitem-2.X-ABLabel:_$!<Other>!$_\n"
       "adr;label=\"1 Main; Salem, MA: USA\";TYPE=home,work:;;1 Main\n"
       "TEL;CELL;PREF:1\nNOTE;X-Q=\"a^'b^nc^^\":x\nend:VCARD\n",
       {"begin 1", "item1.TEL;TYPE=CELL;PREF=1:555", "item-2.X-ABLABEL:_$!<Other>!$_",
        "ADR;LABEL=1 Main; Salem, MA: USA;TYPE=home,work:;;1 Main", "TEL;TYPE=CELL;TYPE=PREF:1",
        "NOTE;X-Q=a\"b\nc^:x", "end"}},
      {"2.1 quoted-printable with soft line breaks and a Latin-1 character set",
       "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:M=FCller;J=\nrg=\n=E9n\n"
       "NOTE;QUOTED-PRINTABLE;CHARSET=UTF-8:a=0D=0Ab=C3=A9=\n\nEND:VCARD\n",
       {"begin 1", "VERSION:2.1", "N;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:M\u00fcller;Jrg\u00e9n",
        "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:a\r\nb\u00e9", "end"}},
      {"text that is no UTF-8 is read as Windows-1252; a NUL is kept as a character",
       "BEGIN:VCARD\nFN:Ren\xe9 \x93R\x94\nNOTE:a\0b\nEND:VCARD\n"s,
       {"begin 1", "FN:Ren\u00e9 \u201cR\u201d", "NOTE:a\0b"s, "end"}},
      {"a UTF-8 byte order mark",
       "\xef\xbb\xbf"
       "BEGIN:VCARD\nFN:A\nEND:VCARD\n",
       {"begin 1", "FN:A", "end"}},
      {"UTF-16 little-endian with a character outside the BMP",
       "\xff\xfe"
       "B\0E\0G\0I\0N\0:\0V\0C\0A\0R\0D\0\n\0F\0N\0:\0\xe9\0\x3d\xd8\x00\xde\n\0"
       "E\0N\0D\0:\0V\0C\0A\0R\0D\0"s,
       {"begin 1", "FN:\u00e9\U0001F600", "end"}},
      {"UTF-16 big-endian",
       "\xfe\xff\0B\0E\0G\0I\0N\0:\0V\0C\0A\0R\0D\0\n\0E\0N\0D\0:\0V\0C\0A\0R\0D"s,
       {"begin 1", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Events(c.file), c.events);
  }
}

TEST(VCardRead, BrokenCardsAndLinesArePassedOverAndCounted) {
  const struct {
    const char* what;
    std::string file;
    Events_ events;
  } cases[] = {
      {"no END:VCARD before the next card",
       "BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:B\nEND:VCARD\n",
       {"begin 1", "FN:A", "unfinished 1", "begin 3", "FN:B", "end"}},
      {"no END:VCARD before the end of the file",
       "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B",
       {"begin 1", "FN:A", "end", "begin 4", "FN:B", "unfinished 4"}},
      {"lines outside any card, a stray END, another kind of object",
       "junk\n\nEND:VCARD\nBEGIN:VCALENDAR\nBEGIN:VCARD\nEND:VCARD\nX:1\n",
       {"begin 5", "end", "outside 4 from 1"}},
      {"lines that are no content line",
       "BEGIN:VCARD\nno colon\n:no name\nbad name:x\nTEL;TYPE=\"open:1\nX.Y.Z:1\nFN:ok\nEND:VCARD\n",
       {"begin 1", "FN:ok", "end", "malformed 5 from 2"}},
      {"only empty lines and blanks", "\r\n \r\n\t\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Events(c.file), c.events);
  }
}

TEST(VCardRead, AHugeLineKeepsItsHeadAndTheNextCardIsReadWhole) {
  // Three times the limit, so the reader has to pass over far more than it keeps and still find
  // the next line.
  const std::string photo(3 * transfer::kVCardLineLimit, 'Q');
  std::string folded;  // the same photo folded, as phones write it
  // With its leading blank each folded line is 75 bytes long, the usual width; the last piece may
  // be shorter.
  for (std::size_t i = 0; i < photo.size(); i += 74) folded += " " + photo.substr(i, 74) + "\r\n";
  const std::string file = "BEGIN:VCARD\nPHOTO;ENCODING=b:" + photo +
                           "\nFN:A\nEND:VCARD\nBEGIN:VCARD\nPHOTO:\r\n" + folded + "FN:B\r\nEND:VCARD\r\n";
  // The limit covers the whole line: PHOTO;ENCODING=b: takes 17 bytes of it and PHOTO: takes 6, so
  // the folded photo keeps 11 bytes more. The blanks and line ends of the folds use up none of it.
  const std::string kept =
      std::to_string(transfer::kVCardLineLimit - std::string("PHOTO;ENCODING=b:").size());
  const std::string kept_folded = std::to_string(transfer::kVCardLineLimit - std::string("PHOTO:").size());
  EXPECT_EQ(
      Events(file),
      (Events_{"begin 1",
               "PHOTO;ENCODING=b:" + photo.substr(0, std::stoul(kept)) + " (cut, " + kept + " bytes)", "FN:A",
               "end", "begin 5",
               "PHOTO:" + photo.substr(0, std::stoul(kept_folded)) + " (cut, " + kept_folded + " bytes)",
               "FN:B", "end"}));
}

TEST(VCardRead, AFileIsAVCardFileWhenItsFirstLineThatIsNotEmptyBeginsACard) {
  // A byte order mark, empty lines, either case and a blank after the value are all accepted, but
  // a blank before the name or around the colon is not. A card that begins after other text does
  // not count.
  const struct {
    std::string file;
    bool vcard;
  } cases[] = {
      {"BEGIN:VCARD\r\n", true},
      {"\xef\xbb\xbf\r\n\r\n  begin:vCard\n", false},  // a blank before the name makes it no content line
      {"\xef\xbb\xbf\r\n\r\nbegin : vcard\n", false},
      {"\xef\xbb\xbf\r\n\r\nbegin:vCard \n", true},
      {"\"SMITH\",\"JOHN\"\r\nBEGIN:VCARD\r\n", false},
      {"", false},
      {std::string(5000, '\n') + "BEGIN:VCARD\n", false},  // a look at the head of a file, not a search
  };
  for (const auto& c : cases) {
    std::istringstream in(c.file);
    // The message shows only the first 40 characters, as one of the texts is over 5000 long.
    EXPECT_EQ(transfer::LooksLikeVCard(in), c.vcard) << c.file.substr(0, 40);
  }
}

}  // namespace
