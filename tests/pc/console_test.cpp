/*
 * Checks the text console by writing through its calls and reading the machine's text memory
 * directly. The fixture makes its machine current before starting the console, and each test gets
 * a fresh one. Row and Attr count rows and columns from 0, while GotoXY, WhereX and WhereY count
 * from 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/console.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/video.h"

namespace {

struct ConsoleTest : ::testing::Test {
  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  void SetUp() override {
    pc::Machine::SetCurrent(&machine);
    pc::ConsoleStart();
  }
  std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(machine.Video().Text()[(row * 80 + c) * 2]);
    return s;
  }
  uint8_t Attr(int row, int col) { return machine.Video().Text()[(row * 80 + col) * 2 + 1]; }
};

TEST_F(ConsoleTest, ColourChangesOnlyTheForeground) {
  // Starting the console again picks up this attribute. Background 1 stays, the blink bit goes and
  // foreground 12 replaces 0Eh, which gives 1Ch.
  machine.Video().Text()[1] = 0x9E;  // blink, blue background under the cursor at start
  pc::ConsoleStart();
  pc::TextColor(12);
  EXPECT_EQ(pc::TextAttr(), 0x1C);
  pc::ConsoleWrite("x");
  EXPECT_EQ(Attr(0, 0), 0x1C);
}

TEST_F(ConsoleTest, WritesWrapAtColumn80AndScrollAtRow25) {
  // Two characters fit in columns 79 and 80; the third wraps below row 25, so the screen scrolls
  // and "ab" moves up to index 23.
  pc::GotoXY(79, 25);
  pc::TextColor(10);
  pc::ConsoleWrite("abc");
  EXPECT_EQ(Row(23).substr(78), "ab");
  EXPECT_EQ(Row(24).substr(0, 2), "c ");
  EXPECT_EQ(pc::WhereX(), 2);
  EXPECT_EQ(pc::WhereY(), 25);
  EXPECT_EQ(Attr(24, 5), 0x0A);  // the new bottom row is blank in the current colour
}

// DOS standard output goes through the BIOS teletype, which writes only the
// character and scrolls in a row of the attribute under the cursor.
TEST_F(ConsoleTest, StandardOutputKeepsTheAttributesOnTheScreen) {
  // With two attributes in the row, 'n' must keep 4Ch while "Ru" keeps 0Fh, and colour 10 must
  // appear nowhere.
  for (int c = 0; c < 80; ++c) machine.Video().Text()[(24 * 80 + c) * 2 + 1] = c < 2 ? 0x0F : 0x4C;
  pc::TextColor(10);
  pc::GotoXY(1, 25);
  pc::WriteStandardOutput("Run\r\n", 5);
  EXPECT_EQ(Row(23).substr(0, 3), "Run");
  EXPECT_EQ(Attr(23, 0), 0x0F);
  EXPECT_EQ(Attr(23, 2), 0x4C);
  EXPECT_EQ(Attr(24, 0), 0x0F);  // the row scrolled in: the attribute under the cursor (column 1)
  EXPECT_EQ(Attr(24, 79), 0x0F);
}

TEST_F(ConsoleTest, CursorMovesOutsideTheScreenAreIgnored) {
  pc::GotoXY(10, 5);
  // Each pair lies one step beyond a different edge.
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) pc::GotoXY(c, r);
  EXPECT_EQ(pc::WhereX(), 10);
  EXPECT_EQ(pc::WhereY(), 5);
}

TEST_F(ConsoleTest, ClearToEndOfRowKeepsTheCursor) {
  pc::ConsoleWrite("hello world");
  pc::GotoXY(6, 1);
  pc::ClrEol();
  EXPECT_EQ(Row(0).substr(0, 12), "hello       ");
  EXPECT_EQ(pc::WhereX(), 6);
}

TEST_F(ConsoleTest, ExtendedKeysComeAsZeroThenTheirCode) {
  // The low byte is zero, so the key takes two reads, and KeyPressed stays true between them.
  machine.Keys().Push(0x4800);  // up arrow
  EXPECT_TRUE(pc::KeyPressed());
  EXPECT_EQ(pc::ReadKey(), 0);
  EXPECT_TRUE(pc::KeyPressed());
  EXPECT_EQ(pc::ReadKey(), 0x48);
  EXPECT_FALSE(pc::KeyPressed());
}

TEST_F(ConsoleTest, BreakActsAtTheNextWrite) {
  std::string out;
  backend.OnConsoleText([&](const char* t, size_t n) { out.append(t, n); });
  const uint8_t status = pc::RunProgram(machine, [] {
    uint8_t row, col, start, end;
    pc::BiosReadCursor(0, row, col, start, end);
    // Bit 20h of the start line hides the cursor, so the last check shows that it is visible again
    // once the program has ended.
    pc::BiosSetCursorShape(start | 0x20, end);
    pc::Machine::Current()->PressBreak();
    pc::Delay(100);
    pc::ConsoleWrite("never");
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(out, "^C\r\n");
  EXPECT_TRUE(machine.Video().CursorVisible());
}

}  // namespace
