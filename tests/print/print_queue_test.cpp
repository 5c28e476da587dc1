// Printing to a queue of a real print scheduler: a cupsd of the test's own,
// on a private configuration, socket and spool in the test's directory, with
// a raw queue whose device appends what it gets to a file. A label job (and
// a phone book, with its control characters) must arrive byte for byte; in
// the plain-text form without the condensed-print characters; and a queue
// that is missing, stopped or refusing jobs is not ready.
//
// The scheduler is installed with apt when it is missing; the test is
// skipped, saying why, only when it cannot be started on the machine.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"
#include "platform/keys.h"
#include "platform/printer_port.h"
#include "print_fixture.h"

extern char** environ;

namespace printtest {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using namespace std::chrono_literals;

constexpr char kCupsd[] = "/usr/sbin/cupsd";
constexpr char kQueue[] = "capture";

// The device of the test's queue: appends the job's file (or its standard
// input) to the file its URI names, and keeps each job in a file of its own
// beside it, named by the job's number.
constexpr char kCaptureBackend[] = R"(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct capture "Unknown" "Capture"'; exit 0; }
out="${DEVICE_URI#capture:}"
number=$(printf %06d "$1")
job="$out.job$number"
if [ $# -ge 6 ]; then cat "$6" > "$job.part"; else cat > "$job.part"; fi
cat "$job.part" >> "$out" && mv "$job.part" "$job"
)";

void WriteFile(const fs::path& path, const std::string& text, fs::perms perms) {
  WriteBytes(path.string(), text);
  fs::permissions(path, perms);
}

class Scheduler {
 public:
  ~Scheduler() { Stop(); }

  // Empty when the scheduler runs; otherwise why it does not.
  std::string Start(const fs::path& root) {
    root_ = root;
    if (!fs::exists(kCupsd)) {
      e2e::RunProcess({"bash", std::string(RIZO3_SOURCE_DIR) + "/scripts/deps.sh", "scheduler"});
      if (!fs::exists(kCupsd))
        return "the print scheduler (Debian package cups) is not installed and cannot be";
    }
    for (const char* sub : {"spool", "cache", "state", "log", "bin/backend", "out"})
      fs::create_directories(root / sub);
    // The scheduler's helpers, as installed, and the test's own device.
    const fs::path serverbin = "/usr/lib/cups";
    fs::create_directory_symlink(serverbin / "daemon", root / "bin/daemon");
    fs::create_directory_symlink(serverbin / "filter", root / "bin/filter");
    WriteFile(root / "bin/backend/capture", kCaptureBackend, fs::perms::owner_all);
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    socket_ = (root / "cups.sock").string();
    WriteFile(
        root / "cupsd.conf",
        "Listen " + socket_ +
            "\nBrowsing No\nWebInterface No\nDefaultAuthType None\nLogLevel warn\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n",
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const std::string r = root.string();
    WriteFile(
        root / "cups-files.conf",
        "ServerRoot " + r + "\nServerBin " + r + "/bin\nRequestRoot " + r + "/spool\nCacheDir " + r +
            "/cache\nStateDir " + r + "/state\nTempDir " + r + "/spool\nErrorLog " + r +
            "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r + "/log/page_log\n",
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    std::vector<std::string> args = {kCupsd, "-f", "-c", r + "/cupsd.conf", "-s", r + "/cups-files.conf"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (r + "/log/stdout").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = ::posix_spawn(&pid_, kCupsd, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = 0;
      return "cupsd could not be run";
    }
    server_.Set(socket_.c_str());
    cupsSetServer(nullptr);  // libcups reads CUPS_SERVER again
    // lpstat answers 0 either way; its words tell.
    const bool up = e2e::WaitFor(
        [&] {
          return e2e::RunProcess({"lpstat", "-r"}).output.find("scheduler is running") != std::string::npos;
        },
        20s);
    if (!up) return "cupsd did not start: " + ReadBytes(r + "/log/stdout") + ReadBytes(r + "/log/error_log");
    return "";
  }

  // An administration command against the scheduler; its exit status.
  int Admin(const std::vector<std::string>& argv) { return e2e::RunProcess(argv).status; }

  // Adds the raw queue, enabled and accepting jobs; its device's file.
  std::string AddCaptureQueue() {
    std::string out = (root_ / "out" / "capture.bin").string();
    const e2e::ProcessResult added =
        e2e::RunProcess({"lpadmin", "-p", kQueue, "-v", std::string("capture:") + out, "-E", "-m", "raw"});
    EXPECT_EQ(added.status, 0) << added.output << ReadBytes((root_ / "log/error_log").string());
    return out;
  }

  void Stop() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    cupsSetServer(nullptr);
  }

 private:
  fs::path root_;
  std::string socket_;
  pid_t pid_ = 0;
  ScopedEnv server_{"CUPS_SERVER", nullptr};
};

// The jobs the queue's device got, in the order of their numbers.
std::vector<std::string> CapturedJobs(const std::string& capture) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(capture).parent_path())) {
    const std::string name = entry.path().string();
    if (name.rfind(capture + ".job", 0) == 0 && !name.ends_with(".part")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> jobs;
  for (const std::string& name : names) jobs.push_back(ReadBytes(name));
  return jobs;
}

// Waits until the file holds `size` bytes.
std::string WaitForBytes(const std::string& path, std::size_t size) {
  e2e::WaitFor([&] { return fs::exists(path) && fs::file_size(path) >= size; }, 30s);
  return ReadBytes(path);
}

class PrintQueue : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    const std::string why = scheduler_.Start(spool_.path());
    if (!why.empty()) GTEST_SKIP() << "No print scheduler: " << why;
  }
  void TearDown() override {
    scheduler_.Stop();
    PrintTest::TearDown();
  }

