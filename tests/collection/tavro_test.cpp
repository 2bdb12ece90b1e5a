// tavro run whole on the headless machine: virtual time, so every wait is
// recorded with its length instead of being waited for.
#include "collection/tavro.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "collection/statusscreen.h"
#include "pc/console.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "tests/support/files.h"

namespace {

// Records every advance of virtual time, in milliseconds, in order; presses
// the break key at a chosen poll for input between blocking calls.
class WaitRecorder : public pc::HeadlessBackend {
 public:
  // Whole milliseconds; the list grows over all runs of a test, as nothing here clears it.
  std::vector<int64_t> waits_ms;
  std::function<void(int64_t)> on_wait;  // called as each wait begins, with its length
  // Counts on from run to run, so a test that breaks several runs sets it back to 0 before each.
  int polls = 0;
  int break_at_poll = 0;  // 0: never
  void Advance(pc::Machine& m, pc::Units to) override {
    // The length has to be taken before the base class is called, while Now() is still the start
    // of the wait.
    waits_ms.push_back((to - m.Now()) / pc::kUnitsPerMs);
    // Called ahead of the base class too, so a test sees the screen as it stands during the wait.
    if (on_wait) on_wait(waits_ms.back());
    HeadlessBackend::Advance(m, to);
  }
  void PollInput(pc::Machine& m) override {
    // The count is raised before the comparison, so the first poll is number 1 and 0 can't match.
    // Equality presses the key once, not at each later poll.
    if (++polls == break_at_poll) m.PressBreak();
  }
};

using testsupport::ReadFile;
using testsupport::WriteFile;
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

const std::string kSeparator =
    "|-x cut here x----------------------------------------------------------------|";
// `lines` brings its own line ends; the CR LF added here belongs to the block end. An empty file
// is therefore Block(""), the bare block end.
std::string Block(const std::string& lines) { return lines + "\r\n" + kSeparator + "\r\n\r\n"; }

// Runs the program in a temporary directory on a machine of its own. `backend` is declared before
// `machine`, which is built on it. A test may call Run several times: files stay between the runs,
// and `console` and `report` keep growing until a test clears them.
struct TavroTest : ::testing::Test {
  testsupport::TempDir tmp{"tavro_test"};
  const std::string dir = tmp.path();
  std::string old_dir;
  WaitRecorder backend;
  pc::Machine machine{backend};
  std::string console, report;

  void SetUp() override {
    char cwd[4096];
    old_dir = getcwd(cwd, sizeof cwd);
    // The tests and the program name their files relative to the current directory, so it has to
    // be the temporary one.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The two streams are kept apart: what the program writes through the console, and standard
    // output, where the run time error reports arrive.
    backend.OnConsoleText([this](const char* t, size_t n) { console.append(t, n); });
    backend.OnStandardOutput([this](const char* t, size_t n) { report.append(t, n); });
  }
  void TearDown() override {
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir(old_dir.c_str()), 0);
  }

