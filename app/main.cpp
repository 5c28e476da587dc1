#include <unistd.h>

#include <iostream>

#include "app/startup.h"

extern char** environ;

int main(int argc, char** argv) {
  app::StartupIo io = app::ProcessStartupIo(argc, argv, environ);
  io.out = &std::cout;
  io.err = &std::cerr;
  io.out_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  return app::RunProgram(io);
}
