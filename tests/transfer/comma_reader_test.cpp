// Reading comma-delimited files as spreadsheets and our export write them.
#include "transfer/comma_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace transfer {
namespace {

using Records = std::vector<std::vector<std::string>>;

Records ReadAll(const std::string& text, std::size_t block = CommaRecordReader::kBlockSize) {
  std::istringstream in(text);
  CommaRecordReader reader(in, block);
  Records records;
  CommaRecord record;
  while (reader.ReadRecord(record))
    records.push_back(record.too_long ? std::vector<std::string>{"<long>"} : record.fields);
  return records;
}

TEST(CommaRecordReader, FieldsAsSpreadsheetsWriteThem) {
  const struct {
    const char* what;
    std::string text;
    Records records;
  } cases[] = {
      {"empty file", "", {}},
      {"our export",
       "\"SMITH\",\"\",\"(555)123-4567\"\r\n\"B\",\"C\"\r\n",
       {{"SMITH", "", "(555)123-4567"}, {"B", "C"}}},
      {"unquoted, a number among them", "Smith,42,Main St\n", {{"Smith", "42", "Main St"}}},
      {"a quote written twice", "\"The \"\"Best\"\" Bakery\",Dover\n", {{"The \"Best\" Bakery", "Dover"}}},
      {"commas and line breaks in quotes",
       "\"a,b\",\"line 1\r\nline 2\"\nnext\n",
       {{"a,b", "line 1\nline 2"}, {"next"}}},
      {"line ends: LF, CR, CR LF, none at the end", "a\nb\rc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"empty lines are records of one empty field", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
      {"empty fields at the end", "a,,\n", {{"a", "", ""}}},
      {"blanks before a quote, and after one", "\"SMITH\", \"JOHN\" ,x\n", {{"SMITH", "JOHN", "x"}}},
      {"blanks of an unquoted field stay", " a , b\n", {{" a ", " b"}}},
      // What the old export wrote: quotes inside a field, unmarked.
      {"an unmarked quote inside quotes",
       "\"The \"Best\" Bakery\",\"Dover\"\r\n",
       {{"The \"Best\" Bakery", "Dover"}}},
      {"a quote inside an unquoted field", "5\" floppy,x\n", {{"5\" floppy", "x"}}},
      {"an unfinished quote ends with the file", "a,\"b,c\nd", {{"a", "b,c\nd"}}},
      {"a byte order mark", "\xEF\xBB\xBFName,Mail\n", {{"Name", "Mail"}}},
      {"the DOS end-of-file byte", "\"A\",\"B\"\r\n\x1a", {{"A", "B"}}},
      {"... after a last line without a line break", "a,b\x1a\r\n", {{"a", "b"}}},
      {"a 1Ah inside the file is text",
       "a\x1a"
       "b\r\nc\n",
       {{"a\x1a"
         "b"},
        {"c"}}},
  };
  for (const auto& c : cases) {
    // The same records whatever the reader's blocks.
    for (std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, CommaRecordReader::kBlockSize}) {
      EXPECT_EQ(ReadAll(c.text, block), c.records) << c.what << ", block " << block;
    }
  }
}

TEST(CommaRecordReader, ARecordTooLongIsReadToItsEndWithoutItsFields) {
  const std::string fits(kImportLineMax, 'x');
  const std::string commas(kImportLineMax + 1, ',');
  EXPECT_EQ(ReadAll(fits + "\nnext\n"), (Records{{fits}, {"next"}}));
  EXPECT_EQ(ReadAll(fits + "y\nnext\n"), (Records{{"<long>"}, {"next"}}));
  EXPECT_EQ(ReadAll(commas + "\nnext\n"), (Records{{"<long>"}, {"next"}}));  // 10,000s of columns
  // A line break inside quotes counts, and the record goes on past it.
  EXPECT_EQ(ReadAll("\"" + std::string(kImportLineMax / 2, 'a') + "\n" +
                    std::string(kImportLineMax / 2 + 1, 'b') + "\"\nnext"),
            (Records{{"<long>"}, {"next"}}));
}

TEST(CommaRecordReader, RecordsKnowTheirFirstLine) {
  std::istringstream in("a\n\"b\nc\"\r\nd\r\re\n");
  CommaRecordReader reader(in);
  CommaRecord record;
  std::vector<std::int64_t> lines;
  while (reader.ReadRecord(record)) lines.push_back(record.line);
  EXPECT_EQ(lines, (std::vector<std::int64_t>{1, 2, 4, 5, 6}));
}

TEST(IsCommaDelimited, MoreThanOneFieldOrAQuotedOne) {
  const struct {
    std::string first_line;
    bool comma_delimited;
  } cases[] = {
      {"\"a\",\"b\"", true}, {"a,b,c", true}, {"\"a\"", true},
      {"a", false},          {"", false},     {"just some words", false},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.first_line);
    CommaRecordReader reader(in);
    CommaRecord record;
    if (!reader.ReadRecord(record)) record = CommaRecord{};
    EXPECT_EQ(IsCommaDelimited(record), c.comma_delimited) << c.first_line;
  }
}

TEST(IsUtf8Text, TheWholeFileDecides) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"plain ASCII\r\n", true},
      {"B\xC3\xA4r,\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0,\xE7\x8E\x8B\n", true},
      {std::string(70000, 'a') + "\x84", false},  // code page 437's a umlaut, far into the file
      {"\xC3", false},                            // cut short
      {"\xED\xA0\x80", false},                    // a surrogate
      {"\xC0\x80", false},                        // an overlong form
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(IsUtf8Text(in), c.utf8) << c.text.substr(0, 20);
    EXPECT_EQ(in.tellg(), 0);  // ready to be read from its start
  }
}

}  // namespace
}  // namespace transfer
