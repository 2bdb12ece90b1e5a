// The terminal backend in this process, its standard output on a pipe.
#include "pc/terminal/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pc/console.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace {

// Runs `program` on a terminal machine whose standard output is a pipe; returns what it wrote.
std::string RunPiped(void (*program)()) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  close(fds[1]);
  {
    pc::TerminalBackend backend;
    pc::Machine machine(backend);
    backend.Begin(machine);
    pc::RunProgram(machine, program);
    backend.Restore(machine);
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  return out;
}

// A message without its line end, then a stop by the run time: the report
// comes behind the message, as on the screen.
TEST(TerminalPlainTest, ReportFollowsTheUnfinishedMessage) {
  const std::string out = RunPiped([] {
    pc::GotoXY(3, 13);
    pc::ConsoleWrite("file: out.ans written.");
    pc::RunError(101);
  });
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      out, testing::internal::RE("file: out\\.ans written\\.Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
      << out;
}

// Text that the cursor leaves (a field) is no line; an ended line is.
TEST(TerminalPlainTest, OnlyEndedLinesAndTheReportComeOut) {
  const std::string out = RunPiped([] {
    pc::GotoXY(5, 11);
    pc::ConsoleWrite("field");
    pc::GotoXY(3, 13);
    pc::ConsoleWrite("message");
    pc::ConsoleWriteLn();
    pc::GotoXY(36, 11);
    pc::ConsoleWrite("step");
    pc::GotoXY(1, 14);
    pc::RunError(5);
  });
  EXPECT_TRUE(testing::internal::RE::FullMatch(out, testing::internal::RE("message\nRuntime error 005 at [0-9A-F:]{9}\\.\n")))
      << out;
}

}  // namespace