  testsupport::TempDir spool_;
  Scheduler scheduler_;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

TEST_F(PrintQueue, JobsArriveByteForByteOrAsPlainText) {
  const std::string capture = scheduler_.AddCaptureQueue();
  ScopedEnv lpt1("CARDELLO_LPT1", kQueue);
  ScopedEnv lpt2("CARDELLO_LPT2", kQueue);
  ScopedEnv lpt2_text("CARDELLO_LPT2_TEXT", "1");
  MakeNamedCards({"B", "A"}, true);
  const std::string labels = Lines({"A LA", "CA", "AA", "CITYA ST  12345", "", ""}) +
                             Lines({"B LB", "CB", "AB", "CITYB ST  12345", "", ""});
  const std::string header = Lines({"", std::string(59, ' ') + "Cardello", "", std::string(68, ' '), ""});
  const std::string phones = header + Lines({"   LA, A" + std::string(22, '.') + "  AA CITYA, ST 12345" +
                                                 std::string(66, '.') + "  (555)000-1111 ",
                                             "   LB, B" + std::string(22, '.') + "  AB CITYB, ST 12345" +
                                                 std::string(66, '.') + "  (555)000-1111 "});
  // The phone book on LPT1 raw, on LPT2 as plain text.
  const std::string want = labels + "\x0f" + phones + "\x0c\x12" + phones + "\x0c";
  std::string got;

  OpenPrint('a');
  TaggedCardsSortedBy(1);
  Press({'y', keys::kEnter});
  ToPrinter(1);
  Press({keys::kEnter});  // aligned
  Then([&] { got = WaitForBytes(capture, labels.size()); });
  OpenPrint('h');
  Press({keys::kEnter, keys::kEnter});
  ToPrinter(1);
  Press({keys::kEnter});
  Then([&] { got = WaitForBytes(capture, labels.size() + phones.size() + 3); });
  OpenPrint('h');
  Press({keys::kEnter, keys::kEnter});
  ToPrinter(2);
  Press({keys::kEnter});
  Then([&] { got = WaitForBytes(capture, want.size()); });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  EXPECT_EQ(got, want);
}

// Envelopes and post cards are a job for each form: each is finished before
// the queue is asked about the next, so all of them arrive, each whole and
// in order, the same bytes as the same job writes to a file.
TEST_F(PrintQueue, EnvelopesAndPostCardsOfManyCardsArriveAsAJobEach) {
  const std::string capture = scheduler_.AddCaptureQueue();
  ScopedEnv lpt1("CARDELLO_LPT1", kQueue);
  const std::vector<std::string> names = {"H", "B", "F", "D", "A", "G", "C", "E"};
  MakeNamedCards(names, true);
  struct Form {
    char job;
    std::vector<int> before_sort;  // after "Print Current Card only?" is answered No
  };
  // Envelopes, then post cards (their front, with the side question).
  const Form forms[] = {{'d', {}}, {'i', {'f'}}};
  for (const Form& form : forms) {
    for (const bool to_file : {true, false}) {
      OpenPrint(form.job);
      Press({'n'});
      for (int key : form.before_sort) Press({key});
      Press({keys::kEnter, keys::kEnter, 'y', 'n'});  // last name; one copy; company; no return address
      if (to_file) {
        ToFile(std::string(1, form.job) + ".txt");
      } else {
        ToPrinter(1);
        Press({'n'});  // no pause between forms
      }
    }
  }
  std::vector<std::string> jobs;
  Then([&] {
    EXPECT_TRUE(e2e::WaitFor([&] { return CapturedJobs(capture).size() >= 16; }, 30s));
    jobs = CapturedJobs(capture);
  });
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);