  // `tail` is the command line behind the program's name, blanks included. The result is the exit
  // status as one byte: 0, 2 for a failed entry, 255 after a break, or the run time error's
  // number.
  uint8_t Run(const std::string& tail) {
    machine.SetCommandTail(tail.c_str());
    backend.Begin(machine);
    return pc::RunProgram(machine, collection::TavroMain);
  }
  // Row r (1-based), columns first..last, as characters.
  std::string Row(int r, int first = 1, int last = 80) {
    std::string s;
    // A cell is two bytes, character then attribute, with 80 cells to a row. Row 11, column 46 is
    // cell 10 * 80 + 45 = 845, so its character is byte 1690 and its attribute byte 1691. The
    // characters are code page bytes, not UTF-8.
    for (int c = first; c <= last; ++c) s += static_cast<char>(machine.Video().Text()[((r - 1) * 80 + c - 1) * 2]);
    return s;
  }
  uint8_t Attr(int r, int c) { return machine.Video().Text()[((r - 1) * 80 + c - 1) * 2 + 1]; }
  std::string Trimmed(int r, int first = 1) {
    std::string s = Row(r, first);
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the result is empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

using Waits = std::vector<int64_t>;

// The waits of one copied entry of `lines` lines.
Waits EntryWaits(int lines) {
  // 30 ms for opening, then 10 and 50 for reading and 10 for writing each line, and 30 for
  // closing. One line makes 130 ms, two make 200.
  Waits w{30};
  for (int i = 0; i < lines; ++i) w.insert(w.end(), {10, 50, 10});
  w.push_back(30);
  return w;
}
Waits Concat(std::initializer_list<Waits> parts) {
  Waits all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// --- usage ---

TEST_F(TavroTest, UsageWithoutArgumentsOrOnHelp) {
  const std::string usage =
      "\r\nTavrobind v1.2 by zephyrus\r\n------------------------------------\r\nusage:\r\n"
      "tavro.exe <output filename>\r\nor\r\ntavro.exe <output filename> +<filename>\r\n"
      "eg: tavro.exe output.ans\r\n";
  // No argument at all, blanks alone and the help switches must give the same text and status 0.
  for (const char* tail : {"", "   \t ", "-h", "--help", "/?"}) {
    console.clear();
    EXPECT_EQ(Run(tail), 0) << tail;
    EXPECT_EQ(console, usage) << tail;
    EXPECT_TRUE(machine.Video().CursorVisible());
  }
  EXPECT_TRUE(backend.waits_ms.empty());
  // The usage begins with an empty line, which puts the title on row 2.
  EXPECT_EQ(Row(2).substr(0, 26), "Tavrobind v1.2 by zephyrus");  // written below, no status screen
  EXPECT_EQ(Attr(2, 1), 0x07);
  EXPECT_EQ(Attr(3, 1), 0x0F);
  EXPECT_EQ(Attr(5, 1), 0x03);
  // A help switch must not be taken for the name of the output file.
  EXPECT_FALSE(Exists("--help"));
}

// --- the status screen and its fields ---

TEST_F(TavroTest, StatusScreenImage) {
  // Looks at the image's bytes themselves, without a run. They are laid out like text memory, so
  // `ch` and `at` use the same cell arithmetic as Row and Attr, 1-based.
  const uint8_t* s = collection::StatusScreen.bytes;
  auto ch = [&](int r, int c) { return s[((r - 1) * 80 + c - 1) * 2]; };
  auto at = [&](int r, int c) { return s[((r - 1) * 80 + c - 1) * 2 + 1]; };
  for (int c = 3; c <= 38; ++c) EXPECT_EQ(at(1, c), 0x07);
  for (int c : {1, 2, 39, 80}) EXPECT_EQ(at(1, c), 0x0F);
  // The blank, the three shades, and the full and half blocks of code page 437.
  const std::string allowed_chars("\x20\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF");
  const std::string allowed_attrs("\x07\x04\x4C\x74\x79\x0F");
  std::string used_attrs;
  for (int r = 2; r <= 9; ++r)
    for (int c = 3; c <= 78; ++c) used_attrs += static_cast<char>(at(r, c));
  // The allowed list also holds 0x0F, but the logo need not use it; these five have to appear.
  for (char a : std::string("\x07\x04\x4C\x74\x79"))  // the logo's colours all show
    EXPECT_NE(used_attrs.find(a), std::string::npos) << std::hex << int(static_cast<uint8_t>(a));
  for (int r = 2; r <= 9; ++r) {
    EXPECT_EQ(at(r, 1), r == 6 ? 0x0F : 0x07);
    EXPECT_EQ(at(r, 2), r == 6 ? 0x0F : 0x07);
    for (int c = 3; c <= 78; ++c) {
      EXPECT_NE(allowed_chars.find(static_cast<char>(ch(r, c))), std::string::npos) << r << "," << c;
      EXPECT_NE(allowed_attrs.find(static_cast<char>(at(r, c))), std::string::npos) << r << "," << c;
    }
    EXPECT_EQ(ch(r, 79), ' ');
    EXPECT_EQ(at(r, 80), 0x0F);
  }
  // Rows 10-12, cell by cell: characters and attributes.
  auto row_text = [&](int r) {
    std::string t;
    for (int c = 1; c <= 80; ++c) t += static_cast<char>(ch(r, c));
    return t;
  };
  auto row_attrs = [&](int r) {
    std::string t;
    // Turns attributes into letters so that a whole row compares as one string; '?' marks an
    // attribute that is neither grey nor white.
    for (int c = 1; c <= 80; ++c) t += at(r, c) == 0x07 ? 'g' : at(r, c) == 0x0F ? 'W' : '?';
    return t;
  };
  EXPECT_EQ(row_text(10), "  \xB1 file:" + std::string(24, ' ') + "\xB1 status: \xB1" + std::string(33, ' ') + "\xB2  ");
  EXPECT_EQ(row_attrs(10), "ggggggggg" + std::string(24, 'W') + "gWgggggggWg" + std::string(33, 'W') + "gWW");
  // The columns used throughout these tests come from this row: the file name in 5 to 33, the
  // status word in 36 to 42, the count in 46 to 48 and the target from 65. Dividers stand in 3,
  // 34, 44 and 78.
  EXPECT_EQ(row_text(11), "  \xB0 unknown" + std::string(22, ' ') + "\xB0 unknown \xB0 000 files added to unknown" +
                              std::string(6, ' ') + "\xB1  ");
  // The white run at the count covers columns 45 to 49, leaving room for a fourth digit behind the
  // three zeros.
  EXPECT_EQ(row_attrs(11), "gggg" + std::string(29, 'W') + "g" + std::string(9, 'W') + "g" + std::string(5, 'W') +
                               std::string(15, 'g') + std::string(13, 'W') + "gWW");
  std::string frame = "  " + std::string(76, '\xDC') + "  ";
  // String indexes count from 0, so these are columns 15, 30, 69 and 78.
  frame[14] = frame[29] = frame[68] = '\xB2';
  frame[77] = '\xB0';
  EXPECT_EQ(row_text(12), frame);
  EXPECT_EQ(row_attrs(12), "gg" + std::string(76, 'g') + "WW");
  for (int r = 13; r <= 25; ++r) EXPECT_EQ(row_text(r), std::string(80, ' '));
  EXPECT_EQ(row_text(1).substr(2, 26), "tavrobind v1.2 by zephyrus");
}

// Calls the field functions directly instead of running the program, so SetUp has to do what a run
// would: make the machine current for functions that take none, start the console, and put up the
// picture whose fields they overwrite.
struct FieldTest : TavroTest {
  void SetUp() override {
    TavroTest::SetUp();
    pc::Machine::SetCurrent(&machine);
    pc::ConsoleStart();
    collection::ShowStatusScreen();
    pc::TextColor(15);
  }
};

// The field is 29 cells wide but shows at most 25 characters; the rest must be blanked. "abc" is
// written first and has to cover the longer "unknown" of the picture, and 26, 27 or 30 characters
// all end at "y".
TEST_F(FieldTest, FileFieldShowsTwentyFiveCharactersAndCoversTheRest) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t n : {3, 25, 26, 27, 30}) {
    collection::WriteFileField(alphabet.data(), n);
    const size_t shown = n < 25 ? n : 25;
    EXPECT_EQ(Row(11, 5, 33), alphabet.substr(0, shown) + std::string(29 - shown, ' ')) << n;
    EXPECT_EQ(Attr(11, 5), 0x0F);
  }
}

// Three digits with leading zeros, then a blank in column 49. From 1000 on the fourth digit takes
// that blank.
TEST_F(FieldTest, CountFieldDigits) {
  const std::pair<int16_t, const char*> cases[] = {{0, "000 "}, {7, "007 "},   {9, "009 "},   {10, "010 "},
                                                   {42, "042 "}, {100, "100 "}, {999, "999 "}, {1000, "1000"}};
  for (auto [count, text] : cases) {
    collection::WriteCountField(count);
    EXPECT_EQ(Row(11, 46, 49), text);
  }
}

// Tries each word after each other word. The words are padded to seven characters, so a short one
// like "n/a" leaves no letters of a longer one behind, and the blanks in columns 35 and 43 must
// survive.
TEST_F(FieldTest, EveryStatusWordCoversThePrevious) {
  const char* words[] = {"opening", "reading", "writing", "closing", "failed ", "adding ", "n/a    ", "unknown"};
  for (const char* before : words) {
    for (const char* after : words) {
      collection::WriteStatusField(before);
      collection::WriteStatusField(after);
      EXPECT_EQ(Row(11, 35, 43), std::string(" ") + after + " ");
    }
  }
}

TEST_F(FieldTest, CursorShapeAndPlace) {
  pc::GotoXY(7, 20);
  const uint8_t start = machine.Video().cursor_start_line, end = machine.Video().cursor_end_line;
  collection::ShowCursor();  // on a visible cursor: nothing changes
  EXPECT_EQ(machine.Video().cursor_start_line, start);
  collection::HideCursor();
  // A second hide must not save the hidden shape as the one to restore, or ShowCursor would bring
  // back an invisible cursor.
  collection::HideCursor();
  EXPECT_FALSE(machine.Video().CursorVisible());
  collection::ShowCursor();
  EXPECT_EQ(machine.Video().cursor_start_line, start);
  EXPECT_EQ(machine.Video().cursor_end_line, end);
  // GotoXY takes the column first, so the cursor still stands at column 7 of row 20 after the
  // picture is redrawn.
  collection::ShowStatusScreen();  // the cursor stays; text lands there, on the picture
  pc::ConsoleWrite("X");
  EXPECT_EQ(Row(20, 7, 7), "X");
}

// --- list mode ---

TEST_F(TavroTest, ListModeCopiesEveryEntryWithItsWaits) {
  WriteFile("a.ans", "line one\r\nline two\r\n");
  WriteFile("b.ans", "only\r\n");
  WriteFile("tavro.lst", "a.ans\r\nb.ans\r\n");
  EXPECT_EQ(Run("out.ans"), 0);
  EXPECT_EQ(ReadFile("out.ans"), Block("line one\r\nline two\r\n") + Block("only\r\n"));
  // The exact list fixes the order as well as the lengths: 200 ms for the two lines of a.ans, then
  // 130 for b.ans.
  EXPECT_EQ(backend.waits_ms, Concat({EntryWaits(2), EntryWaits(1)}));
  // At the end the file and status fields go to "n/a", while the count and target keep their last
  // values.
  EXPECT_EQ(Row(11, 5, 33), "n/a" + std::string(26, ' '));
  EXPECT_EQ(Row(11, 36, 42), "n/a    ");
  EXPECT_EQ(Row(11, 46, 48), "002");
  EXPECT_EQ(Row(11, 65, 71), "out.ans");
  EXPECT_EQ(Trimmed(13), "  file: out.ans written.");
  EXPECT_EQ(Attr(13, 3), 0x07);
  // The message is on row 13; its line end and an empty line leave the cursor on row 15.
  EXPECT_EQ(pc::WhereY(), 15);
  EXPECT_TRUE(machine.Video().CursorVisible());
}

// A list written on any system names its files: a line ends at CR LF, at a
// CR alone or at an LF alone, and an LF that follows a CR belongs to it.
TEST_F(TavroTest, ListLinesEndAtCrLfCrOrLf) {
  WriteFile("a.ans", "a\r\n");
  WriteFile("b.ans", "b\r\n");
  const struct {
    const char* list;
    int entries_failed;  // empty lines
  } cases[] = {
      {"a.ans\r\nb.ans\r\n", 0}, {"a.ans\nb.ans\n", 0}, {"a.ans\rb.ans\r", 0}, {"a.ans\nb.ans", 0},
      {"a.ans\r\rb.ans\n", 1},    {"a.ans\n\nb.ans", 1},  {"a.ans\n\r\nb.ans", 1},
  };
  for (const auto& c : cases) {
    WriteFile("tavro.lst", c.list);
    // An empty line is an entry without a name: it fails and makes the status 2, yet the entries
    // after it are still copied and the count remains 2. In "a.ans\n\r\nb.ans" the LF ends the
    // first line, and the CR LF is then an empty one.
    EXPECT_EQ(Run("out.ans"), c.entries_failed ? 2 : 0) << c.list;
    EXPECT_EQ(ReadFile("out.ans"), Block("a\r\n") + Block("b\r\n")) << c.list;
    EXPECT_EQ(Row(11, 46, 48), "002") << c.list;
  }
}

// The list as a DOS archive names it: TAVRO.LST when there is no tavro.lst.
TEST_F(TavroTest, CapitalListNameWhenTheLowerCaseOneIsMissing) {
  WriteFile("a.ans", "a\r\n");
  WriteFile("b.ans", "b\r\n");
  WriteFile("TAVRO.LST", "a.ans\r\n");
  EXPECT_EQ(Run("out.ans"), 0);
  EXPECT_EQ(ReadFile("out.ans"), Block("a\r\n"));
  // With both names present the lower-case list wins, so the second run must bind b.ans and not
  // a.ans.
  WriteFile("tavro.lst", "b.ans\r\n");
  EXPECT_EQ(Run("out.ans"), 0);
  EXPECT_EQ(ReadFile("out.ans"), Block("b\r\n"));
}

// What the fields show while each wait runs: the step word with its colour,
// the count and the target, which change only once a file is copied whole.
TEST_F(TavroTest, StepWordsColoursAndFieldsDuringEveryWait) {
  WriteFile("a.ans", "one\r\n");
  WriteFile("tavro.lst", "a.ans\r\nmissing\r\n");
  std::vector<std::string> trace;
  backend.on_wait = [&](int64_t ms) {
    // Room for two hex digits and the terminating NUL.
    char attribute[4];
    std::snprintf(attribute, sizeof attribute, "%02X", Attr(11, 36));
    trace.push_back(Row(11, 36, 42) + " " + attribute + " " + Row(11, 5, 11) + " " + Row(11, 46, 48) + " " +
                    Row(11, 65, 71) + " " + std::to_string(ms));
  };
  EXPECT_EQ(Run("out.ans"), 2);
  // While the second entry is opened, and even when it fails, the file field still shows a.ans: a
  // name appears only after its file has opened. The count and target have already changed when
  // the closing wait begins.
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "opening 0A unknown 000 unknown 30",
                       "reading 0F a.ans   000 unknown 10",
                       "reading 0F a.ans   000 unknown 50",
                       "writing 07 a.ans   000 unknown 10",
                       "closing 0C a.ans   001 out.ans 30",
                       "opening 0A a.ans   001 out.ans 30",
                       "failed  08 a.ans   001 out.ans 1000",
                   }));
}

