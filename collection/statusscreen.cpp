/*
 * Builds the status picture at compile time and writes the changing fields over it at run time.
 * BuildStatusScreen fills all cells, then the Draw functions lay the title, logo, label row, field
 * row and bottom frame over them, later writes replacing earlier ones. ShowStatusScreen copies the
 * result to the screen in one go; it has to run before the field writers, or it would cover what
 * they wrote. Those go through the console, so they move its cursor and use whatever colour the
 * caller has set.
 */
#include "collection/statusscreen.h"

#include <cstring>

#include "pc/console.h"
#include "pc/video.h"

namespace collection {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kLightShade = 0xB0;
constexpr uint8_t kMediumShade = 0xB1;
constexpr uint8_t kDarkShade = 0xB2;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kLowerHalf = 0xDC;
constexpr uint8_t kUpperHalf = 0xDF;

constexpr uint8_t kGrey = 0x07;           // light grey on black
constexpr uint8_t kWhite = 0x0F;          // white on black
constexpr uint8_t kRed = 0x04;            // red on black
// The high digit is the background, the low one the foreground: 4 is red, C light red.
constexpr uint8_t kLightRedOnRed = 0x4C;
constexpr uint8_t kRedOnGrey = 0x74;
constexpr uint8_t kBlueOnGrey = 0x79;

constexpr char kTitle[] = "tavrobind v1.2 by zephyrus";

// The letters of the logo, one character per cell: '#' is letter, ' ' is
// background. Six rows, 72 columns, from column 5.
constexpr int kLetterTop = 4;
constexpr int kLetterLeft = 5;
constexpr int kLetterRows = 6;
constexpr int kLetterColumns = 72;
constexpr const char* kLetters[kLetterRows] = {
    "############   ##########   ####    ####   ###########    ##########  ",
    "############  ####    ####  ####    ####   ####    ####  ####    #### ",
    "    ####      ####    ####  ####    ####   ####    ####  ####    #### ",
    "    ####      ############   ####  ####    ###########   ####    #### ",
    "    ####      ####    ####    ########     ####   ####   ####    #### ",
    "    ####      ####    ####      ####       ####    ####   ##########  ",
};

struct Cell {
  uint8_t character;
  uint8_t attribute;
};

// A letter cell: a top-lit red that darkens downwards.
constexpr Cell LetterCell(int row) {
  // The shades hold less and less of the light red foreground, so the red behind it takes over row
  // by row. The last entry does not survive in the picture: DrawLogo's floor loop replaces that
  // row.
  constexpr Cell kShading[kLetterRows] = {{kUpperHalf, kLightRedOnRed}, {kDarkShade, kLightRedOnRed},
                                          {kMediumShade, kLightRedOnRed}, {kLightShade, kLightRedOnRed},
                                          {kFullBlock, kRed},           {kFullBlock, kRed}};
  return kShading[row];
}

constexpr bool IsLetter(int row, int column) {  // 0-based within the letter block
  // Out-of-range cells count as background, which lets DrawLogo ask for the neighbour at column -1
  // and for one column past the right edge.
  if (row < 0 || row >= kLetterRows || column < 0 || column >= kLetterColumns) return false;
  const char* line = kLetters[row];
  // Walking up to the column finds the end of a line shorter than kLetterColumns before anything
  // behind it is read.
  for (int i = 0; i <= column; ++i)
    if (line[i] == 0) return false;
  return line[column] == '#';
}

constexpr void Put(StatusImage& s, int row, int column, uint8_t character, uint8_t attribute) {
  // Two bytes a cell, from 1-based places: row 11, column 46 is (10 * 80 + 45) * 2 = 1690. There
  // is no range check, but as the picture is a constant expression, a place outside the array
  // stops the build.
  const int at = ((row - 1) * 80 + (column - 1)) * 2;
  s.bytes[at] = character;
  s.bytes[at + 1] = attribute;
}

constexpr void PutText(StatusImage& s, int row, int column, const char* text, uint8_t attribute) {
  for (int i = 0; text[i]; ++i) Put(s, row, column + i, static_cast<uint8_t>(text[i]), attribute);
}

// Both `first` and `last` are included.
constexpr void Blanks(StatusImage& s, int row, int first, int last, uint8_t attribute) {
  for (int c = first; c <= last; ++c) Put(s, row, c, kBlank, attribute);
}

constexpr void DrawTitle(StatusImage& s) {
  Blanks(s, 1, 3, 38, kGrey);
  PutText(s, 1, 3, kTitle, kGrey);
}

// Rows 2-9: a frame open at the bottom (it goes on in rows 10-12); inside,
// a light blue rule and the letters, which cast a shaded shadow to the right
// and stand on a grey floor in the lower half of row 9.
constexpr void DrawLogo(StatusImage& s) {
  // The ground comes first; frame, rule and letters then overwrite parts of it.
  for (int row = 2; row <= 9; ++row) {
    Blanks(s, row, 1, 2, row == 6 ? kWhite : kGrey);
    Blanks(s, row, 3, 78, kGrey);
  }
  for (int c = 3; c <= 78; ++c) Put(s, 2, c, kLowerHalf, kGrey);
  for (int c = 5; c <= 76; ++c) Put(s, 3, c, kUpperHalf, kBlueOnGrey);
  // Entry i of both side tables belongs to row 3 + i, so the seven entries cover rows 3 to 9.
  constexpr uint8_t kLeftSide[7] = {kFullBlock, kFullBlock, kFullBlock, kDarkShade, kDarkShade, kDarkShade, kDarkShade};
  constexpr uint8_t kRightSide[7] = {kFullBlock, kFullBlock, kFullBlock, kFullBlock, kFullBlock, kDarkShade, kDarkShade};
  for (int i = 0; i < 7; ++i) {
    Put(s, 3 + i, 3, kLeftSide[i], kGrey);
    Put(s, 3 + i, 78, kRightSide[i], kGrey);
  }
  for (int r = 0; r < kLetterRows; ++r) {
    // Runs one column past the letters, to screen column 77, so that a letter cell in the last
    // column would still get its shadow.
    for (int c = 0; c <= kLetterColumns; ++c) {
      const int row = kLetterTop + r;
      const int column = kLetterLeft + c;
      if (IsLetter(r, c)) {
        const Cell cell = LetterCell(r);
        Put(s, row, column, cell.character, cell.attribute);
      } else if (IsLetter(r, c - 1)) {
        // Only a background cell directly right of a letter is shaded, so a shadow never covers a
        // letter.
        Put(s, row, column, kLightShade, kGrey);
      }
    }
  }
  // 4 + 6 - 1 = 9, the letters' own last row, so this loop must follow the letter loop. A letter
  // cell becomes a red upper half on grey, a gap a grey lower half on black, which joins them into
  // one floor.
  constexpr int kFloorRow = kLetterTop + kLetterRows - 1;
  for (int c = 0; c < kLetterColumns; ++c) {
    const bool letter = IsLetter(kLetterRows - 1, c);
    Put(s, kFloorRow, kLetterLeft + c, letter ? kUpperHalf : kLowerHalf, letter ? kRedOnGrey : kGrey);
  }
}

constexpr void DrawLabelRow(StatusImage& s) {
  Blanks(s, 10, 1, 2, kGrey);
  Put(s, 10, 3, kMediumShade, kGrey);
  Put(s, 10, 4, kBlank, kGrey);
  PutText(s, 10, 5, "file:", kGrey);
  Blanks(s, 10, 10, 33, kWhite);
  Put(s, 10, 34, kMediumShade, kGrey);
  Put(s, 10, 35, kBlank, kWhite);
  PutText(s, 10, 36, "status:", kGrey);
  Put(s, 10, 43, kBlank, kWhite);
  Put(s, 10, 44, kMediumShade, kGrey);
  Blanks(s, 10, 45, 77, kWhite);
  Put(s, 10, 78, kDarkShade, kGrey);
}

// The placeholders stand at columns 5, 36, 46 and 65, where the field writers later write. The
// numbers are repeated here, so moving a kFile-, kStatus-, kCount- or kTargetFieldColumn means
// moving them too. "files added to " is 15 characters from column 50 and ends right before the
// target at 65.
constexpr void DrawFieldRow(StatusImage& s) {
  Blanks(s, 11, 1, 2, kGrey);
  Put(s, 11, 3, kLightShade, kGrey);
  Put(s, 11, 4, kBlank, kGrey);
  Blanks(s, 11, 5, 33, kWhite);
  PutText(s, 11, 5, "unknown", kWhite);
  Put(s, 11, 34, kLightShade, kGrey);
  Blanks(s, 11, 35, 43, kWhite);
  PutText(s, 11, 36, "unknown", kWhite);
  Put(s, 11, 44, kLightShade, kGrey);
  Blanks(s, 11, 45, 49, kWhite);
  PutText(s, 11, 46, "000", kWhite);
  PutText(s, 11, 50, "files added to ", kGrey);
  Blanks(s, 11, 65, 77, kWhite);
  PutText(s, 11, 65, "unknown", kWhite);
  Put(s, 11, 78, kMediumShade, kGrey);
}

constexpr void DrawBottomFrame(StatusImage& s) {
  Blanks(s, 12, 1, 2, kGrey);
  for (int c = 3; c <= 78; ++c) Put(s, 12, c, kLowerHalf, kGrey);
  // These four replace cells of the line just drawn, so they have to come after it.
  Put(s, 12, 15, kDarkShade, kGrey);
  Put(s, 12, 30, kDarkShade, kGrey);
  Put(s, 12, 69, kDarkShade, kGrey);
  Put(s, 12, 78, kLightShade, kGrey);
}

constexpr StatusImage BuildStatusScreen() {
  StatusImage s{};
  // Gives each of the 2000 cells a blank and a colour; without it, cells that no Draw function
  // touches would hold character 0 in black on black.
  for (int row = 1; row <= 25; ++row) Blanks(s, row, 1, 80, kWhite);
  DrawTitle(s);
  DrawLogo(s);
  DrawLabelRow(s);
  DrawFieldRow(s);
  DrawBottomFrame(s);
  return s;
}

void SetCursorHidden(bool hidden) {
  uint8_t row = 0, column = 0, start_line = 0, end_line = 0;
  pc::BiosReadCursor(0, row, column, start_line, end_line);
  // Bit 5 of the start line switches the cursor off. Only that bit changes, so hiding and showing
  // bring back the same shape: 0x06 becomes 0x26 and then 0x06 again.
  start_line = static_cast<uint8_t>(hidden ? start_line | 0x20 : start_line & ~0x20);
  pc::BiosSetCursorShape(start_line, end_line);
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it the name
// would be local to this source.
constexpr StatusImage StatusScreen = BuildStatusScreen();

void ShowStatusScreen() {
  pc::PutTextScreen(StatusScreen.bytes, kStatusScreenBytes);
}

void HideCursor() { SetCursorHidden(true); }
void ShowCursor() { SetCursorHidden(false); }

void WriteFileField(const char* text, size_t length) {
  char field[kFileFieldWidth];
  const size_t shown = length < kFileFieldShown ? length : kFileFieldShown;
  std::memcpy(field, text, shown);
  // The padding wipes what a longer name left behind: "n/a" is followed by 24 blanks, and a name
  // of 30 characters is cut to 25 and followed by 2.
  std::memset(field + shown, ' ', kFileFieldWidth - shown);
  pc::GotoXY(kFileFieldColumn, kFieldRow);
  pc::ConsoleWrite(field, kFileFieldWidth);
}

void WriteStatusField(const char* word) {
  pc::GotoXY(kStatusFieldColumn, kFieldRow);
  // Reads exactly 7 characters whatever the word, so shorter words must come padded, as "adding "
  // does; this also covers the previous word completely.
  pc::ConsoleWrite(word, kStatusWordLength);
}

void WriteCountField(int16_t count) {
  // The count in decimal, then zeros in front up to three characters.
  char text[8];
  int length = 0;
  char digits[6];
  int n = 0;
  // Widened to int before the sign is dropped, so -32768 becomes 32768 without overflow.
  int value = count < 0 ? -count : count;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  // The sign counts towards the three characters and the zeros go in front of it: 5 gives "005",
  // -7 gives "0-7", and 1234 gets no zeros. The longest text, "-32768", is 6 characters and fits
  // the buffer.
  for (int pad = n + (count < 0 ? 1 : 0); pad < 3; ++pad) text[length++] = '0';
  if (count < 0) text[length++] = '-';
  while (n > 0) text[length++] = digits[--n];
  pc::GotoXY(kCountFieldColumn, kFieldRow);
  pc::ConsoleWrite(text, static_cast<size_t>(length));
}

void WriteTargetField(const char* text, size_t length) {
  // Neither cut nor padded: 16 characters fill the row from column 65 to column 80.
  pc::GotoXY(kTargetFieldColumn, kFieldRow);
  pc::ConsoleWrite(text, length);
}

}  // namespace collection
