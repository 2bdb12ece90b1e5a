// The real tavro binary in a pseudo-terminal and through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

struct Result {
  int status = -1;
  std::string output;
};

constexpr int kHung = 2000;  // the status of a child that had to be killed

// Reads everything the child writes to `fd` until it closes, then its status;
// a child still running after `seconds` is killed and reported as kHung.
Result Collect(pid_t pid, int fd, int seconds = 10) {
  Result r;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool hung = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      hung = true;
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      r.output.append(buffer, static_cast<size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = hung ? kHung : WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
  return r;
}

[[noreturn]] void Exec(const std::string& dir, const std::vector<std::string>& args) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  std::vector<char*> argv{const_cast<char*>(TAVRO_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(TAVRO_BINARY, argv.data());
  _exit(127);
}

// A small terminal: cursor moves, erases, index, SGR ignored; cells hold UTF-8.
struct Terminal {
  std::vector<std::vector<std::string>> cells = std::vector<std::vector<std::string>>(30, std::vector<std::string>(100, " "));
  int row = 0, column = 0;
  void Feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
        size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
        const std::string params = s.substr(i + 2, j - i - 2);
        const char op = s[j];
        if (op == 'H') {
          int r = 1, col = 1;
          std::sscanf(params.c_str(), "%d;%d", &r, &col);
          row = r - 1;
          column = col - 1;
        } else if (op == 'J') {
          for (auto& line : cells) line.assign(100, " ");
        } else if (op == 'K') {
          for (int k = column; k < 100; ++k) cells[row][k] = " ";
        }
        i = j + 1;
      } else if (c == 0x1B) {
        if (s[i + 1] == 'D') ++row;
        i += 2;
      } else if (c == '\r') {
        column = 0, ++i;
      } else if (c == '\n') {
        ++row, column = 0, ++i;  // the pty turns LF into CR LF
      } else {
        const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (row < 30 && column < 100) cells[row][column] = s.substr(i, len);
        ++column;
        i += len;
      }
    }
  }
  std::string Row(int r) {  // 1-based, trailing blanks removed
    std::string line;
    for (const auto& cell : cells[r - 1]) line += cell;
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }
};

struct TavroE2eTest : ::testing::Test {
  testsupport::TempDir tmp{"tavro_e2e"};
  const std::string dir = tmp.path();
  std::string Path(const std::string& name) { return tmp.Path(name); }

  // A terminal of `rows` x `columns` whose COLORTERM is `colorterm` (nullptr: unset).
  Result InTerminal(const std::vector<std::string>& args, unsigned short rows = 30, unsigned short columns = 100,
                    const char* colorterm = nullptr) {
    int master = -1;
    winsize size{rows, columns, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      if (colorterm) {
        setenv("COLORTERM", colorterm, 1);
      } else {
        unsetenv("COLORTERM");
      }
      Exec(dir, args);
    }
    Result r = Collect(pid, master);
    close(master);
    return r;
  }
  // A run in a terminal that is sent `keys` once the status screen is up (after
  // `delay_us` more); the output includes what came before the keys.
  Result InTerminalWithKeys(const std::vector<std::string>& args, const std::string& keys, useconds_t delay_us) {
    int master = -1;
    winsize size{30, 100, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) Exec(dir, args);
    std::string shown;
    char buffer[4096];
    while (shown.find("\x1b[2J") == std::string::npos) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<size_t>(n));
    }
    usleep(delay_us);
    EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    Result r = Collect(pid, master);
    close(master);
    r.output = shown + r.output;
    return r;
  }
  // With `file_size_limit`: the run under a limit on the size of the files it
  // writes (ulimit -f), in bytes.
  Result ThroughPipe(const std::vector<std::string>& args, rlim_t file_size_limit = RLIM_INFINITY) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit limit{file_size_limit, file_size_limit};
      if (file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      Exec(dir, args);
    }
    close(fds[1]);
    Result r = Collect(pid, fds[0]);
    close(fds[0]);
    return r;
  }
};

const std::string kSeparator = "|-x cut here x----------------------------------------------------------------|";