TEST_F(TavroTest, FailedEntriesShowTheirNameWaitAndMakeTheRunFail) {
  const std::string long_name(5000, 'n');  // longer than any path: shown whole all the same
  WriteFile("b.ans", "b\r\n");
  // A directory is reported like a missing file, and the run goes on to the next entry.
  mkdir("adir", 0755);
  WriteFile("tavro.lst", "missing.ans\r\n\r\nadir\r\n" + long_name + "\r\nb.ans\r\n");
  EXPECT_EQ(Run("out.ans"), 2);
  EXPECT_EQ(ReadFile("out.ans"), Block("b\r\n"));
  // A failed entry costs 30 ms for opening and 1000 ms with "failed" on the screen; the good entry
  // behind them keeps its normal waits.
  EXPECT_EQ(backend.waits_ms, Concat({{30, 1000}, {30, 1000}, {30, 1000}, {30, 1000}, EntryWaits(1)}));
  for (const char* m : {"file: 'missing.ans' does not exist.\r\n", "file: '' does not exist.\r\n",
                        "file: 'adir' does not exist.\r\n"})
    EXPECT_NE(console.find(m), std::string::npos) << m;
  EXPECT_NE(console.find("file: '" + long_name + "' does not exist.\r\n"), std::string::npos);
  EXPECT_EQ(Row(11, 46, 48), "001");
}

