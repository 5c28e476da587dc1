// The simulated PC itself: how far pointers lead to code, hardware
// interrupts and the interrupt controller, DOS memory and programs.
#include "resident/pc/machine.h"

#include <gtest/gtest.h>

#include "resident/pc/dos.h"
#include "resident/pc/pc_layout.h"

namespace pc {
namespace {

TEST(Machine, FarPointersLeadToCodeOrToAFault) {
  Machine m;
  int runs = 0;
  m.Bind({0x0000, 0x0290}, [&](Regs& r) {
    ++runs;
    r.ax = 0x1234;
  });
  m.mem().Write(Linear(0x0291, 0), std::vector<std::uint8_t>{0xEA, 0x00, 0x00, 0x90, 0x02});  // jmp 0290:0000
  m.mem().SetByte(Linear(0x0292, 0), 0xCB);                                                   // retf
  m.mem().SetByte(Linear(0x0293, 0), 0x90);                                                   // not ours
  const struct {
    FarPtr at;
    bool runs;
    bool faults;
  } cases[] = {
      {{0x0000, 0x0290}, true, false}, {{0x0000, 0x0291}, true, false}, {{0x0000, 0x0292}, false, false},
      {{0x0000, 0x0293}, false, true}, {{0x0000, 0x9000}, false, true},  // free memory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(AddressText(c.at));
    runs = 0;
    Regs r = m.NewRegs();
    if (c.faults) {
      EXPECT_THROW(m.CallFar(c.at, r), MachineFault);
    } else {
      m.CallFar(c.at, r);
      EXPECT_EQ(r.ax, c.runs ? 0x1234 : 0);
    }
    EXPECT_EQ(runs, c.runs ? 1 : 0);
  }
}

TEST(Machine, HardwareInterruptsWaitForTheFlagAndTheEndOfTheOneInService) {
  Machine m;
  std::vector<std::string> order;
  const FarPtr bios_timer = m.mem().Vector(0x08);
  int calls = 0;
  m.Bind({0x0000, 0x0290}, [&](Regs& r) {
    const int call = ++calls;
    order.push_back("start " + std::to_string(call));
    m.Sti();
    if (call == 1) m.Tick();  // arrives while the first is in service
    order.push_back("before the end " + std::to_string(call));
    m.CallFar(bios_timer, r);  // the BIOS ends the interrupt
    order.push_back("done " + std::to_string(call));
  });
  m.mem().SetVector(0x08, {0x0000, 0x0290});
  m.Cli();
  m.Tick();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(m.PendingIrqs(), 1);
  m.Sti();
  EXPECT_EQ(order, (std::vector<std::string>{"start 1", "before the end 1", "start 2", "before the end 2",
                                             "done 2", "done 1"}));
  EXPECT_EQ(m.InService(), 0);
  EXPECT_EQ(m.mem().Dword(Linear(kBdaSeg, bda::kTimerCount)), 2u);
}

TEST(Machine, AHandlerThatChangesTheInterruptedRegistersIsAFault) {
  Machine m;
  m.Bind({0x0000, 0x0290}, [&](Regs& r) {
    r.bx = 7;
    m.Out(0x20, 0x20);
  });
  m.mem().SetVector(0x08, {0x0000, 0x0290});
  m.Tick();
  ASSERT_EQ(m.Faults().size(), 1u);
}

TEST(Dos, MemoryBlocksAndPrograms) {
  Machine m;
  Dos& dos = m.dos();
  const std::uint16_t largest = dos.LargestFree();
  const std::optional<std::uint16_t> a = dos.Allocate(0x100, 0x1234);
  const std::optional<std::uint16_t> b = dos.Allocate(0x200, 0x1234);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*b, *a + 0x101);
  EXPECT_EQ(dos.LargestFree(), largest - 0x302);
  EXPECT_EQ(dos.Resize(*a, 0x180), 8);  // b is in the way
  EXPECT_EQ(dos.Free(*b), 0);
  EXPECT_EQ(dos.Resize(*a, 0x180), 0);  // grows into the freed block
  EXPECT_EQ(dos.Free(*a), 0);
  EXPECT_EQ(dos.LargestFree(), largest);  // free neighbours join again
  EXPECT_EQ(dos.Free(0x9000), 9);

  // A program takes all it may, and gives back everything at its end; one
  // that stays resident keeps what it asked for.
  ExecRequest program;
  program.name = "TSR";
  program.main = [&] {
    EXPECT_EQ(dos.LargestFree() < 0x100, true);
    Regs r = m.NewRegs();
    r.ax = 0x3100;
    r.dx = 0x50;
    m.Int(0x21, r);
    return 1;
  };
  EXPECT_EQ(dos.Exec(program), 0);
  EXPECT_EQ(dos.LargestFree(), largest - 0x51 - 2);  // environment and the 50h paragraphs kept
  program.main = [] { return 3; };
  EXPECT_EQ(dos.Exec(program), 3);
  EXPECT_EQ(dos.LargestFree(), largest - 0x51 - 2);
  program.min_paras = 0xF000;
  EXPECT_EQ(dos.Exec(program), -1);
}

}  // namespace
}  // namespace pc
