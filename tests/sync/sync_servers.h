// The real programs the sync tests talk to, each started by the test on
// 127.0.0.1 with a port of its own and stopped by it:
//   - RadicaleServer: Debian's radicale, with a user and a password in an
//     htpasswd file (bcrypt), its collections in a folder of the test's;
//   - FaultProxy: a small HTTP proxy in front of it that forwards every
//     request unless the test's plan says otherwise (drop the connection,
//     never answer, answer with a status, a redirect or a body of its own,
//     or change the server's answer on its way);
//   - Vdirsyncer: a second client syncing the same address book to a folder.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace synctest {

inline constexpr const char* kUser = "jane";
inline constexpr const char* kPassword = "Open-Sesame-42";

// A port nothing listens on now.
int FreePort(const char* host = "127.0.0.1");

// Runs a program (argv[0] found on PATH) to its end; its standard input is
// `input`, its output and errors go to `output`. Returns its exit status.
int RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output,
               const std::vector<std::string>& environment = {});

class RadicaleServer {
 public:
  // `tls`: https with a certificate of its own for 127.0.0.1 (ca_file()).
  explicit RadicaleServer(bool tls = false);
  ~RadicaleServer();
  RadicaleServer(const RadicaleServer&) = delete;
  RadicaleServer& operator=(const RadicaleServer&) = delete;

  // Starts it again (same port, same collections) after Stop.
  void Start();
  void Stop();

  int port() const { return port_; }
  std::string origin() const;  // "http://127.0.0.1:PORT"
  // A new address book of the user's; its url.
  std::string MakeAddressBook(const std::string& name);
  // The files of an address book's folder (name -> content).
  std::vector<std::pair<std::string, std::string>> StoredCards(const std::string& name) const;
  // A file holding the password, readable by its owner alone.
  std::string password_file() const { return dir_.file("password"); }
  std::string ca_file() const { return dir_.file("cert.pem"); }
  const testsupport::TempDir& dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
  bool tls_;
  int port_ = 0;
  pid_t pid_ = -1;
};

struct ProxyRequest {
  int number = 0;  // from 1
  std::string method;
  std::string target;  // the path, as sent
  std::string head;    // request line and headers
  std::string body;
};

struct ProxyAnswer {
  enum Kind { kForward, kDrop, kHang, kReply } kind = kForward;
  std::string reply;  // kReply: the whole answer, head and body
  // kForward: the server's answer body on its way back, changed.
  std::function<std::string(const std::string&)> rewrite;
  // kForward: a header of the server's answer left out ("etag").
  std::string drop_header;
  // kForward: called once the server has answered; with `lose_answer` the
  // answer then never reaches the client (the connection is dropped).
  std::function<void()> answered;
  bool lose_answer = false;
};

// A whole HTTP answer.
std::string HttpReply(int status, const std::string& reason, const std::string& content_type,
                      const std::string& body, const std::string& extra_headers = "");

class FaultProxy {
 public:
  using Plan = std::function<ProxyAnswer(const ProxyRequest&)>;
  // Listens on `host` (a free port) and forwards to 127.0.0.1:upstream_port.
  explicit FaultProxy(int upstream_port, const std::string& host = "127.0.0.1");
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  void SetPlan(Plan plan);
  int port() const { return port_; }
  std::string origin() const;
  // "METHOD target" of every request so far.
  std::vector<std::string> Requests() const;
  void ClearRequests();

 private:
  void Serve();
  void Handle(int client);

  std::string host_;
  int upstream_port_;
  int port_ = 0;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  Plan plan_;
  std::vector<std::string> requests_;
  int count_ = 0;
};

// vdirsyncer on the address book at `url`, with a folder of .vcf files.
class Vdirsyncer {
 public:
  Vdirsyncer(const std::string& url, const std::string& password_file);
  // Runs "vdirsyncer discover"; true when it ends well.
  bool Discover(std::string* output = nullptr);
  // Runs "vdirsyncer sync" (discover the first time); true when it ends well.
  bool Sync(std::string* output = nullptr);
  // The command line and the environment of its sync (for a caller that
  // runs it itself).
  std::vector<std::string> SyncCommand() const;
  std::vector<std::string> Environment() const;
  std::string folder() const { return dir_.file("cards"); }
  // The .vcf files of its folder (name -> content).
  std::vector<std::pair<std::string, std::string>> Files() const;

 private:
  testsupport::TempDir dir_;
  bool discovered_ = false;
};

}  // namespace synctest
