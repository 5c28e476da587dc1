// cardtool --help, COMMAND --help and --version: on the output stream with
// exit code 0, while a bad command line keeps its one usage line on the
// error stream with exit code 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cardtool/cardtool.h"
#include "cardtool_fixture.h"
#include "rizo3/version.h"

namespace {

class CardtoolHelp : public cardtooltest::CardtoolTest {};

TEST_F(CardtoolHelp, HelpNamesEveryCommandWithItsDescription) {
  for (const char* word : {"--help", "-h"}) {
    ASSERT_EQ(Run({word}), 0) << word;
    EXPECT_EQ(err_.str(), "");
    const std::string help = out_.str();
    EXPECT_EQ(help.rfind("usage: cardtool COMMAND ARGUMENTS\n", 0), 0u);
    for (const cardtool::Command& c : cardtool::Commands()) {
      const std::string entry = "\n  " + std::string(c.name) + " " + std::string(c.arguments.substr(0, 20));
      EXPECT_NE(help.find(entry), std::string::npos) << c.name << " " << c.arguments;
      const std::string first_help_line(c.help.substr(0, c.help.find('\n')));
      EXPECT_NE(help.find("\n      " + first_help_line + "\n"), std::string::npos) << c.name;
    }
    EXPECT_NE(help.find("\n  export DIR [--tagged] [--order last|company|city|state|zip|code|note]\n"
                        "         [--vcard] [--encoding utf-8|cp437] [-o FILE]\n"),
              std::string::npos);
    EXPECT_NE(help.find("Exit codes: 0"), std::string::npos);
  }
  for (const std::string& line : OutLines()) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(CardtoolHelp, CommandHelpShowsItsUsageAndDescriptionWhereverTheWordStands) {
  const struct {
    std::vector<std::string> words;
    std::string first_line;
    std::string text;
  } cases[] = {
      {{"dump", "--help"}, "usage: cardtool dump FILE", "nodes level by level."},
      {{"verify", "-h"}, "usage: cardtool verify FILE...", "       cardtool verify DIR\n"},
      {{"export", "cards", "--tagged", "--help"}, "usage: cardtool export DIR [--tagged]", "--order walks"},
      {{"import", "--help", "cards"}, "usage: cardtool import FILE DIR", "rebuilds the indexes"},
      {{"list", "--help"}, "usage: cardtool list DIR", "in browse order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    EXPECT_EQ(Run(c.words), 0);
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(out_.str().rfind(c.first_line, 0), 0u) << out_.str();
    EXPECT_NE(out_.str().find(c.text), std::string::npos) << out_.str();
  }
  // Help asked for is not a command run: nothing was made.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(CardtoolHelp, VersionIsTheProgramsVersion) {
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "cardtool (Cardello) " + std::string(rizo3::kVersion) + "\n");
}

TEST_F(CardtoolHelp, WordsThatAreNoHelpStayUsageErrors) {
  for (std::vector<std::string> words :
       {std::vector<std::string>{"--version", "x"}, {"frobnicate", "--help"}, {"--verbose"}, {"help"}}) {
    EXPECT_EQ(Run(words), 2) << words[0];
    EXPECT_EQ(err_.str(), cardtool::UsageLine() + "\n");
    EXPECT_EQ(out_.str(), "");
  }
}

}  // namespace
