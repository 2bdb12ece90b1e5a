// The status screen: an 80x25 text picture (code page 437 characters and
// attributes) with four fields in row 11 and the message line in row 13.
#pragma once
#include <cstddef>
#include <cstdint>

namespace collection {

constexpr int kStatusScreenBytes = 4000;  // 25 rows of 80 cells, character then attribute

struct StatusImage {
  uint8_t bytes[kStatusScreenBytes];
};
extern const StatusImage StatusScreen;

// Field places (1-based column and row).
constexpr int kFieldRow = 11;
constexpr int kFileFieldColumn = 5;
constexpr int kStatusFieldColumn = 36;
constexpr int kCountFieldColumn = 46;
constexpr int kTargetFieldColumn = 65;
constexpr int kMessageRow = 13;
constexpr int kFileFieldShown = 25;  // characters of a name shown
constexpr int kFileFieldWidth = 27;  // cells the field text covers
constexpr int kStatusWordLength = 7;

// Puts the whole picture on the screen in one copy; the cursor and the
// console colour stay as they were.
void ShowStatusScreen();
void HideCursor();
void ShowCursor();

// The field writes, in the console's current colour.
void WriteFileField(const char* text, size_t length);   // first 25 characters, blanks to 27
void WriteStatusField(const char* word);                // one of the 7-character step words
void WriteCountField(int16_t count);                     // decimal, at least three digits
void WriteTargetField(const char* text, size_t length);  // unchanged, from column 65

}  // namespace collection
