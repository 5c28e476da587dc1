#include "sync_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sync/http_client.h"

extern char** environ;

namespace synctest {
namespace {

void WriteFile(const std::string& name, const std::string& text, mode_t mode = 0600) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
  ::chmod(name.c_str(), mode);
}

std::string ReadFile(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

sockaddr_in Address(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  return address;
}

bool Connects(const std::string& host, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Address(host, port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of header `name` in `head` ("" when absent).
std::string HeaderValue(const std::string& head, const std::string& name) {
  std::istringstream in(head);
  for (std::string line; std::getline(in, line);) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || Lower(line.substr(0, colon)) != name) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return value;
  }
  return {};
}

// Reads one HTTP message (head and body by Content-Length or chunks, else
// to the end) from `fd`; false when the peer closed before a whole head.
bool ReadMessage(int fd, std::string& head, std::string& body, bool to_end_without_length) {
  std::string data;
  char buffer[65536];
  std::size_t head_end = std::string::npos;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  head = data.substr(0, head_end + 4);
  body = data.substr(head_end + 4);
  const std::string length = HeaderValue(head, "content-length");
  const bool chunked = Lower(HeaderValue(head, "transfer-encoding")).find("chunked") != std::string::npos;
  const auto more = [&]() {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    body.append(buffer, static_cast<std::size_t>(got));
    return true;
  };
  if (!length.empty()) {
    const std::size_t want = std::stoul(length);
    while (body.size() < want && more()) {
    }
    body.resize(std::min(body.size(), want));
  } else if (chunked) {
    while (body.find("\r\n0\r\n\r\n") == std::string::npos && body.rfind("0\r\n\r\n", 0) != 0 && more()) {
    }
    std::string plain;
    for (std::size_t at = 0;;) {
      std::size_t line_end = body.find("\r\n", at);
      if (line_end == std::string::npos) break;
      std::size_t size = std::stoul(body.substr(at, line_end - at), nullptr, 16);
      if (size == 0) break;
      plain += body.substr(line_end + 2, size);
      at = line_end + 2 + size + 2;
    }
    body = plain;
    std::string fixed;
    std::istringstream in(head);
    for (std::string line; std::getline(in, line);) {
      if (Lower(line).rfind("transfer-encoding:", 0) == 0) continue;
      fixed += line + "\n";
    }
    head = fixed;
    head.erase(head.size() - 2);  // the empty line, put back below
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  } else if (to_end_without_length) {
    while (more()) {
    }
  }
  return true;
}

std::string WithHeader(const std::string& head, const std::string& name, const std::string& value) {
  std::string out;
  std::istringstream in(head);
  for (std::string line; std::getline(in, line);) {
    if (line == "\r" || line.empty()) break;
    if (Lower(line).rfind(Lower(name) + ":", 0) == 0) continue;
    out += line + "\n";
  }
  return out + name + ": " + value + "\r\n\r\n";
}

}  // namespace

int FreePort(const char* host) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Address(host, 0);
  socklen_t size = sizeof address;
  const bool found = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  if (fd >= 0) ::close(fd);
  // A port of 0 would have the server choose one the test does not know.
  if (!found) throw std::runtime_error(std::string("no free port on ") + host);
  return ntohs(address.sin_port);
}

int RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output,
               const std::vector<std::string>& environment) {
  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  for (const std::string& e : environment) env_strings.push_back(e);
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (error != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    return -1;
  }
  for (std::string_view rest = input; !rest.empty();) {
    ssize_t wrote = ::write(in_pipe[1], rest.data(), rest.size());
    if (wrote <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  ::close(in_pipe[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Radicale -----------------------------------------------------------------

RadicaleServer::RadicaleServer(bool tls) : tls_(tls) {
  port_ = FreePort();
  WriteFile(password_file(), std::string(kPassword) + "\n");
  std::string output;
  if (RunProgram({"htpasswd", "-i", "-B", "-C", "4", "-c", dir_.file("users"), kUser}, kPassword, &output) !=
      0) {
    throw std::runtime_error("htpasswd failed: " + output);
  }
  if (tls_) {
    if (RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                    dir_.file("key.pem"), "-out", ca_file()},
                   "", &output) != 0) {
      throw std::runtime_error("openssl failed: " + output);
    }
  }
  std::string config = "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) + "\n";
  if (tls_) config += "ssl = True\ncertificate = " + ca_file() + "\nkey = " + dir_.file("key.pem") + "\n";
  config += "[auth]\ntype = htpasswd\nhtpasswd_filename = " + dir_.file("users") +
            "\nhtpasswd_encryption = bcrypt\ndelay = 0\n"
            "[rights]\ntype = owner_only\n"
            "[storage]\nfilesystem_folder = " +
            dir_.file("collections") +
            "\n"
            "[web]\ntype = none\n"
            "[logging]\nlevel = info\n";
  WriteFile(dir_.file("config"), config);
  Start();
}

RadicaleServer::~RadicaleServer() { Stop(); }

void RadicaleServer::Start() {
  if (pid_ > 0) return;
  pid_ = Spawn({"radicale", "--config", dir_.file("config")}, dir_.file("radicale.log"));
  for (int i = 0; i < 400; ++i) {
    if (Connects("127.0.0.1", port_)) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("radicale ended at once: " + ReadFile(dir_.file("radicale.log")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  throw std::runtime_error("radicale did not start: " + ReadFile(dir_.file("radicale.log")));
}

void RadicaleServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (::waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

std::string RadicaleServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string RadicaleServer::MakeAddressBook(const std::string& name) {
  carddav::HttpOptions options;
  options.user = kUser;
  options.password = kPassword;
  options.home_host = "127.0.0.1";
  if (tls_) options.ca_file = ca_file();
  carddav::HttpClient http(options);
  std::string url = origin() + "/" + kUser + "/" + name + "/";
  carddav::HttpResponse answer =
      http.Send("MKCOL", url, {"Content-Type: application/xml"},
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
                "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:set><D:prop><D:resourcetype><D:collection/>"
                "<C:addressbook/></D:resourcetype><D:displayname>" +
                    name + "</D:displayname></D:prop></D:set></D:mkcol>");
  if (answer.status != 201) {
    throw std::runtime_error("MKCOL answered " + std::to_string(answer.status) + ": " +
                             ReadFile(dir_.file("radicale.log")));
  }
  return url;
}

std::vector<std::pair<std::string, std::string>> RadicaleServer::StoredCards(const std::string& name) const {
  std::vector<std::pair<std::string, std::string>> cards;
  const std::filesystem::path folder =
      std::filesystem::path(dir_.file("collections")) / "collection-root" / kUser / name;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    cards.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  }
  std::sort(cards.begin(), cards.end());
  return cards;
}

// ---- The proxy ----------------------------------------------------------------

std::string HttpReply(int status, const std::string& reason, const std::string& content_type,
                      const std::string& body, const std::string& extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers +
         "Connection: close\r\n\r\n" + body;
}

FaultProxy::FaultProxy(int upstream_port, const std::string& host)
    : host_(host), upstream_port_(upstream_port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = Address(host, 0);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("the proxy cannot listen on " + host);
  }
  socklen_t size = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { Serve(); });
}

FaultProxy::~FaultProxy() {
  ::write(stop_pipe_[1], "x", 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void FaultProxy::SetPlan(Plan plan) {
  std::lock_guard<std::mutex> lock(mutex_);
  plan_ = std::move(plan);
}

std::string FaultProxy::origin() const { return "http://" + host_ + ":" + std::to_string(port_); }

std::vector<std::string> FaultProxy::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FaultProxy::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void FaultProxy::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Handle(client);
    ::close(client);
  }
}

void FaultProxy::Handle(int client) {
  ProxyRequest request;
  if (!ReadMessage(client, request.head, request.body, false)) return;
  std::istringstream line(request.head);
  line >> request.method >> request.target;
  ProxyAnswer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    request.number = ++count_;
    requests_.push_back(request.method + " " + request.target);
    if (plan_) answer = plan_(request);
  }
  switch (answer.kind) {
    case ProxyAnswer::kDrop:
      return;
    case ProxyAnswer::kHang: {
      pollfd stop = {stop_pipe_[0], POLLIN, 0};
      ::poll(&stop, 1, 30000);
      return;
    }
    case ProxyAnswer::kReply:
      WriteAll(client, answer.reply);
      return;
    case ProxyAnswer::kForward:
      break;
  }
  int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Address("127.0.0.1", upstream_port_);
  if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(upstream);
    return;  // the server is down: so is the connection
  }
  std::string head = WithHeader(request.head, "Connection", "close");
  head = WithHeader(head, "Content-Length", std::to_string(request.body.size()));
  WriteAll(upstream, head + request.body);
  std::string reply_head, reply_body;
  bool got = ReadMessage(upstream, reply_head, reply_body, true);
  ::close(upstream);
  if (answer.answered) answer.answered();
  if (!got || answer.lose_answer) return;
  if (answer.rewrite) reply_body = answer.rewrite(reply_body);
  if (!answer.drop_header.empty()) {
    std::string kept;
    std::istringstream in(reply_head);
    for (std::string line; std::getline(in, line);) {
      if (Lower(line).rfind(answer.drop_header + ":", 0) != 0) kept += line + "\n";
    }
    reply_head = kept;
  }
  reply_head = WithHeader(reply_head, "Content-Length", std::to_string(reply_body.size()));
  reply_head = WithHeader(reply_head, "Connection", "close");
  WriteAll(client, reply_head + reply_body);
}

// ---- vdirsyncer ---------------------------------------------------------------

Vdirsyncer::Vdirsyncer(const std::string& url, const std::string& password_file) {
  std::filesystem::create_directories(folder());
  std::filesystem::create_directories(dir_.file("status"));
  WriteFile(dir_.file("config"),
            "[general]\nstatus_path = \"" + dir_.file("status") +
                "/\"\n\n"
                "[pair book]\na = \"book_local\"\nb = \"book_remote\"\ncollections = null\n\n"
                "[storage book_local]\ntype = \"filesystem\"\npath = \"" +
                folder() +
                "/\"\nfileext = \".vcf\"\n\n"
                "[storage book_remote]\ntype = \"carddav\"\nurl = \"" +
                url + "\"\nusername = \"" + kUser + "\"\npassword.fetch = [\"command\", \"cat\", \"" +
                password_file + "\"]\n");
}

bool Vdirsyncer::Discover(std::string* output) {
  std::string text;
  const std::vector<std::string> env = {"HOME=" + dir_.path().string()};
  discovered_ = RunProgram({"vdirsyncer", "-c", dir_.file("config"), "discover"}, "", &text, env) == 0;
  if (output != nullptr) *output = text;
  return discovered_;
}

std::vector<std::string> Vdirsyncer::SyncCommand() const {
  return {"vdirsyncer", "-c", dir_.file("config"), "sync"};
}

std::vector<std::string> Vdirsyncer::Environment() const { return {"HOME=" + dir_.path().string()}; }

bool Vdirsyncer::Sync(std::string* output) {
  if (!discovered_ && !Discover(output)) return false;
  std::string text;
  int status = RunProgram(SyncCommand(), "", &text, Environment());
  if (output != nullptr) *output = text;
  return status == 0;
}

std::vector<std::pair<std::string, std::string>> Vdirsyncer::Files() const {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    if (entry.path().extension() == ".vcf") {
      files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace synctest
