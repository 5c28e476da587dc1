#include "platform/printer_port.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_file.h"

namespace platform {
namespace {

constexpr char kJobTitle[] = "Cardello";
constexpr char kCondensedOn = 15;
constexpr char kCondensedOff = 18;

bool IsOn(const char* value) {
  if (value == nullptr) return false;
  std::string v(value);
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v == "1" || v == "yes" || v == "on";
}

// A closed reader of a FIFO must end the write with an error, not the
// program with a signal.
void IgnoreBrokenPipes() {
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// The queue of a setting as the print service looks it up: the default
// queue (both null), or a name with an optional "/instance".
struct QueueName {
  std::string name;
  std::string instance;
  bool is_default = true;
  const char* Name() const { return is_default ? nullptr : name.c_str(); }
  const char* Instance() const { return is_default || instance.empty() ? nullptr : instance.c_str(); }
};

QueueName QueueOf(const PrinterSetting& setting) {
  QueueName queue;
  if (setting.place != PrinterPlace::kQueue) return queue;
  queue.is_default = false;
  const std::size_t slash = setting.name.find('/');
  queue.name = setting.name.substr(0, slash);
  if (slash != std::string::npos) queue.instance = setting.name.substr(slash + 1);
  return queue;
}

cups_dest_t* FindQueue(const PrinterSetting& setting) {
  const QueueName queue = QueueOf(setting);
  return cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.Name(), queue.Instance());
}

// Why a queue was not found: it is unknown, there is no default, or the
// service does not answer at all.
// The print service takes a connection. (A queue the service does not know
// and a service that is not there look the same to the lookup.)
bool ServiceAnswers() {
  constexpr int kConnectTimeoutMs = 2000;
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
  if (http == nullptr) return false;
  httpClose(http);
  return true;
}

std::string MissingQueueReason(const PrinterSetting& setting) {
  if (!ServiceAnswers()) return "The print service does not answer.";
  if (setting.place == PrinterPlace::kDefaultQueue) return "There is no default printer.";
  return "There is no queue " + setting.name + ".";
}

PrinterCheck QueueCheck(const PrinterSetting& setting) {
  cups_dest_t* dest = FindQueue(setting);
  if (dest == nullptr) return {kPrinterErrorStatus, MissingQueueReason(setting)};
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool stopped = state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED;
  const bool refusing = accepting != nullptr && std::strcmp(accepting, "true") != 0;
  const std::string name = dest->name != nullptr ? dest->name : setting.name;
  cupsFreeDests(1, dest);
  if (stopped) return {kPrinterBusyStatus, "The queue " + name + " is stopped."};
  if (refusing) return {kPrinterBusyStatus, "The queue " + name + " refuses jobs."};
  return {kPrinterReadyStatus, {}};
}

std::string DeviceReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "The printer device does not exist.";
    case EACCES:
    case EPERM:
      return "No permission to use the printer device.";
    case EISDIR:
      return "The printer device is a folder.";
    case EAGAIN:
    case EBUSY:
      return "The printer device is busy.";
    default:
      return "The printer device is not ready.";
  }
}

PrinterCheck DeviceCheck(const PrinterSetting& setting) {
  int fd;
  do {
    fd = ::open(setting.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    const std::uint8_t status = error == EAGAIN || error == EBUSY ? kPrinterBusyStatus : kPrinterErrorStatus;
    return {status, DeviceReason(error)};
  }
  ::close(fd);
  return {kPrinterReadyStatus, {}};
}

std::string NoPrinterReason(int port) {
  return "LPT" + std::to_string(port) + " has no printer: set " + PrinterVariable(port);
}

constexpr char kDeviceFailed[] = "The printer device failed.";
constexpr char kJobRefused[] = "The print service did not take the job.";
constexpr char kJobStopped[] = "The print service stopped the job.";

}  // namespace

struct PrinterPort::Job {
  // A device file.
  DosFile device;
  // A queue's job.
  cups_dest_t* dest = nullptr;
  cups_dinfo_t* info = nullptr;
  int job_id = 0;
  bool document_open = false;

  ~Job() {
    if (info != nullptr) cupsFreeDestInfo(info);
    if (dest != nullptr) cupsFreeDests(1, dest);
  }
};

std::string PrinterVariable(int port) { return "CARDELLO_LPT" + std::to_string(port); }

std::string PrinterTextVariable(int port) { return PrinterVariable(port) + "_TEXT"; }

