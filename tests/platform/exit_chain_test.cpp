#include "platform/exit_chain.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless_host.h"
#include "platform/keyboard.h"

namespace {

std::string g_trace;
platform::ExitHandler g_saved_a;
platform::ExitHandler g_saved_b;

void HandlerA() {
  platform::SetExitHandler(g_saved_a);
  g_trace += "A";
}

void HandlerB() {
  platform::SetExitHandler(g_saved_b);
  g_trace += "B";
}

TEST(ExitChain, HandlersRunNewestFirstAndEachPutsThePreviousBack) {
  g_trace.clear();
  platform::SetExitHandler(nullptr);
  g_saved_a = platform::GetExitHandler();
  platform::SetExitHandler(HandlerA);
  g_saved_b = platform::GetExitHandler();
  platform::SetExitHandler(HandlerB);

  try {
    platform::EndProgram(7);
    FAIL() << "EndProgram returned";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.code, 7);
  }
  EXPECT_EQ(g_trace, "BA");
  EXPECT_FALSE(platform::GetExitHandler());
}

TEST(ExitChain, EndFromInsideAHandlerFinishesTheChainWithTheLastCode) {
  g_trace.clear();
  platform::SetExitHandler(nullptr);
  g_saved_a = platform::GetExitHandler();
  platform::SetExitHandler(HandlerA);
  platform::ExitHandler saved = platform::GetExitHandler();
  platform::SetExitHandler([saved] {
    platform::SetExitHandler(saved);
    g_trace += "S";
    platform::EndProgram(0);
  });

  try {
    platform::EndProgram(3);
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_EQ(g_trace, "SA");
}

TEST(ExitChain, TerminationSignalEndsTheProgramAtTheNextKeyRead) {
  platform::ScopedHeadlessHost host;
  host->PushKey('x');
  g_trace.clear();
  platform::SetExitHandler([] { g_trace += "shutdown"; });
  platform::SetTerminationRequested(true);
  try {
    platform::ReadKey();
    FAIL() << "ReadKey returned a key although termination was requested";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  EXPECT_EQ(g_trace, "shutdown");
  EXPECT_FALSE(platform::TerminationRequested());
}

}  // namespace