TEST_F(TavroTest, FailedEntryMessageColoursAndPlace) {
  WriteFile("tavro.lst", "nothing-here");
  uint8_t message_attr = 0;
  std::string message_cells;
  // Replaces the hook from SetUp, so `console` stays empty here. Colour and cells are caught as
  // the message is written, because the closing message later uses row 13 too.
  backend.OnConsoleText([&](const char* t, size_t n) {
    if (std::string(t, n) == "file: '") {
      message_attr = pc::TextAttr();
      message_cells = Row(13, 1, 9);
    }
  });
  EXPECT_EQ(Run("out.ans"), 2);
  EXPECT_EQ(ReadFile("out.ans"), "");
  EXPECT_EQ(message_attr, 0x0C);
  // Two blanks and the seven characters of the text, columns 1 to 9.
  EXPECT_EQ(message_cells, "  file: '");
  EXPECT_EQ(Row(11, 46, 48), "000");
  EXPECT_EQ(Row(11, 65, 71), "unknown");
}

TEST_F(TavroTest, TextFileRulesInTheCollection) {
  const std::string long_line(300, 'L');
  // `block_lines` is what must stand ahead of the block end. In a copied file an LF alone does not
  // end a line, unlike in the list, so the "unix" text counts as one unfinished line and gets a CR
  // LF. The binary case passes its length because of the NUL.
  const struct {
    std::string input, block_lines;
  } cases[] = {
      {"", ""},                                           // an empty file: just the block end
      {"no end", "no end\r\n"},                           // the last line gets CR LF
      {"art\r\n\x1aSAUCE00 metadata", "art\r\n"},         // nothing behind the Ctrl-Z
      {long_line + "\r\nnext\r\n", long_line + "\r\nnext\r\n"},  // never cut
      {"unix\nline\nends\n", "unix\nline\nends\n\r\n"},   // one line, byte for byte
      {std::string("bin\0\x01\xff\r\n", 8), std::string("bin\0\x01\xff\r\n", 8)},
  };
  for (const auto& c : cases) {
    WriteFile("in.ans", c.input);
    WriteFile("tavro.lst", "in.ans\r\n");
    EXPECT_EQ(Run("out.ans"), 0);
    EXPECT_EQ(ReadFile("out.ans"), Block(c.block_lines)) << c.input;
  }
}

