#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cardtool/cardtool.h"
#include "cardtool/output_buffer.h"
#include "platform/exit_chain.h"

int main(int argc, char** argv) {
  // A reader that goes away (cardtool list DIR | head) is a failed write,
  // not the end of the process: the command ends as after any failure, its
  // temporary files gone and its lock let go.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past ulimit -f fails as on a full disk: the command reports it
  // and puts the card file back, rather than being killed halfway.
  platform::IgnoreFileSizeSignal();
  cardtool::OutputBuffer output(STDOUT_FILENO);
  std::cout.rdbuf(&output);
  std::vector<std::string> args(argv, argv + argc);
  int code;
  try {
    code = cardtool::RunCardtool(args, std::cout, std::cerr);
  } catch (const platform::ProgramEnd& end) {
    code = end.code;
  }
  std::cout.flush();
  std::cout.rdbuf(nullptr);
  // A file system may still refuse what was written at the close (NFS). A
  // standard output that was never open has nothing to lose.
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
    std::cerr << "cardtool: standard output: " << std::strerror(errno) << "\n";
    return 1;
  }
  return code;
}