  EXPECT_TRUE(FrameWith(Centred("**** Printer ERROR ****"), 11, "**** Printer ERROR ****").rows.empty());
  ASSERT_EQ(jobs.size(), 16u);
  const std::vector<std::string> in_order = {"A", "B", "C", "D", "E", "F", "G", "H"};
  for (std::size_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(forms[f].job);
    std::string all;
    for (std::size_t i = 0; i < in_order.size(); ++i) {
      const std::string& job = jobs[f * 8 + i];
      all += job;
      // Each job holds its own card's form and no other card's.
      for (const std::string& n : in_order) {
        EXPECT_EQ(job.find("L" + n + "\r\n") != std::string::npos, n == in_order[i]) << i << " " << n;
      }
    }
    EXPECT_EQ(all, Output(std::string(1, forms[f].job) + ".txt"));
  }
}

// A queue that is not ready is said with its reason under the printer
// error, and the browser goes on.
TEST_F(PrintQueue, ThePrinterErrorSaysWhyTheQueueIsNotReady) {
  scheduler_.AddCaptureQueue();
  ASSERT_EQ(scheduler_.Admin({"cupsdisable", kQueue}), 0);
  ScopedEnv lpt1("CARDELLO_LPT1", kQueue);
  ScopedEnv lpt2("CARDELLO_LPT2", "no-such-queue");
  MakeNamedCards({"A"}, true);
  const std::vector<std::pair<int, std::string>> cases = {{1, "The queue capture is stopped."},
                                                          {2, "There is no queue no-such-queue."}};
  for (const auto& [port, reason] : cases) {
    OpenPrint('a');
    Press({'y', 'y', keys::kEnter});
    ToPrinter(port);
    Press({keys::kEnter});  // aligned
    Then([&, reason = reason] {
      ExpectPlaces({{Centred("**** Printer ERROR ****"), 11, "**** Printer ERROR ****", 0x4F},
                    {Centred(reason), 12, reason, 0x4F}},
                   reason);
    });
    Press({keys::kEnter});
    Then([&] { EXPECT_EQ(Text(Centred("Browse Mode"), 6, 11), "Browse Mode"); });
  }
  Press({keys::kCtrlQ});
  EXPECT_EQ(RunScript(), 0);
}

TEST_F(PrintQueue, QueueIsReadyOnlyWhenKnownStartedAndAccepting) {
  scheduler_.AddCaptureQueue();
  ScopedEnv lpt1("CARDELLO_LPT1", nullptr);
  ScopedEnv lpt3("CARDELLO_LPT3", kQueue);
  ScopedEnv lpt2("CARDELLO_LPT2", "no-such-queue");
  struct Step {
    std::string what;
    std::vector<std::string> admin;  // run first; empty for none
    int port;
    std::string reason;  // empty: ready
  };
  const std::vector<Step> steps = {
      {"named queue", {}, 3, ""},
      {"missing queue", {}, 2, "There is no queue no-such-queue."},
      {"no default queue", {}, 1, "There is no default printer."},
      {"stopped", {"cupsdisable", kQueue}, 3, "The queue capture is stopped."},
      {"started again", {"cupsenable", kQueue}, 3, ""},
      {"refusing jobs", {"cupsreject", kQueue}, 3, "The queue capture refuses jobs."},
      {"accepting again", {"cupsaccept", kQueue}, 3, ""},
      {"the default queue", {"lpadmin", "-d", kQueue}, 1, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (!step.admin.empty()) {
      ASSERT_EQ(scheduler_.Admin(step.admin), 0);
    }
    const platform::PrinterCheck check = platform::CheckPrinter(step.port);
    EXPECT_EQ(check.status == platform::kPrinterReadyStatus, step.reason.empty());
    EXPECT_EQ(check.reason, step.reason);
  }
  scheduler_.Stop();
  EXPECT_EQ(platform::CheckPrinter(3).reason, "The print service does not answer.");
}

}  // namespace
}  // namespace printtest