// The list must be found before the output is opened for writing; otherwise an existing collection
// would be emptied, or a new empty file left behind.
TEST_F(TavroTest, MissingListLeavesTheOutputAlone) {
  WriteFile("out.ans", "precious");
  EXPECT_EQ(Run("out.ans"), 2);
  EXPECT_EQ(ReadFile("out.ans"), "precious");
  EXPECT_EQ(Trimmed(13), "  TAVRO.LST does not exist, please read TAVRO.DOC");
  EXPECT_EQ(Attr(13, 3), 0x0F);
  EXPECT_EQ(Row(11, 5, 11), "unknown");
  EXPECT_TRUE(backend.waits_ms.empty());
  EXPECT_EQ(Run("new.ans"), 2);
  EXPECT_FALSE(Exists("new.ans"));
}

TEST_F(TavroTest, ListThatIsTheOutputIsLeftAlone) {
  WriteFile("tavro.lst", "a.ans\r\n");
  // Opening the output would empty the very list that is to be read, so this has to be refused
  // first. The second run shows that the file itself is compared, not the spelling of its name.
  EXPECT_EQ(Run("tavro.lst"), 2);
  EXPECT_EQ(ReadFile("tavro.lst"), "a.ans\r\n");
  EXPECT_EQ(Trimmed(13), "  TAVRO.LST is the output file.");
  EXPECT_EQ(Attr(13, 3), 0x0F);
  EXPECT_EQ(Run("./tavro.lst"), 2);  // whatever the name
  EXPECT_EQ(ReadFile("tavro.lst"), "a.ans\r\n");
}

