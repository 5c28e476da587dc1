// The sync settings: the file CARDELLO_SYNC_CONF names, else
// $XDG_CONFIG_HOME/cardello/sync.conf ($HOME/.config when XDG_CONFIG_HOME is
// unset). Lines of "key = value"; a line whose first character that is not
// a blank is "#" is a comment (a "#" later in a line is part of the value,
// as passwords and commands may hold one):
//
//   url = https://dav.example.org/jane/contacts/   the address book, or the
//                          server, where it is found (the well-known path)
//   user = jane
//   password_command = pass show dav   run by /bin/sh; the first line it
//                          prints is the password
//   password_file = ~/.config/cardello/dav-password   its first line
//   password = ...         only in a settings file no one else can read
//   sync = on start, on quit      when the program syncs by itself
//   timeout = 30           seconds the server may stay silent (1 to 3600)
//   redirect_hosts = p07-contacts.example.com, ...   other hosts a redirect
//                          may lead to (with the password)
//   ca_file = ~/ca.pem     a certificate authority of the user's own
//   plain_http = allow     lets http:// reach a host other than this machine
//
// Refused, each with its line or reason: an unknown or repeated key, a line
// without "=", a url that is no http or https url or that holds a password,
// more than one password source, a password in a settings file that others
// can read, a password_command in a settings file that others can change, a
// password file that others can read. The password itself is read only when
// the sync needs it (ReadPassword) and lives in memory only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace carddav {

inline constexpr int kDefaultTimeoutSeconds = 30;

struct SyncSettings {
  std::string file;  // the settings file read
  std::string url;
  std::string user;
  std::string password_command;
  std::string password_file;  // "~/" expanded
  std::string password;       // from the settings file itself
  bool sync_on_start = false;
  bool sync_on_quit = false;
  int timeout_seconds = kDefaultTimeoutSeconds;
  std::vector<std::string> redirect_hosts;  // in lower case
  std::string ca_file;                      // "~/" expanded
  bool plain_http = false;
};

// The settings file's name by the environment.
std::string SettingsFileName();

// The settings of `file`. Throws SyncError with the reason.
SyncSettings ReadSettings(const std::string& file);

// The settings from their text; `file` names them in messages and `mode` and
// `owner` are the file's permission bits and owner.
SyncSettings ParseSettings(std::string_view text, const std::string& file, unsigned mode, unsigned owner);

// A password that is wiped from memory when it goes.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}
  Secret(Secret&& other) noexcept : value_(std::move(other.value_)) { other.Wipe(); }
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { Wipe(); }

  const std::string& value() const { return value_; }
  bool empty() const { return value_.empty(); }

 private:
  void Wipe();
  std::string value_;
};

// The password by the settings: the settings' own, the first line of the
// password file, or the first line the password command prints. Empty
// when the settings name no user and no password. Throws SyncError.
// `off_terminal`: the command's standard input and error are /dev/null, for
// a program whose screen the command must not write on (one that would ask
// on the terminal then fails at once, and says so).
Secret ReadPassword(const SyncSettings& settings, bool off_terminal = false);

}  // namespace carddav
