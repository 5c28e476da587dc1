// The sync settings: what they accept, what they refuse and why, and the
// password read from a file or a command without ever showing it.

#include "sync/sync_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"
#include "sync/sync_error.h"

namespace {

using carddav::ParseSettings;
using carddav::SyncError;

const unsigned kMe = ::geteuid();

TEST(SyncSettings, ReadsKeysValuesAndComments) {
  carddav::SyncSettings s = ParseSettings(
      "# my server\n"
      "  url = https://dav.example.org/jane/contacts/  \n"
      "\n"
      "user=jane\n"
      "password_command = pass show dav#work\n"
      "SYNC = on start, on quit\n"
      "timeout = 45\n"
      "redirect_hosts = P07-Contacts.example.com, other.example.com\n"
      "plain_http = refuse\r\n",
      "sync.conf", 0600, kMe);
  EXPECT_EQ(s.url, "https://dav.example.org/jane/contacts/");
  EXPECT_EQ(s.user, "jane");
  EXPECT_EQ(s.password_command, "pass show dav#work");  // a "#" inside a value stays
  EXPECT_TRUE(s.sync_on_start);
  EXPECT_TRUE(s.sync_on_quit);
  EXPECT_EQ(s.timeout_seconds, 45);
  EXPECT_EQ(s.redirect_hosts, (std::vector<std::string>{"p07-contacts.example.com", "other.example.com"}));
  EXPECT_FALSE(s.plain_http);

  carddav::SyncSettings bare = ParseSettings("url = http://localhost:5232/\n", "sync.conf", 0644, kMe);
  EXPECT_FALSE(bare.sync_on_start || bare.sync_on_quit);
  EXPECT_EQ(bare.timeout_seconds, carddav::kDefaultTimeoutSeconds);
}

TEST(SyncSettings, RefusesWhatCannotBeRightWithTheReason) {
  struct Case {
    const char* text;
    unsigned mode;
    const char* message;
  };
  const Case cases[] = {
      {"user = jane\n", 0600, "sync.conf: no url is set"},
      {"url = https://a/\nuser jane\n", 0600, "sync.conf line 2: not \"key = value\""},
      {"url = https://a/\ncolour = blue\n", 0600, "sync.conf line 2: unknown setting \"colour\""},
      {"url = https://a/\nurl = https://b/\n", 0600, "sync.conf line 2: \"url\" is set twice"},
      {"url = ftp://a/\n", 0600, "line 1: the url must begin with https://"},
      {"url = https://jane:pw@a/\n", 0600, "line 1: the url holds a user name or password"},
      {"url = https://a/\nsync = hourly\n", 0600, "sync takes \"on start\", \"on quit\" or both"},
      {"url = https://a/\ntimeout = 0\n", 0600, "the timeout is a number of seconds from 1 to 3600"},
      {"url = https://a/\nuser = j\npassword = x\npassword_file = f\n", 0600,
       "more than one of password, password_command and password_file"},
      {"url = https://a/\npassword_file = f\n", 0600, "a password is set but no user"},
      {"url = https://a/\nuser = j\npassword = Secret-1\n", 0640,
       "sync.conf holds a password (line 3) and others can read it"},
      {"url = https://a/\nuser = j\npassword = Secret-1\n", 0604, "others can read it"},
      {"url = https://a/\nuser = j\npassword_command = pass dav\n", 0620,
       "names a password command (line 3) and others can change it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseSettings(c.text, "sync.conf", c.mode, kMe);
      ADD_FAILURE() << "accepted";
    } catch (const SyncError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("Secret-1"), std::string::npos) << "the password is shown";
    }
  }
  // A password in a file only its owner reads is taken.
  EXPECT_EQ(
      ParseSettings("url = https://a/\nuser = j\npassword = Secret-1\n", "sync.conf", 0600, kMe).password,
      "Secret-1");
}