TEST_F(TavroTest, EmptyListMakesAnEmptyCollection) {
  WriteFile("tavro.lst", "");
  WriteFile("out.ans", "old");
  // Words behind the output name are ignored unless the second one begins with a plus.
  EXPECT_EQ(Run("out.ans extra words"), 0);
  EXPECT_EQ(ReadFile("out.ans"), "");
  EXPECT_EQ(Row(11, 5, 33), "n/a" + std::string(26, ' '));
  EXPECT_EQ(Row(11, 36, 42), "n/a    ");
  EXPECT_EQ(Row(11, 46, 48), "000");
  // The target is filled in when an entry has been copied; with no entries it stays "unknown"
  // although the file was written.
  EXPECT_EQ(Row(11, 65, 71), "unknown");
  EXPECT_EQ(Trimmed(13), "  file: out.ans written.");
}

TEST_F(TavroTest, ListEntryThatIsTheOutputFails) {
  WriteFile("a.ans", "a\r\n");
  // The second line names the output under another spelling. Copying it would read the file being
  // written, so the entry fails with the usual 30 and 1000 ms, and the block already there stays.
  WriteFile("tavro.lst", "a.ans\r\n./out.ans\r\n");
  EXPECT_EQ(Run("out.ans"), 2);
  EXPECT_EQ(ReadFile("out.ans"), Block("a\r\n"));
  EXPECT_NE(console.find("file: './out.ans' is the output file.\r\n"), std::string::npos);
  EXPECT_EQ(backend.waits_ms, Concat({EntryWaits(1), {30, 1000}}));
}

TEST_F(TavroTest, SecondArgumentWithoutPlusIsIgnored) {
  WriteFile("a.ans", "a");
  WriteFile("tavro.lst", "a.ans");
  // Blanks and tabs around the words are skipped; without a plus this is still list mode, so a.ans
  // comes from the list.
  EXPECT_EQ(Run(" out.ans\t a.ans "), 0);
  EXPECT_EQ(ReadFile("out.ans"), Block("a\r\n"));
}

// --- append mode ---

TEST_F(TavroTest, AppendAddsOneBlockAfterTheCtrlZCut) {
  // The Ctrl-Z and what follows it have to go before the new block is added, as a reader that
  // stops at the first Ctrl-Z would never reach the block.
  WriteFile("out.ans", "old\r\n\x1a" "SAUCE");
  WriteFile("new.ans", "new one\r\nnew two");
  EXPECT_EQ(Run("out.ans +new.ans"), 0);
  EXPECT_EQ(ReadFile("out.ans"), "old\r\n" + Block("new one\r\nnew two\r\n"));
  // Append mode has none of list mode's waits.
  EXPECT_TRUE(backend.waits_ms.empty());
  EXPECT_EQ(Row(11, 5, 33), "new.ans" + std::string(22, ' '));
  EXPECT_EQ(Row(11, 36, 42), "adding ");
  EXPECT_EQ(Row(11, 46, 48), "001");
  EXPECT_EQ(Row(11, 65, 71), "out.ans");
  // This message begins in column 1, while list mode's messages begin in column 3.
  EXPECT_EQ(Trimmed(13), "file: new.ans appended to out.ans");
  EXPECT_EQ(Attr(13, 1), 0x07);
  EXPECT_EQ(pc::WhereY(), 15);
}

// List mode creates its output, but appending needs one that exists; a mistyped name must not
// leave a new file.
TEST_F(TavroTest, AppendWithMissingOutputCreatesNothing) {
  WriteFile("new.ans", "x");
  EXPECT_EQ(Run("out.ans +new.ans"), 2);
  EXPECT_FALSE(Exists("out.ans"));
  EXPECT_EQ(Trimmed(13), "  file: out.ans does not exist.");
  EXPECT_EQ(Attr(13, 3), 0x0C);
  EXPECT_EQ(Row(11, 5, 33), "unknown" + std::string(22, ' '));
  EXPECT_EQ(Row(11, 46, 48), "000");
}

