// Output that does not arrive is a failure: whatever the command, a standard
// output or a -o file that cannot be written (a full disk, a closed pipe)
// ends it with exit code 1 and a message, never with 0 and a cut file.
#include <gtest/gtest.h>

#include <streambuf>

#include "cardtool_fixture.h"
#include "support/card_file_fixture.h"

namespace {

using cardfiletest::WriteText;

// Takes `room` bytes, then refuses every write, as a full disk does.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (room_ == 0) return traits_type::eof();
    --room_;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const auto put = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_));
    room_ -= static_cast<std::size_t>(put);
    return put;
  }

 private:
  std::size_t room_;
};

class Output : public cardtooltest::CardtoolTest {
 protected:
  int RunInto(std::size_t room, std::vector<std::string> words) {
    FullDisk disk(room);
    std::ostream out(&disk);
    words.insert(words.begin(), "cardtool");
    err_.str("");
    return cardtool::RunCardtool(words, out, err_);
  }
};

TEST_F(Output, AnOutputThatCannotBeWrittenEndsTheCommandWithOne) {
  WriteText("in.csv", "\"adams\",\"ann\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
  ASSERT_EQ(Run({"import", "in.csv", "cards"}), 0) << err_.str();
  const std::vector<std::vector<std::string>> commands = {
      {"list", "cards"},
      {"export", "cards"},
      {"export", "cards", "--vcard"},
      {"verify", "cards"},
      {"dump", "cards/CARD.DAT"},
      {"reindex", "cards"},
      {"import", "in.csv", "cards"},
      {"--version"},
      {"--help"},
  };
  for (const auto& command : commands) {
    for (std::size_t room : {0u, 5u}) {  // nothing arrives, or only the start
      SCOPED_TRACE(command[0] + " with room for " + std::to_string(room));
      EXPECT_EQ(RunInto(room, command), 1);
      EXPECT_TRUE(err_.str().ends_with("cardtool: standard output: cannot be written\n")) << err_.str();
    }
  }
  EXPECT_EQ(Run({"export", "cards", "-o", "/dev/full"}), 1);
  EXPECT_EQ(err_.str(), "cardtool export: /dev/full: cannot be written\n");
  EXPECT_EQ(Run({"verify", "cards"}), 0) << out_.str();
}

}  // namespace
