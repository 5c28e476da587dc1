// cardtool run in a fresh current directory, with a fresh storage engine and
// card store, its output and error text captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/card_store.h"
#include "cardtool/cardtool.h"
#include "storage/engine.h"
#include "support/temp_dir.h"

namespace cardtooltest {

class CardtoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCurrentDir>(dir_.path());
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
  }
  void TearDown() override {
    storage::ResetStorageEngine();
    cardfile::ResetCardStore();
    cwd_.reset();
  }

  // Runs cardtool with the words after the program name.
  int Run(std::vector<std::string> words) {
    words.insert(words.begin(), "cardtool");
    out_.str("");
    err_.str("");
    return cardtool::RunCardtool(words, out_, err_);
  }
  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testsupport::TempDir dir_;
  std::ostringstream out_, err_;

 private:
  std::unique_ptr<testsupport::ScopedCurrentDir> cwd_;
};

}  // namespace cardtooltest