PrinterSetting ParsePrinterSetting(int port, const char* place, const char* text) {
  PrinterSetting setting;
  if (port < 1 || port > kPrinterPorts) return setting;
  setting.plain_text = IsOn(text);
  const std::string value = place == nullptr ? std::string() : std::string(place);
  if (value.empty()) {
    setting.place = port == 1 ? PrinterPlace::kDefaultQueue : PrinterPlace::kNone;
  } else {
    setting.place = value.front() == '/' ? PrinterPlace::kDevice : PrinterPlace::kQueue;
    setting.name = value;
  }
  return setting;
}

PrinterSetting PrinterSettingOf(int port) {
  if (port < 1 || port > kPrinterPorts) return {};
  return ParsePrinterSetting(port, std::getenv(PrinterVariable(port).c_str()),
                             std::getenv(PrinterTextVariable(port).c_str()));
}

PrinterCheck CheckPrinter(int port) {
  const PrinterSetting setting = PrinterSettingOf(port);
  switch (setting.place) {
    case PrinterPlace::kNone:
      break;
    case PrinterPlace::kDevice:
      return DeviceCheck(setting);
    case PrinterPlace::kDefaultQueue:
    case PrinterPlace::kQueue:
      return QueueCheck(setting);
  }
  return {kPrinterErrorStatus, NoPrinterReason(port)};
}

std::uint8_t PrinterStatus(int port) { return CheckPrinter(port).status; }

std::string WithoutCondensedPrint(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != kCondensedOn && c != kCondensedOff) out += c;
  }
  return out;
}

PrinterPort::PrinterPort() = default;

PrinterPort::~PrinterPort() { Close(); }

int PrinterPort::Open(int port) {
  Close();
  port_ = port;
  setting_ = PrinterSettingOf(port);
  bound_ = true;
  return kDosOk;
}

int PrinterPort::Fail(int error, std::string reason) {
  reason_ = std::move(reason);
  return error;
}

bool PrinterPort::IsOpen() const { return bound_; }

int PrinterPort::Start() {
  auto job = std::make_unique<Job>();
  if (setting_.place == PrinterPlace::kNone) return Fail(kDosDriveNotReady, NoPrinterReason(port_));
  if (setting_.place == PrinterPlace::kDevice) {
    IgnoreBrokenPipes();
    if (int error = job->device.Assign(setting_.name)) return Fail(error, kDeviceFailed);
    if (int error = job->device.Append()) return Fail(error, DeviceCheck(setting_).reason);
    job_ = std::move(job);
    return kDosOk;
  }
  job->dest = FindQueue(setting_);
  if (job->dest == nullptr) return Fail(kDosDriveNotReady, MissingQueueReason(setting_));
  job->info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, job->dest);
  if (job->info == nullptr) return Fail(kDosDriveNotReady, "The print service does not answer.");
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, job->dest, job->info, &job->job_id, kJobTitle, 0, nullptr) !=
      IPP_STATUS_OK) {
    return Fail(kDosDeviceWriteFault, kJobRefused);
  }
  const char* format = setting_.plain_text ? CUPS_FORMAT_TEXT : CUPS_FORMAT_RAW;
  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, job->dest, job->info, job->job_id, kJobTitle, format, 0,
                            nullptr, 1) != HTTP_STATUS_CONTINUE) {
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, job->dest, job->job_id);
    return Fail(kDosDeviceWriteFault, kJobRefused);
  }
  job->document_open = true;
  job_ = std::move(job);
  return kDosOk;
}

int PrinterPort::Write(std::string_view bytes) {
  if (!bound_) return Fail(kDosFileNotOpen, kDeviceFailed);
  std::string plain;
  if (setting_.plain_text) {
    plain = WithoutCondensedPrint(bytes);
    bytes = plain;
  }
  if (bytes.empty()) return kDosOk;
  if (!job_) {
    if (int error = Start()) return error;
  }
  if (setting_.place == PrinterPlace::kDevice) {
    const int error = job_->device.Write(bytes.data(), bytes.size());
    return error == kDosOk ? kDosOk : Fail(error, kDeviceFailed);
  }
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    return Fail(kDosDeviceWriteFault, kJobStopped);
  }
  return kDosOk;
}

int PrinterPort::Close() {
  if (!bound_) return kDosOk;
  bound_ = false;
  if (!job_) return kDosOk;
  std::unique_ptr<Job> job = std::move(job_);
  if (setting_.place == PrinterPlace::kDevice) {
    const int error = job->device.Close();
    return error == kDosOk ? kDosOk : Fail(error, kDeviceFailed);
  }
  if (job->document_open &&
      cupsFinishDestDocument(CUPS_HTTP_DEFAULT, job->dest, job->info) > IPP_STATUS_OK_CONFLICTING) {
    return Fail(kDosDeviceWriteFault, kJobStopped);
  }
  return kDosOk;
}

}  // namespace platform
