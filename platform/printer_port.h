// The printer ports LPT1 to LPT3, as Linux reaches a printer.
//
// Each port stands for a place named by an environment variable:
//   CARDELLO_LPT1, CARDELLO_LPT2, CARDELLO_LPT3
//     a value starting with "/" is a device file (a USB or parallel line
//     printer such as /dev/usb/lp0, or any file or FIFO that exists);
//     any other value is the name of a queue of the print service (CUPS),
//     "name" or "name/instance".
//     Unset or empty: LPT1 is the print service's default queue; LPT2 and
//     LPT3 have no printer and are never ready.
//   CARDELLO_LPT1_TEXT (and _LPT2_, _LPT3_)
//     "1", "yes" or "on": the job goes to a queue as plain text for the
//     print service to lay out (for printers that do not print raw text),
//     and characters 15 and 18 (condensed print on and off) are left out.
//     Otherwise the text goes raw, byte for byte as written.
//
// PrinterStatus answers as the printer service of the PC answered (status
// byte of function 2): 0x90 (not busy, selected) for a printer that is
// ready. A queue is ready when the service knows it, it is not stopped and
// it accepts jobs; a device file is ready when it opens for writing without
// waiting (a FIFO without a reader is not). CheckPrinter also says, in a
// few plain words, why a printer is not ready.
//
// The queue is asked on the print service's connection, which a job's
// document holds while it is being sent: a port is closed (its document
// finished) before the printer is checked again.
//
// A PrinterPort is one opening of a port. Nothing is sent when it is
// opened: the first write starts the job (a new job on the queue, or the
// device opened for writing at its end) and Close ends it, so a port opened
// and closed without output leaves no empty job behind. Every call returns
// 0 or a DOS error number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kPrinterPorts = 3;

inline constexpr std::uint8_t kPrinterReadyStatus = 0x90;  // not busy, selected
inline constexpr std::uint8_t kPrinterErrorStatus = 0x08;  // I/O error: no printer there
inline constexpr std::uint8_t kPrinterBusyStatus = 0x10;   // selected but busy

enum class PrinterPlace {
  kNone,          // no printer
  kDefaultQueue,  // the print service's default queue
  kQueue,         // a named queue
  kDevice,        // a device file
};

struct PrinterSetting {
  PrinterPlace place = PrinterPlace::kNone;
  std::string name;  // the queue or the device file
  bool plain_text = false;
  bool operator==(const PrinterSetting&) const = default;
};

// The names of a port's variables, port 1..3.
std::string PrinterVariable(int port);
std::string PrinterTextVariable(int port);

// The rule above on the two values (nullptr for an unset variable).
PrinterSetting ParsePrinterSetting(int port, const char* place, const char* text);
// The rule on the environment now; a port outside 1..3 has no printer.
PrinterSetting PrinterSettingOf(int port);

struct PrinterCheck {
  std::uint8_t status = 0;
  std::string reason;  // empty when ready
};
PrinterCheck CheckPrinter(int port);
std::uint8_t PrinterStatus(int port);

// Characters 15 and 18 taken out (the plain-text form of a job's text).
std::string WithoutCondensedPrint(std::string_view text);

class PrinterPort {
 public:
  PrinterPort();
  ~PrinterPort();  // an unfinished job is finished
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // Binds the port (1..3); a port still open is closed first.
  int Open(int port);
  int Write(std::string_view bytes);
  int Close();
  bool IsOpen() const;
  // Why the last failing call failed, in a few plain words.
  const std::string& reason() const { return reason_; }

  struct Job;  // the started job: the device file or the queue's job

 private:
  int Start();
  int Fail(int error, std::string reason);

  int port_ = 0;
  PrinterSetting setting_;
  std::string reason_;
  bool bound_ = false;
  std::unique_ptr<Job> job_;
};

}  // namespace platform
