// The printer ports on a device file: which place a port's variables name,
// when a device counts as ready, and that the bytes reach it as written (or
// without the condensed-print characters in the plain-text form).
#include "platform/printer_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>

#include "platform/dos_error.h"
#include "platform/file_fault.h"
#include "print_support.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

using printtest::ReadBytes;
using printtest::ScopedEnv;
using printtest::WriteBytes;

TEST(PrinterSetting, PlaceAndFormFromTheVariables) {
  struct Case {
    int port;
    const char* place;
    const char* text;
    PrinterSetting want;
  };
  const Case cases[] = {
      {1, nullptr, nullptr, {PrinterPlace::kDefaultQueue, "", false}},
      {1, "", nullptr, {PrinterPlace::kDefaultQueue, "", false}},
      {2, nullptr, nullptr, {PrinterPlace::kNone, "", false}},
      {3, nullptr, "1", {PrinterPlace::kNone, "", true}},
      {2, "office", "yes", {PrinterPlace::kQueue, "office", true}},
      {1, "office/duplex", "no", {PrinterPlace::kQueue, "office/duplex", false}},
      {3, "/dev/usb/lp0", "ON", {PrinterPlace::kDevice, "/dev/usb/lp0", true}},
      // A value is a name only: nothing in it is run or expanded.
      {1, "$(touch x); lp", nullptr, {PrinterPlace::kQueue, "$(touch x); lp", false}},
      {4, "/dev/lp0", nullptr, {PrinterPlace::kNone, "", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + " " + (c.place ? c.place : "(unset)"));
    EXPECT_EQ(ParsePrinterSetting(c.port, c.place, c.text), c.want);
  }
  EXPECT_EQ(PrinterVariable(2), "CARDELLO_LPT2");
  EXPECT_EQ(PrinterTextVariable(3), "CARDELLO_LPT3_TEXT");
}

class DevicePort : public ::testing::Test {
 protected:
  void TearDown() override { ClearFileFaults(); }
  testsupport::TempDir dir_;
  ScopedEnv lpt1_{"CARDELLO_LPT1", nullptr};
  ScopedEnv text1_{"CARDELLO_LPT1_TEXT", nullptr};
  ScopedEnv lpt2_{"CARDELLO_LPT2", nullptr};
};

TEST_F(DevicePort, ReadyOnlyWhenTheDeviceOpensForWriting) {
  const std::string device = dir_.file("lp0");
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteBytes(device, "");
  struct Case {
    std::string place;
    bool ready;
  };
  const Case cases[] = {
      {device, true},
      {dir_.file("missing"), false},
      {fifo, false},  // no reader
      {dir_.dir(), false},
  };
  for (const Case& c : cases) {
    lpt1_.Set(c.place.c_str());
    EXPECT_EQ(PrinterStatus(1) == kPrinterReadyStatus, c.ready) << c.place;
  }
  EXPECT_NE(PrinterStatus(2), kPrinterReadyStatus);  // unset: no printer
  EXPECT_NE(PrinterStatus(0), kPrinterReadyStatus);
}

TEST_F(DevicePort, EachOpeningAppendsItsBytesAsWritten) {
  const std::string device = dir_.file("lp0");
  WriteBytes(device, "");
  lpt1_.Set(device.c_str());
  const std::string first(
      "A\x0f"
      "B\r\n\x12\x0c",
      7);
  PrinterPort port;
  ASSERT_EQ(port.Open(1), 0);
  ASSERT_EQ(port.Write(first), 0);
  ASSERT_EQ(port.Close(), 0);
  ASSERT_EQ(port.Open(1), 0);  // opened and closed without output: nothing
  ASSERT_EQ(port.Close(), 0);
  ASSERT_EQ(port.Open(1), 0);
  ASSERT_EQ(port.Write("C\r\n"), 0);
  ASSERT_EQ(port.Close(), 0);
  EXPECT_EQ(ReadBytes(device), first + "C\r\n");

  text1_.Set("1");
  ASSERT_EQ(port.Open(1), 0);
  ASSERT_EQ(port.Write(first), 0);
  ASSERT_EQ(port.Close(), 0);
  EXPECT_EQ(ReadBytes(device), first + "C\r\n" + std::string("AB\r\n\x0c"));
}

TEST_F(DevicePort, BytesReachAReaderOfAFifo) {
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  lpt1_.Set(fifo.c_str());
  std::future<std::string> read = std::async(std::launch::async, [&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
  });
  PrinterPort port;
  ASSERT_EQ(port.Open(1), 0);
  const std::string bytes(1000, '\x0c');
  ASSERT_EQ(port.Write(bytes), 0);
  ASSERT_EQ(port.Close(), 0);
  EXPECT_EQ(read.get(), bytes);
}

TEST_F(DevicePort, FailuresComeBackAsErrorNumbers) {
  PrinterPort port;
  ASSERT_EQ(port.Open(2), 0);  // no printer on LPT2
  EXPECT_NE(port.Write("X"), 0);
  port.Close();

  const std::string device = dir_.file("lp0");
  WriteBytes(device, "");
  lpt1_.Set(device.c_str());
  InjectFileFault(FileOp::kWrite, device, 1, kDosDeviceWriteFault);
  ASSERT_EQ(port.Open(1), 0);
  EXPECT_EQ(port.Write("X"), kDosDeviceWriteFault);
  port.Close();
  EXPECT_EQ(port.Write("Y"), kDosFileNotOpen);
}

}  // namespace
}  // namespace platform