TEST_F(TavroTest, AppendWithAnUnusableInputLeavesTheOutputAsItWas) {
  // The literal is split because the "c" of "cut" is a hex digit and would join the \x1a escape.
  // The tail behind the Ctrl-Z shows whether the output was cut before the input had been checked.
  const std::string before = "old\x1a" "cut me not";
  WriteFile("out.ans", before);
  // A hard link is the same file under an unrelated name, which no comparison of paths would
  // notice.
  link("out.ans", "alias.ans");
  const std::pair<const char*, const char*> cases[] = {
      {"out.ans +missing.ans", "  file: missing.ans does not exist."},
      {"out.ans +alias.ans", "  file: alias.ans is the output file."},
      {"out.ans +./out.ans", "  file: ./out.ans is the output file."},
  };
  for (auto [tail, message] : cases) {
    EXPECT_EQ(Run(tail), 2) << tail;
    EXPECT_EQ(ReadFile("out.ans"), before) << tail;
    EXPECT_EQ(Trimmed(13), message);
    EXPECT_EQ(Attr(13, 3), 0x0C);
  }
}

TEST_F(TavroTest, PlusAloneAppendsTheStandardInput) {
  WriteFile("out.ans", "");
  WriteFile("stdin.txt", "from\r\nstdin\x1aignored");
  // Descriptor 0 belongs to the whole test process, so it is saved here and put back right after
  // the run, before the checks.
  const int saved = dup(0);
  const int fd = open("stdin.txt", O_RDONLY);
  dup2(fd, 0);
  close(fd);
  const uint8_t status = Run("out.ans +");
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile("out.ans"), Block("from\r\nstdin\r\n"));
  // The name behind the plus is empty, hence the two blanks.
  EXPECT_EQ(Trimmed(13), "file:  appended to out.ans");
}

// --- stops by the run time ---

TEST_F(TavroTest, GuardedFailuresStopWithTheirErrorNumber) {
  WriteFile("a.ans", "a\r\n");
  WriteFile("tavro.lst", "a.ans\r\n");
  mkdir("adir", 0755);
  // /dev/full opens normally and fails on writing, which is error 101, a disk write error. A
  // missing directory in the path is 3, path not found, and a directory used as the output is 5,
  // access denied.
  const std::pair<const char*, uint8_t> cases[] = {
      {"/dev/full", 101}, {"no/such/dir/out.ans", 3}, {"adir", 5}, {"/dev/full +a.ans", 101}};
  for (auto [tail, status] : cases) {
    report.clear();
    EXPECT_EQ(Run(tail), status) << tail;
    // The number is printed with three digits: 3 becomes "003". The first 20 characters take in
    // the text up to "at"; the address behind it is not compared.
    EXPECT_EQ(report.substr(0, 20), "Runtime error " + std::string(status < 10 ? "00" : "") +
                                        std::to_string(status) + " at")
        << tail;
  }
}

TEST_F(TavroTest, ReadOnlyOutputIsAccessDenied) {
  // Root may write any file with mode 0444; a kernel file refuses even root.
  const bool root = geteuid() == 0;
  const std::string out = root ? "/sys/kernel/notes" : "ro.ans";
  if (!root) {
    WriteFile(out, "keep");
    chmod(out.c_str(), 0444);
  }
  WriteFile("a.ans", "a\r\n");
  WriteFile("tavro.lst", "a.ans\r\n");
  const std::string before = ReadFile(out);
  // Both ways of opening the output, emptying it for a list and extending it for an append, must
  // give error 5 and leave the bytes alone.
  EXPECT_EQ(Run(out), 5);
  EXPECT_EQ(Run(out + " +a.ans"), 5);
  EXPECT_EQ(ReadFile(out), before);
}

