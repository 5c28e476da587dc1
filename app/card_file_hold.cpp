#include "app/card_file_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "cardfile/file_names.h"
#include "platform/exit_chain.h"

namespace app {
namespace {

int g_fd = -1;

}  // namespace

bool HoldCardFile(const std::string& dir) {
  ReleaseCardFile();
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // nothing to lock yet: the start makes or reports it
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error != EWOULDBLOCK;
  }
  g_fd = fd;
  return true;
}

void ReleaseCardFile() {
  if (g_fd < 0) return;
  ::close(g_fd);  // lets the lock go
  g_fd = -1;
}

bool CardFileHeld() { return g_fd >= 0; }

std::string CardFileInUseLine(const std::string& dir) {
  return "*** The card file in " + dir + " is in use ***";
}

void HoldCardFileOrEnd(StartupText& text) {
  const std::string& dir = cardfile::ProgramFiles().ProgramDir();
  if (HoldCardFile(dir)) return;
  text.ErrorBeep();
  text.High();
  text.Line(CardFileInUseLine(dir));
  text.Line(kCardFileInUseLine2);
  text.Low();
  platform::EndProgram(1);
}

}  // namespace app
