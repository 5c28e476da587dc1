// A fresh storage engine in a fresh current directory for each test, with
// the I/O error report captured instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/exit_chain.h"
#include "platform/file_fault.h"
#include "platform/report_output.h"
#include "storage/engine.h"
#include "storage/record_list.h"
#include "support/temp_dir.h"

namespace storagetest {

using Bytes = std::vector<std::uint8_t>;
using PageBytes = std::array<std::uint8_t, 512>;

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCurrentDir>(dir_.path());
    storage::ResetStorageEngine();
    storage::SeedRandom(1);
    platform::ClearFileFaults();
    platform::SetReportOutput([this](std::string_view line) { report_.emplace_back(line); },
                              [this] { ++key_waits_; });
  }

  void TearDown() override {
    storage::ResetStorageEngine();
    platform::ClearFileFaults();
    platform::SetReportOutput(nullptr, nullptr);
    cwd_.reset();
  }

  // Runs the action, which must end the program through the I/O error
  // report with exit code 0; returns the report's lines.
  std::vector<std::string> ExpectReport(const std::function<void()>& action) {
    report_.clear();
    try {
      action();
      ADD_FAILURE() << "the action ended without a report";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.code, 0);
    }
    EXPECT_EQ(key_waits_, 1);
    key_waits_ = 0;
    return report_;
  }

  // The five lines the report writes.
  static std::vector<std::string> ReportLines(int code, const std::string& word, const std::string& file,
                                              const std::string& routine) {
    return {"Catestrophic I/O error --->> " + std::to_string(code),
            "Operation being performed was a " + word + " operation",
            "Error Occurred when attempting to access " + file,
            "Error Occurred in the " + routine + " routine", "Press any key to continue"};
  }

  static Bytes FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Page p of the file on disk (zeros beyond its end).
  static PageBytes DiskPage(const std::string& name, int page) {
    Bytes bytes = FileBytes(name);
    PageBytes out{};
    for (std::size_t i = 0; i < 512 && page * 512u + i < bytes.size(); ++i) out[i] = bytes[page * 512u + i];
    return out;
  }

  static void WriteFileBytes(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static PageBytes Page(std::uint8_t fill) {
    PageBytes page;
    page.fill(fill);
    return page;
  }

  testsupport::TempDir dir_;
  std::vector<std::string> report_;
  int key_waits_ = 0;

 private:
  std::unique_ptr<testsupport::ScopedCurrentDir> cwd_;
};

inline std::int32_t I32At(const std::uint8_t* p) {
  return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
inline int U16At(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// The list's numbers from its first on.
inline std::vector<std::int32_t> Elements(storage::RecordList& list) {
  std::vector<std::int32_t> out;
  for (std::int32_t n = storage::FirstInList(list); n != 0; n = storage::NextInList(list)) out.push_back(n);
  return out;
}

// Keys "K00", "K01", ... that sort as their numbers do.
inline std::string KeyName(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "K%02d", i);
  return text;
}

}  // namespace storagetest
