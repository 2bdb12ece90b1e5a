// Program runs and their ends: every way out runs the exit procedures and
// gives the audio lock back, and a run's state stays with its machine.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pc/adlibcard.h"
#include "pc/console.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/timer.h"

namespace {

// A headless machine that keeps count of its audio lock.
struct LockCountingBackend : pc::HeadlessBackend {
  int depth = 0;  // how deep the lock is held now
  int taken = 0;  // how often it was taken
  void LockAudio() override {
    ++depth;
    ++taken;
  }
  void UnlockAudio() override { --depth; }
};

struct Ending {
  const char* name;
  void (*end)();
  int status;  // -1: cut off by the frame limit, -2: the exception passed on
};

// What the exit procedure saw of the lock, and how often it ran.
LockCountingBackend* g_backend = nullptr;
int g_exit_runs = 0;
int g_taken_by_exit = 0;

void CardWriteAtExit() {
  ++g_exit_runs;
  const int before = g_backend->taken;
  pc::PortOut(0x388, 0x20);
  g_taken_by_exit = g_backend->taken - before;
}

void HaltFromTheTick() { pc::Halt(7); }

// Every way out of a program that is inside a disabled section (twice over).
TEST(ProgramEnds, EveryWayOutRunsTheExitProceduresAndGivesTheLockBack) {
  const Ending endings[] = {
      {"return", [] {}, 0},
      {"halt", [] { pc::Halt(3); }, 3},
      {"run-time error", [] { pc::RunError(204); }, 204},
      {"break", [] {
         pc::Machine::Current()->PressBreak();
         pc::ConsoleWrite("x");
       }, 255},
      {"frame limit", [] { pc::WaitMs(1000); }, -1},
      {"halt in the tick handler", [] {
         pc::SetIntVec(0x1C, HaltFromTheTick);
         pc::WaitMs(100);
       }, 7},
      {"exception", [] { throw std::runtime_error("out of the program"); }, -2},
  };
  for (const Ending& e : endings) {
    LockCountingBackend backend;
    pc::Machine machine(backend);
    pc::AdlibCard card;
    machine.AttachCard(&card);
    backend.SetMaxFrames(10);
    backend.Begin(machine);
    g_backend = &backend;
    g_exit_runs = 0;
    g_taken_by_exit = 0;
    static void (*end)();
    end = e.end;
    int status;
    try {
      status = pc::RunProgram(machine, [] {
        pc::AddExitProc(CardWriteAtExit);
        pc::DisableInterrupts();
        pc::DisableInterrupts();
        end();
      });
    } catch (const pc::HeadlessFrameLimit&) {
      status = -1;
    } catch (const std::runtime_error&) {
      status = -2;
    }
    EXPECT_EQ(status, e.status) << e.name;
    EXPECT_EQ(g_exit_runs, 1) << e.name;
    // The exit procedure's card access is an ordinary one: it takes the lock.
    EXPECT_EQ(g_taken_by_exit, 1) << e.name;
    EXPECT_EQ(backend.depth, 0) << e.name;
    EXPECT_FALSE(machine.InterruptsDisabled()) << e.name;
  }
}

// Exit procedures run last added first; one that halts or waits past the
// frame limit ends only itself, and the limit is passed on at the end.
TEST(ProgramEnds, AnExitProcedureCutOffEndsOnlyItself) {
  static std::string order;
  order.clear();
  pc::HeadlessBackend backend;
  pc::Machine machine(backend);
  backend.SetMaxFrames(5);
  backend.Begin(machine);
  EXPECT_THROW(pc::RunProgram(machine,
                              [] {
                                pc::AddExitProc([] { order += "first "; });
                                pc::AddExitProc([] {
                                  order += "waits ";
                                  pc::WaitMs(1000);
                                  order += "(not reached) ";
                                });
                                pc::AddExitProc([] {
                                  order += "halts ";
                                  pc::Halt(9);
                                });
                                pc::Halt(1);
                              }),
               pc::HeadlessFrameLimit);
  EXPECT_EQ(order, "halts waits first ");
}

// A second run in the same process, on a machine of its own, starts afresh
// whatever the first left: a disabled section, a colour, exit procedures.
TEST(ProgramEnds, ASecondRunStartsFromItsOwnMachine) {
  static int first_exit_runs;
  static int depth_in_second;
  static uint8_t attribute_in_second;
  first_exit_runs = 0;
  {
    LockCountingBackend backend;
    pc::Machine machine(backend);
    backend.Begin(machine);
    EXPECT_EQ(pc::RunProgram(machine,
                             [] {
                               pc::AddExitProc([] { ++first_exit_runs; });
                               pc::TextColor(14);
                               pc::DisableInterrupts();
                               pc::Halt(2);
                             }),
              2);
    EXPECT_EQ(backend.depth, 0);
  }
  LockCountingBackend backend;
  g_backend = &backend;
  pc::Machine machine(backend);
  backend.Begin(machine);
  EXPECT_EQ(pc::RunProgram(machine,
                           [] {
                             attribute_in_second = pc::TextAttr();
                             pc::DisableInterrupts();
                             depth_in_second = g_backend->depth;
                             pc::EnableInterrupts();
                           }),
            0);
  EXPECT_EQ(first_exit_runs, 1);
  EXPECT_EQ(attribute_in_second, 0x07);
  EXPECT_EQ(depth_in_second, 1);  // this run's CLI takes this machine's lock
  EXPECT_EQ(backend.depth, 0);
}

}  // namespace
