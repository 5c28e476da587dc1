// The sync against a real Radicale on this machine, beside vdirsyncer doing
// the same work on the same server as the peer, in one run.
//
// Down: an address book of N cards (10,000 by default), laid in Radicale's
// folder, comes down on a first sync: ours into an empty card file
// (`cardtool sync`, in this process), vdirsyncer's into an empty folder of
// .vcf files; then each makes a sync in which nothing changed. Up: a card
// file of M cards (1,000 by default, made by the import) goes up on a first
// sync into an empty address book, and the same cards from a folder go up
// through vdirsyncer into another; then each makes a sync with nothing to
// do. Each side has an address book of its own with the same cards, each
// read once by the server before the timing (Radicale builds its cache of a
// collection on the first request). vdirsyncer's discover runs before its
// first sync and is not timed; ours finds the address book in every sync.
// Radicale looks through every card of an address book at each upload, so
// the up figures grow with the square of M on both sides.
//
// Output: one line per figure with both times, a `ratio NAME
// ours/vdirsyncer = X` line for each, and the peak memory of a sync: this
// process's while its syncs run, and the largest vdirsyncer run's (through
// /usr/bin/time, when that is installed).
//
// Usage: sync_bench [--cards N] [--up M]

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cardtool/cardtool.h"
#include "sync/http_client.h"
#include "sync_servers.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
  int cards = 10000;
  int up = 1000;
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Word(std::mt19937& random, int min, int max) {
  std::uniform_int_distribution<int> length(min, max);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string word(static_cast<std::size_t>(length(random)), 'a');
  for (char& c : word) c = static_cast<char>(letter(random));
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// A vCard 3.0 as a phone's address book writes it: a name, a company, an
// address, a phone, an e-mail, categories and a note.
std::string SampleVCard(std::mt19937& random, const std::string& uid, int i) {
  const std::string family = Word(random, 4, 14), given = Word(random, 3, 10);
  std::ostringstream out;
  out << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" << uid << "\r\nFN:" << given << " " << family
      << "\r\nN:" << family << ";" << given << ";;;\r\nORG:" << Word(random, 5, 20) << "\r\nADR;TYPE=home:;;"
      << (i % 900 + 1) << " " << Word(random, 4, 12) << " St;" << Word(random, 4, 12) << ";IL;6"
      << (1000 + i % 9000) << ";\r\nTEL;TYPE=cell:+1 217 555 " << (1000 + i % 9000)
      << "\r\nEMAIL:" << Word(random, 3, 8) << "@" << Word(random, 4, 8)
      << ".example\r\nCATEGORIES:" << Word(random, 3, 8) << "\r\nNOTE:" << Word(random, 5, 30)
      << "\r\nEND:VCARD\r\n";
  return out.str();
}

// A Depth: 1 PROPFIND of the address book: the server reads it once.
void Warm(const std::string& url) {
  carddav::HttpOptions options;
  options.user = synctest::kUser;
  options.password = synctest::kPassword;
  options.home_host = "127.0.0.1";
  options.timeout_seconds = 600;  // the first read of a large address book
  carddav::HttpClient http(options);
  const carddav::HttpResponse answer = http.Send(
      "PROPFIND", url, {"Depth: 1", "Content-Type: application/xml"},
      "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/></D:prop></D:propfind>");
  if (answer.status != 207) {
    throw std::runtime_error(url + " answered " + std::to_string(answer.status));
  }
}

class Ours {
 public:
  Ours(const synctest::RadicaleServer& server, const std::string& url)
      : dir_(home_.file("cards") + "/"), conf_(home_.file("sync.conf")) {
    fs::create_directories(dir_);
    std::ofstream(conf_) << "url = " << url << "\nuser = " << synctest::kUser
                         << "\npassword_file = " << server.password_file() << "\ntimeout = 600\n";
    fs::permissions(conf_, fs::perms::owner_read | fs::perms::owner_write);
  }
  void Import(const std::string& vcards) {
    const std::string file = home_.file("in.vcf");
    std::ofstream(file, std::ios::binary) << vcards;
    Run({"import", file, dir_});
  }
  // `cardtool sync`; its time.
  double Sync() {
    ::setenv("CARDELLO_SYNC_CONF", conf_.c_str(), 1);
    const Clock::time_point start = Clock::now();
    Run({"sync", dir_});
    return Since(start);
  }

 private:
  void Run(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {"cardtool"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::ostringstream out, err;
    if (cardtool::RunCardtool(argv, out, err) != 0) {
      throw std::runtime_error("cardtool " + words[0] + " failed:\n" + out.str() + err.str());
    }
  }

  testsupport::TempDir home_;
  std::string dir_;
  std::string conf_;
};

// The peak memory of the runs measured, in KiB.
long g_ours_peak = 0;
long g_peer_peak = 0;

// This process's peak resident size since the last reset, in KiB; the
// reset starts a new peak from what is resident now.
long PeakSinceReset() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The processor time of our last sync (the rest of its time is the
// server's and the wire's).
double g_ours_cpu = 0;

// Ours, with its peak memory and its processor time.
double OursSync(Ours& ours) {
  ResetPeak();
  const double cpu = CpuSeconds();
  const double seconds = ours.Sync();
  g_ours_cpu = CpuSeconds() - cpu;
  g_ours_peak = std::max(g_ours_peak, PeakSinceReset());
  return seconds;
}

// vdirsyncer's sync, under /usr/bin/time for its peak memory when that is
// there (the time includes the wrapper's, a millisecond).
double PeerSync(synctest::Vdirsyncer& peer) {
  std::vector<std::string> command = peer.SyncCommand();
  const bool timed = fs::exists("/usr/bin/time");
  if (timed) command.insert(command.begin(), {"/usr/bin/time", "-f", "peak %M"});
  const Clock::time_point start = Clock::now();
  std::string output;
  if (synctest::RunProgram(command, "", &output, peer.Environment()) != 0) {
    throw std::runtime_error("vdirsyncer sync failed:\n" + output);
  }
  const double seconds = Since(start);
  if (const std::size_t at = output.rfind("peak "); timed && at != std::string::npos) {
    g_peer_peak = std::max(g_peer_peak, std::atol(output.c_str() + at + 5));
  }
  return seconds;
}

void Discover(synctest::Vdirsyncer& peer) {
  std::string output;
  if (!peer.Discover(&output)) {
    throw std::runtime_error("vdirsyncer discover failed:\n" + output);
  }
}

void Report(const char* name, const char* what, double ours, double peer) {
  std::printf("%-42s ours %8.3f s (%.3f s of it ours on the processor)   vdirsyncer %8.3f s\n", what, ours,
              g_ours_cpu, peer);
  std::printf("ratio %s ours/vdirsyncer = %.3f\n", name, ours / peer);
  std::fflush(stdout);
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--cards" && i + 1 < argc) {
      options.cards = std::atoi(argv[++i]);
    } else if (word == "--up" && i + 1 < argc) {
      options.up = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: sync_bench [--cards N] [--up M]\n");
      std::exit(2);
    }
  }
  return options;
}

// The whole run; a failure throws, so that the servers it started stop.
void Run(const Options& options) {
  synctest::RadicaleServer server;
  const fs::path collections = server.dir().path() / "collections" / "collection-root" / synctest::kUser;

  // Down.
  const std::string down_ours = server.MakeAddressBook("down-ours");
  const std::string down_peer = server.MakeAddressBook("down-peer");
  std::mt19937 random(20240117);
  for (int i = 0; i < options.cards; ++i) {
    const std::string uid = "bench-" + std::to_string(i);
    const std::string vcard = SampleVCard(random, uid, i);
    for (const char* book : {"down-ours", "down-peer"}) {
      std::ofstream(collections / book / (uid + ".vcf"), std::ios::binary) << vcard;
    }
  }
  Warm(down_ours);
  Warm(down_peer);
  Ours ours_down(server, down_ours);
  synctest::Vdirsyncer peer_down(down_peer, server.password_file());
  Discover(peer_down);
  const std::string cards = std::to_string(options.cards);
  Report("sync_first_down", ("first sync, " + cards + " cards down").c_str(), OursSync(ours_down),
         PeerSync(peer_down));
  Report("sync_no_change", ("sync, nothing changed, " + cards + " cards").c_str(), OursSync(ours_down),
         PeerSync(peer_down));

  // Up.
  if (options.up > 0) {
    const std::string up_ours = server.MakeAddressBook("up-ours");
    const std::string up_peer = server.MakeAddressBook("up-peer");
    Ours ours_up(server, up_ours);
    synctest::Vdirsyncer peer_up(up_peer, server.password_file());
    std::string all;
    for (int i = 0; i < options.up; ++i) {
      const std::string uid = "up-" + std::to_string(i);
      const std::string vcard = SampleVCard(random, uid, i);
      all += vcard;
      std::ofstream(fs::path(peer_up.folder()) / (uid + ".vcf"), std::ios::binary) << vcard;
    }
    ours_up.Import(all);
    Discover(peer_up);
    const std::string up = std::to_string(options.up);
    Report("sync_first_up", ("first sync, " + up + " cards up").c_str(), OursSync(ours_up),
           PeerSync(peer_up));
    Report("sync_no_change_up", ("sync, nothing changed, " + up + " cards").c_str(), OursSync(ours_up),
           PeerSync(peer_up));
  }

  std::printf("peak memory of a sync: ours %.1f MiB (the process, during its syncs), vdirsyncer ",
              g_ours_peak / 1024.0);
  if (g_peer_peak > 0) {
    std::printf("%.1f MiB\n", g_peer_peak / 1024.0);
  } else {
    std::printf("not measured (no /usr/bin/time)\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  try {
    Run(options);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "sync_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
