#include "sync/sync_settings.h"

#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/user_dirs.h"
#include "sync/sync_error.h"

extern char** environ;

namespace carddav {
namespace {

constexpr std::size_t kPasswordLimit = 4096;

std::string Trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  return platform::AccountHomeDirectory();
}

std::string ExpandHome(const std::string& path) {
  if (path == "~" || path.rfind("~/", 0) == 0) return HomeDirectory() + path.substr(1);
  return path;
}

// The items of a comma-separated list, trimmed, empty ones left out.
std::vector<std::string> ListItems(const std::string& value) {
  std::vector<std::string> items;
  std::stringstream in(value);
  for (std::string item; std::getline(in, item, ',');) {
    item = Trim(item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

void CheckUrl(const std::string& url, const std::string& where) {
  std::string lower = Lower(url);
  std::size_t rest = 0;
  if (lower.rfind("https://", 0) == 0) {
    rest = 8;
  } else if (lower.rfind("http://", 0) == 0) {
    rest = 7;
  } else {
    throw SyncError(where + ": the url must begin with https:// (or http://)");
  }
  std::size_t authority_end = url.find_first_of("/?#", rest);
  std::string authority =
      url.substr(rest, authority_end == std::string::npos ? std::string::npos : authority_end - rest);
  if (authority.find('@') != std::string::npos) {
    throw SyncError(where + ": the url holds a user name or password; give the user as \"user\" and " +
                    "the password by password_command or password_file");
  }
  if (authority.empty() || authority[0] == ':') throw SyncError(where + ": the url names no server");
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 127) throw SyncError(where + ": the url holds a blank");
  }
}

}  // namespace

std::string SettingsFileName() {
  const char* named = std::getenv("CARDELLO_SYNC_CONF");
  if (named != nullptr && *named != '\0') return named;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG base directories: a relative XDG_CONFIG_HOME is ignored.
  std::string base =
      (config != nullptr && config[0] == '/') ? std::string(config) : HomeDirectory() + "/.config";
  return base + "/cardello/sync.conf";
}

SyncSettings ParseSettings(std::string_view text, const std::string& file, unsigned mode, unsigned owner) {
  SyncSettings settings;
  settings.file = file;
  std::vector<std::string> seen;
  int password_sources = 0;
  int password_line = 0;
  int command_line = 0;
  int number = 0;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string where = file + " line " + std::to_string(number);
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos) throw SyncError(where + ": not \"key = value\"");
    std::string key = Lower(Trim(trimmed.substr(0, equals)));
    std::string value = Trim(trimmed.substr(equals + 1));
    for (const std::string& earlier : seen) {
      if (earlier == key) throw SyncError(where + ": \"" + PrintableText(key) + "\" is set twice");
    }
    seen.push_back(key);
    if (key == "url") {
      CheckUrl(value, where);
      settings.url = value;
    } else if (key == "user") {
      settings.user = value;
    } else if (key == "password") {
      settings.password = value;
      ++password_sources;
      password_line = number;
    } else if (key == "password_command") {
      settings.password_command = value;
      ++password_sources;
      command_line = number;
    } else if (key == "password_file") {
      settings.password_file = ExpandHome(value);
      ++password_sources;
    } else if (key == "sync") {
      for (const std::string& item : ListItems(Lower(value))) {
        if (item == "on start") {
          settings.sync_on_start = true;
        } else if (item == "on quit") {
          settings.sync_on_quit = true;
        } else if (item != "off" && item != "never") {
          throw SyncError(where + ": sync takes \"on start\", \"on quit\" or both, not \"" +
                          PrintableText(item) + "\"");
        }
      }
    } else if (key == "timeout") {
      char* end = nullptr;
      long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 1 || seconds > 3600) {
        throw SyncError(where + ": the timeout is a number of seconds from 1 to 3600");
      }
      settings.timeout_seconds = static_cast<int>(seconds);
    } else if (key == "redirect_hosts") {
      for (const std::string& host : ListItems(Lower(value))) settings.redirect_hosts.push_back(host);
    } else if (key == "ca_file") {
      settings.ca_file = ExpandHome(value);
    } else if (key == "plain_http") {
      if (Lower(value) != "allow" && Lower(value) != "refuse") {
        throw SyncError(where + ": plain_http takes \"allow\" or \"refuse\"");
      }
      settings.plain_http = Lower(value) == "allow";
    } else {
      throw SyncError(where + ": unknown setting \"" + PrintableText(key) + "\"");
    }
  }
  if (settings.url.empty()) throw SyncError(file + ": no url is set");
  if (password_sources > 1) {
    throw SyncError(file + ": more than one of password, password_command and password_file is set");
  }
  if (password_sources == 1 && settings.user.empty())
    throw SyncError(file + ": a password is set but no user");
  if (password_line != 0 && (mode & 044) != 0) {
    throw SyncError(file + " holds a password (line " + std::to_string(password_line) +
                    ") and others can read it: make it readable by you alone (chmod 600), or use "
                    "password_command or password_file");
  }
  if (command_line != 0 && ((mode & 022) != 0 || (owner != ::geteuid() && owner != 0))) {
    throw SyncError(file + " names a password command (line " + std::to_string(command_line) +
                    ") and others can change it: make it yours and writable by you alone (chmod 600)");
  }
  return settings;
}

