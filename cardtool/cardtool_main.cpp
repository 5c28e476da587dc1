#include <iostream>
#include <string>
#include <vector>

#include "cardtool/cardtool.h"
#include "platform/exit_chain.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  try {
    return cardtool::RunCardtool(args, std::cout, std::cerr);
  } catch (const platform::ProgramEnd& end) {
    return end.code;
  }
}