TEST_F(TavroE2eTest, ListRunInATerminal) {
  WriteFile(Path("a.ans"), "\x1b[1;31mred\x1b[0m\r\n");
  WriteFile(Path("tavro.lst"), "a.ans\r\nmissing.ans\r\n");
  const Result r = InTerminal({"out.ans"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ReadFile(Path("out.ans")), "\x1b[1;31mred\x1b[0m\r\n\r\n" + kSeparator + "\r\n\r\n");
  Terminal t;
  t.Feed(r.output);
  EXPECT_EQ(t.Row(1), "  tavrobind v1.2 by zephyrus");
  EXPECT_EQ(t.Row(11), "  ░ n/a                          ░ n/a     ░ 001 files added to out.ans      ▒");
  EXPECT_EQ(t.Row(13), "  file: out.ans written.");
  EXPECT_EQ(t.row, 14);  // the prompt follows the messages
  EXPECT_NE(r.output.find("\x1b[?25h"), std::string::npos);
}

// The terminal echoes the Ctrl-C itself where its cursor rests; the screen
// must come back whole, with only the program's own "^C" on it.
TEST_F(TavroE2eTest, CtrlCInATerminalLeavesTheScreenWhole) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line\r\n";
  WriteFile(Path("a.ans"), lines);
  WriteFile(Path("tavro.lst"), "a.ans\r\n");
  const Result r = InTerminalWithKeys({"out.ans"}, "\x03", 300000);  // well inside the copy's waits
  EXPECT_EQ(r.status, 255);
  Terminal t;
  t.Feed(r.output);
  for (int column : {3, 34, 44}) EXPECT_EQ(t.cells[10][column - 1], "\u2591") << "column " << column;
  EXPECT_EQ(t.cells[10][77], "\u2592");
  const std::string row = t.Row(11);
  EXPECT_EQ(row.find("^C"), row.rfind("^C")) << row;  // once: the program's
  EXPECT_NE(row.find("^C"), std::string::npos) << row;
}

// Keys typed during a run wait unseen, as in the keyboard buffer; the status screen stays whole.
TEST_F(TavroE2eTest, KeysTypedAheadAreNotEchoedOntoTheScreen) {
  WriteFile(Path("a.ans"), "one\r\ntwo\r\nthree\r\n");
  WriteFile(Path("tavro.lst"), "a.ans\r\n");
  const Result r = InTerminalWithKeys({"out.ans"}, "zzzz", 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output.find("zzzz"), std::string::npos);
}