SyncSettings ReadSettings(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      throw SyncError(file + ": no sync settings (url, user and password_command or password_file)");
    }
    throw SyncError(file + ": cannot be read (" + ::strerror(errno) + ")");
  }
  struct stat st;
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 65536) {
    text.resize(static_cast<std::size_t>(st.st_size));
    ssize_t got = ::read(fd, text.data(), text.size());
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  } else {
    ::close(fd);
    throw SyncError(file + ": not a settings file");
  }
  ::close(fd);
  return ParseSettings(text, file, st.st_mode & 07777, st.st_uid);
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    Wipe();
    value_ = std::move(other.value_);
    other.Wipe();
  }
  return *this;
}

void Secret::Wipe() {
  if (!value_.empty()) ::explicit_bzero(value_.data(), value_.size());
  value_.clear();
}

namespace {

// The first line of `text`, without its line end.
Secret FirstLine(std::string& text) {
  std::size_t end = text.find_first_of("\r\n");
  Secret line(text.substr(0, end));
  ::explicit_bzero(text.data(), text.size());
  return line;
}

Secret PasswordFromFile(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SyncError("the password file " + name + " cannot be read (" + ::strerror(errno) + ")");
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw SyncError("the password file " + name + " is not a file");
  }
  if ((st.st_mode & 044) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0)) {
    ::close(fd);
    throw SyncError("the password file " + name +
                    " can be read by others: make it yours and readable by you alone (chmod 600)");
  }
  std::string text(kPasswordLimit, '\0');
  ssize_t got = ::read(fd, text.data(), text.size());
  ::close(fd);
  text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  Secret password = FirstLine(text);
  if (password.empty()) throw SyncError("the password file " + name + " holds no password");
  return password;
}

Secret PasswordFromCommand(const std::string& command, bool off_terminal) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw SyncError("the password command cannot be run");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (off_terminal) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    throw SyncError("the password command cannot be run (" + std::string(::strerror(spawned)) + ")");
  }
  // Everything it prints is read (so it never blocks on a full pipe), the
  // first kPasswordLimit bytes kept.
  std::string text;
  char buffer[512];
  for (;;) {
    ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (text.size() < kPasswordLimit) text.append(buffer, static_cast<std::size_t>(got));
  }
  ::explicit_bzero(buffer, sizeof buffer);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Secret password = FirstLine(text);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw SyncError("the password command failed (" +
                    (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                       : std::string("ended by a signal")) +
                    ")");
  }
  if (password.empty()) throw SyncError("the password command printed no password");
  return password;
}

}  // namespace

Secret ReadPassword(const SyncSettings& settings, bool off_terminal) {
  if (!settings.password.empty()) return Secret(settings.password);
  if (!settings.password_file.empty()) return PasswordFromFile(settings.password_file);
  if (!settings.password_command.empty()) return PasswordFromCommand(settings.password_command, off_terminal);
  if (!settings.user.empty()) {
    throw SyncError(settings.file + ": a user is set but no password_command or password_file");
  }
  return Secret();
}

}  // namespace carddav