// A copy without console writes (append mode, a line without end in list
// mode) still stops at a break, at its next buffer: an endless source
// would otherwise fill the disk.
// In a mount namespace of its own (nothing reaches the host's mounts), puts
// a read-only tmpfs holding the file "out.ans" at `path`. False where the
// system grants no namespace.
bool MountReadOnlyFolder(const std::string& path) {
  // The ids are read before unshare: in a new user namespace without a mapping, geteuid and
  // getegid no longer return them.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  // A mount namespace alone needs privilege. Without it a user namespace is made as well, in which
  // the process may mount.
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel lets an unprivileged process write gid_map only after setgroups has been denied,
    // so this comes first. Each map line reads: id inside, id outside, how many; here the caller
    // becomes 0.
    WriteFile("/proc/self/setgroups", "deny");
    WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  // A new mount namespace can still share mount events with the old one; making the whole tree
  // private keeps the tmpfs from appearing outside.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // Mounted writable at first, so that out.ans can be put in; the remount below then makes it
  // read-only.
  if (mkdir(path.c_str(), 0755) != 0 || mount("tavro_test", path.c_str(), "tmpfs", 0, nullptr) != 0) return false;
  WriteFile(path + "/out.ans", "keep");
  return mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

TEST_F(TavroTest, ReadOnlyFileSystemIsAWriteProtectedDisk) {
  WriteFile("a.ans", "a\r\n");
  WriteFile("tavro.lst", "a.ans\r\n");
  // An existing file to empty, a file to create, and an existing file to extend.
  const char* const tails[] = {"ro/out.ans", "ro/new.ans", "ro/out.ans +a.ans"};
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  // The namespace change would stay with the process, so it is made in a child. Checks failing
  // there would not reach this test's result, so the child sends bytes through the pipe for the
  // parent to check.
  const pid_t child = fork();
  if (child == 0) {
    // One byte a case: its status, then whether "ro/out.ans" is unchanged.
    if (!MountReadOnlyFolder(dir + "/ro")) _exit(77);
    for (const char* tail : tails) {
      // Two bytes a case. Braced initializers are evaluated left to right, so the file is read
      // after the run.
      const uint8_t got[2] = {Run(tail), ReadFile("ro/out.ans") == "keep"};
      if (write(results[1], got, 2) != 2) _exit(1);
    }
    // _exit skips destructors, so the child does not tear down the fixture it shares with the
    // parent.
    _exit(0);
  }
  // With the parent's copy of the write end open, read would never report the end after the child
  // has gone.
  close(results[1]);
  uint8_t got[6] = {};
  size_t n = 0;
  // A read may return fewer bytes than asked for, so this goes on until the six bytes are in or
  // the child has closed the pipe.
  for (ssize_t r; n < sizeof got && (r = read(results[0], got + n, sizeof got - n)) > 0;) n += static_cast<size_t>(r);
  close(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Has to come before the check of `n`: a child that got no namespace sent nothing, and that is a
  // skip, not a failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(n, sizeof got);
  for (int i = 0; i < 3; ++i) {
    // 150 is the run time error for a write-protected disk, distinct from the 5 of a read-only
    // file.
    EXPECT_EQ(got[i * 2], 150) << tails[i];
    EXPECT_EQ(got[i * 2 + 1], 1) << tails[i];
  }
}

TEST_F(TavroTest, CtrlBreakStopsALongCopy) {
  const std::string endless_line(4 << 20, 'x');  // no CR: one line of 4 MiB
  WriteFile("long.ans", endless_line);
  WriteFile("tavro.lst", "long.ans\r\n");
  WriteFile("old.ans", "old\r\n");
  // One copy in list mode and one in append mode; with no line end in the source, the break has to
  // be noticed between buffers.
  const std::pair<const char*, const char*> cases[] = {{"out.ans", "out.ans"}, {"old.ans +long.ans", "old.ans"}};
  for (auto [tail, output] : cases) {
    console.clear();
    // The poll count goes on from the run before; without this the second run would be past 3 and
    // no break would come.
    backend.polls = 0;
    backend.break_at_poll = 3;
    EXPECT_EQ(Run(tail), 255) << tail;
    EXPECT_NE(console.find("^C\r\n"), std::string::npos) << tail;
    // Less than 1 MiB of the 4 may have been written, so the copy stopped soon after the break and
    // did not run to its end.
    EXPECT_LT(ReadFile(output).size(), 1u << 20) << tail;
  }
}

// The break comes while the second entry is copied: the first is on disk.
TEST_F(TavroTest, CtrlBreakLeavesEveryFinishedEntryOnDisk) {
  WriteFile("a.ans", "first\r\n");
  WriteFile("b.ans", "1\r\n2\r\n3\r\n");
  WriteFile("tavro.lst", "a.ans\r\nb.ans\r\n");
  backend.ScriptBreak(14);  // 200 ms: a's 130 ms of waits are over, b's are running
  EXPECT_EQ(Run("out.ans"), 255);
  // b.ans starts at 130 ms, opens until 160 and is still reading its first line at 200. Nothing of
  // it may be in the collection, while the block of a.ans is complete.
  EXPECT_EQ(ReadFile("out.ans"), Block("first\r\n"));
}

TEST_F(TavroTest, CtrlBreakStopsAtTheNextConsoleWrite) {
  WriteFile("a.ans", "1\r\n2\r\n3\r\n");
  WriteFile("tavro.lst", "a.ans\r\n");
  // At 14 frames to 200 ms, frame 5 is near 71 ms; the waits of the first line run from 30 to 100.
  backend.ScriptBreak(5);  // during the first line's waits
  EXPECT_EQ(Run("out.ans"), 255);
  EXPECT_NE(console.find("^C\r\n"), std::string::npos);
  EXPECT_TRUE(machine.Video().CursorVisible());
  // A break ends the run with status 255 but is no run time error, so nothing is reported.
  EXPECT_EQ(report, "");
}

}  // namespace