TEST_F(TavroE2eTest, UsageInPlaceAndPlainWhenPiped) {
  const Result tty = InTerminal({});
  EXPECT_EQ(tty.status, 0);
  EXPECT_EQ(tty.output.find("\x1b[2J"), std::string::npos);  // the screen is not replaced
  Terminal t;
  t.Feed(tty.output);
  EXPECT_EQ(t.Row(2), "Tavrobind v1.2 by zephyrus");
  const Result piped = ThroughPipe({"--help"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output,
            "\nTavrobind v1.2 by zephyrus\n------------------------------------\nusage:\n"
            "tavro.exe <output filename>\nor\ntavro.exe <output filename> +<filename>\n"
            "eg: tavro.exe output.ans\n");
}

TEST_F(TavroE2eTest, PipedMessagesArePlainLines) {
  WriteFile(Path("out.ans"), "old\x1a");
  WriteFile(Path("b.ans"), "b");
  const Result appended = ThroughPipe({"out.ans", "+b.ans"});
  EXPECT_EQ(appended.status, 0);
  EXPECT_EQ(appended.output, "file: b.ans appended to out.ans\n\n");
  EXPECT_EQ(ReadFile(Path("out.ans")), "oldb\r\n\r\n" + kSeparator + "\r\n\r\n");
  const Result missing = ThroughPipe({"none.ans", "+b.ans"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.output, "file: none.ans does not exist.\n\n");
  const Result no_list = ThroughPipe({"x.ans"});
  EXPECT_EQ(no_list.status, 2);
  // The screen's text as it was; then, on stderr, where TAVRO.DOC is.
  const std::string message = "TAVRO.LST does not exist, please read TAVRO.DOC\n";
  const std::string pointer = "tavro: TAVRO.DOC tells what tavro.lst holds: ";
  ASSERT_EQ(no_list.output.substr(0, message.size() + pointer.size()), message + pointer);
  std::string doc = no_list.output.substr(message.size() + pointer.size());
  doc.pop_back();  // its line end
  EXPECT_NE(ReadFile(doc).find("TAVRO.LST does not exist, please read TAVRO.DOC"), std::string::npos) << doc;
}

// 24-bit colours where the terminal says it has them: the VGA's own, so that
// grey 7 (AAAAAAh) and white 15 stay apart; else the 16 SGR colours.
TEST_F(TavroE2eTest, ColoursFollowColorterm) {
  WriteFile(Path("tavro.lst"), "");
  const std::string vga_grey = "\x1b[0;38;2;170;170;170;48;2;0;0;0m";
  const std::string vga_white = "\x1b[0;38;2;255;255;255;48;2;0;0;0m";
  const std::string vga_blue_on_grey = "\x1b[0;38;2;85;85;255;48;2;170;170;170m";
  const std::string sgr_grey = "\x1b[0;37;40m", sgr_white = "\x1b[0;97;40m", sgr_blue_on_grey = "\x1b[0;94;47m";
  const std::pair<const char*, bool> cases[] = {{"truecolor", true}, {"24bit", true}, {nullptr, false}, {"yes", false}};
  for (auto [colorterm, exact] : cases) {
    const std::string name = colorterm ? colorterm : "(unset)";
    const Result r = InTerminal({"out.ans"}, 30, 100, colorterm);
    EXPECT_EQ(r.status, 0) << name;
    for (const std::string& sgr : {vga_grey, vga_white, vga_blue_on_grey})
      EXPECT_EQ(r.output.find(sgr) != std::string::npos, exact) << name;
    for (const std::string& sgr : {sgr_grey, sgr_white, sgr_blue_on_grey})
      EXPECT_EQ(r.output.find(sgr) != std::string::npos, !exact) << name;
  }
}

// The picture needs 80x25: a smaller terminal gets the plain lines of a pipe.
TEST_F(TavroE2eTest, SmallTerminalGetsPlainLines) {
  WriteFile(Path("tavro.lst"), "");
  const struct {
    unsigned short rows, columns;
    bool screen;
  } cases[] = {{25, 80, true}, {24, 80, false}, {25, 79, false}, {10, 40, false}};
  for (const auto& c : cases) {
    const Result r = InTerminal({"out.ans"}, c.rows, c.columns);
    EXPECT_EQ(r.status, 0);
    if (c.screen) {
      EXPECT_NE(r.output.find("\x1b[2J"), std::string::npos) << c.columns << "x" << c.rows;
    } else {
      EXPECT_EQ(r.output, "file: out.ans written.\r\n\r\n") << c.columns << "x" << c.rows;
    }
  }
}

// The command tail is words between blanks: an argument that holds one would
// name other files (today "my" would be emptied). It is refused before
// anything is touched.
TEST_F(TavroE2eTest, ArgumentsThatWouldSplitAreRefused) {
  WriteFile(Path("my"), "keep");
  WriteFile(Path("tavro.lst"), "my\r\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"my collection.ans"}, "tavro: argument 1 \"my collection.ans\" holds a space;"},
      {{"out.ans", "+my\tfile"}, "tavro: argument 2 \"+my^Ifile\" holds a control character;"},
      {{"", "my"}, "tavro: argument 1 \"\" is empty;"},
  };
  for (const auto& c : cases) {
    const Result r = ThroughPipe(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << r.output;
    EXPECT_EQ(ReadFile(Path("my")), "keep");
    EXPECT_FALSE(std::ifstream(Path("out.ans")).good());
  }
}

// An endless line from a pipe: the copy writes nothing on the screen, and
// still stops at Ctrl-C while the data keeps coming, with status 255.
TEST_F(TavroE2eTest, CtrlCStopsACopyFromAnEndlessPipe) {
  WriteFile(Path("out.ans"), "");
  int input[2], output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    dup2(output[1], 1);
    for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    Exec(dir, {"out.ans", "+"});
  }
  close(input[0]);
  close(output[1]);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const std::string chunk(65536, 'x');  // no CR: one line without end
  size_t fed = 0;
  bool ended_while_fed = false;
  while (fed < (64u << 20)) {
    if (fed == (1u << 20)) kill(pid, SIGINT);  // tavro reads by now: its handler is in place
    const ssize_t n = write(input[1], chunk.data(), chunk.size());
    if (n < 0) {
      ended_while_fed = errno == EPIPE;
      break;
    }
    fed += static_cast<size_t>(n);
  }
  close(input[1]);
  sigaction(SIGPIPE, &old, nullptr);
  const Result r = Collect(pid, output[0]);
  close(output[0]);
  EXPECT_TRUE(ended_while_fed) << fed << " bytes fed";
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.output.find("^C"), std::string::npos) << r.output;
  EXPECT_LT(ReadFile(Path("out.ans")).size(), fed);
}