TEST(SyncSettings, TheFileNameFollowsTheEnvironment) {
  const char* named = std::getenv("CARDELLO_SYNC_CONF");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string saved_named = named ? named : "", saved_config = config ? config : "",
                    saved_home = home ? home : "";
  ::unsetenv("CARDELLO_SYNC_CONF");
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(carddav::SettingsFileName(), "/x/config/cardello/sync.conf");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored, as the base directory rules say
  ::setenv("HOME", "/home/jane", 1);
  EXPECT_EQ(carddav::SettingsFileName(), "/home/jane/.config/cardello/sync.conf");
  ::setenv("CARDELLO_SYNC_CONF", "/etc/mine.conf", 1);
  EXPECT_EQ(carddav::SettingsFileName(), "/etc/mine.conf");
  named ? ::setenv("CARDELLO_SYNC_CONF", saved_named.c_str(), 1) : ::unsetenv("CARDELLO_SYNC_CONF");
  config ? ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

class PasswordTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text, mode_t mode) {
    std::ofstream(dir_.file(name)) << text;
    ::chmod(dir_.file(name).c_str(), mode);
    return dir_.file(name);
  }
  carddav::SyncSettings Settings() {
    carddav::SyncSettings s;
    s.file = "sync.conf";
    s.url = "https://a/";
    s.user = "jane";
    return s;
  }
  std::string Failure(const carddav::SyncSettings& s) {
    try {
      carddav::ReadPassword(s);
    } catch (const SyncError& e) {
      return e.what();
    }
    return "(no failure)";
  }
  testsupport::TempDir dir_;
};

TEST_F(PasswordTest, ComesFromTheFirstLineOfAPrivateFileOrOfACommandsOutput) {
  carddav::SyncSettings s = Settings();
  s.password_file = Write("pw", "Tr0ub4dor&3\nsecond line\n", 0600);
  EXPECT_EQ(carddav::ReadPassword(s).value(), "Tr0ub4dor&3");

  s = Settings();
  s.password_command = "printf 'Correct Horse#1\\nurl: x\\n'";
  EXPECT_EQ(carddav::ReadPassword(s).value(), "Correct Horse#1");

  // From the program the command keeps off its terminal: nothing to read,
  // nowhere to write but the password.
  s = Settings();
  s.password_command = "printf '%s,%s\\n' \"$(readlink /proc/self/fd/0)\" \"$(readlink /proc/self/fd/2)\"";
  EXPECT_EQ(carddav::ReadPassword(s, true).value(), "/dev/null,/dev/null");

  s = Settings();
  s.user.clear();
  EXPECT_TRUE(carddav::ReadPassword(s).empty());  // a server without a login
}

TEST_F(PasswordTest, RefusesAFileOthersCanReadAndAFailingCommandWithoutShowingThePassword) {
  carddav::SyncSettings s = Settings();
  s.password_file = Write("open", "Tr0ub4dor&3\n", 0644);
  EXPECT_NE(Failure(s).find("can be read by others"), std::string::npos);
  s.password_file = Write("empty", "\n", 0600);
  EXPECT_NE(Failure(s).find("holds no password"), std::string::npos);
  s.password_file = dir_.file("missing");
  EXPECT_NE(Failure(s).find("cannot be read"), std::string::npos);

  s = Settings();
  s.password_command = "echo Tr0ub4dor-3; exit 3";
  const std::string failed = Failure(s);
  EXPECT_NE(failed.find("the password command failed (exit status 3)"), std::string::npos) << failed;
  EXPECT_EQ(failed.find("Tr0ub4dor"), std::string::npos);
  s.password_command = "true";
  EXPECT_NE(Failure(s).find("printed no password"), std::string::npos);
  s = Settings();
  EXPECT_NE(Failure(s).find("a user is set but no password_command or password_file"), std::string::npos);
}

TEST_F(PasswordTest, ReadSettingsTakesTheFilesModeAndOwner) {
  const std::string file = Write("sync.conf", "url = https://a/\nuser = j\npassword = Secret-1\n", 0644);
  EXPECT_THROW(carddav::ReadSettings(file), SyncError);
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(carddav::ReadSettings(file).password, "Secret-1");
  try {
    carddav::ReadSettings(dir_.file("none.conf"));
    ADD_FAILURE();
  } catch (const SyncError& e) {
    EXPECT_NE(std::string(e.what()).find("no sync settings"), std::string::npos);
  }
}

}  // namespace