// Opening a FIFO that no one writes waits; Ctrl-C ends the wait.
TEST_F(TavroE2eTest, CtrlCEndsAWaitForAFifo) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  WriteFile(Path("tavro.lst"), "fifo\r\n");
  const Result r = InTerminalWithKeys({"out.ans"}, "\x03", 300000);  // past the 30 ms before the open
  EXPECT_EQ(r.status, 255);
  Terminal t;
  t.Feed(r.output);
  EXPECT_NE(t.Row(11).find("^C"), std::string::npos) << t.Row(11);
}

TEST_F(TavroE2eTest, DiskFullIsRunTimeError101) {
  WriteFile(Path("a.ans"), "a\r\n");
  WriteFile(Path("tavro.lst"), "a.ans\r\n");
  const Result r = ThroughPipe({"/dev/full"});
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.output.find("Runtime error 101 at "), std::string::npos) << r.output;
}

// A limit on the size of the files it writes (ulimit -f) is a full disk, not
// a death by SIGXFSZ: "Runtime error 101", status 101, and the collection
// keeps what was appended up to the limit, as after a full disk.
TEST_F(TavroE2eTest, AFileSizeLimitIsAFullDisk) {
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "a line of the new logo, long enough\r\n";
  WriteFile(Path("big.ans"), big);
  const std::string old = "the old collection\r\n\x1a";
  WriteFile(Path("whole.ans"), old);
  WriteFile(Path("limited.ans"), old);
  ASSERT_EQ(ThroughPipe({"whole.ans", "+big.ans"}).status, 0);
  const std::string whole = ReadFile(Path("whole.ans"));
  ASSERT_GT(whole.size(), 40000u);

  const Result r = ThroughPipe({"limited.ans", "+big.ans"}, 16384);
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.output.find("Runtime error 101 at "), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(Path("limited.ans")), whole.substr(0, 16384));
}

// The example pack binds as its list says: one block per logo, each logo's
// text up to its Ctrl-Z (NODES.ANS carries a metadata record behind one).
TEST_F(TavroE2eTest, ExampleLogosBind) {
  const std::string examples = EXAMPLES_DIR;
  const std::string list = ReadFile(examples + "/TAVRO.LST");
  ASSERT_FALSE(list.empty());
  WriteFile(Path("tavro.lst"), list);
  std::string expected;
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find("\r\n", at);
    const std::string name = list.substr(at, end - at);
    at = end + 2;
    const std::string logo = ReadFile(examples + "/" + name);
    ASSERT_FALSE(logo.empty()) << name;
    WriteFile(Path(name), logo);
    expected += logo.substr(0, logo.find('\x1a')) + "\r\n" + kSeparator + "\r\n\r\n";
  }
  const Result r = ThroughPipe({"ORBIT.ANS"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(Path("ORBIT.ANS")), expected);
}

}  // namespace
