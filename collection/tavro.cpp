#include "collection/tavro.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "collection/blockend.h"
#include "collection/statusscreen.h"
#include "pc/console.h"
#include "pc/dosfile.h"
#include "pc/run.h"

namespace collection {

namespace {

// Console colours.
constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kDarkGrey = 8;
constexpr uint8_t kLightGreen = 10;
constexpr uint8_t kLightRed = 12;
constexpr uint8_t kWhite = 15;

// Exit status of a run that could not use a file it was given.
constexpr uint8_t kStatusFileUnusable = 2;

constexpr char kListFileName[] = "tavro.lst";
// The name as DOS archives carry it; on a system whose names keep their
// case it is another name, looked for when the first is missing.
constexpr char kListFileNameCapitals[] = "TAVRO.LST";

constexpr int kMessageColumn = 3;
constexpr int kAppendedColumn = 1;

// Waits of list mode, in milliseconds.
constexpr uint32_t kOpeningMs = 30;
constexpr uint32_t kReadingMs = 10;
constexpr uint32_t kReadMs = 50;
constexpr uint32_t kWritingMs = 10;
constexpr uint32_t kClosingMs = 30;
constexpr uint32_t kFailedMs = 1000;

// A word of the command tail, in place.
struct Word {
  const char* chars;
  size_t length;
};

struct TavroState {
  int word_count;
  Word output_name;
  Word second_argument;
  // The current name: one line of the list; name_whole is false while the
  // line goes on beyond the buffer (no path is that long).
  char name[pc::kMaxPathBytes];
  size_t name_length;
  bool name_whole;
  int16_t added_count;
  bool entry_failed;
  pc::TextFile list_file;
  pc::TextFile collection_file;
  pc::TextFile input_file;
};
TavroState g;

void ResetState() {
  g.word_count = 0;
  g.output_name = Word{"", 0};
  g.second_argument = Word{"", 0};
  g.name_length = 0;
  g.name_whole = true;
  g.added_count = 0;
  g.entry_failed = false;
  pc::Discard(g.list_file);
  pc::Discard(g.collection_file);
  pc::Discard(g.input_file);
}

bool IsSeparator(char c) { return static_cast<uint8_t>(c) <= 0x20; }

// The words of the command tail: runs of characters above 20h.
void ReadArguments() {
  const char* p = pc::CommandTail();
  for (;;) {
    while (*p && IsSeparator(*p)) ++p;
    if (!*p) return;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    const Word w{start, static_cast<size_t>(p - start)};
    if (g.word_count == 0) g.output_name = w;
    if (g.word_count == 1) g.second_argument = w;
    ++g.word_count;
  }
}

bool WordIs(const Word& w, const char* text) {
  return w.length == std::strlen(text) && std::memcmp(w.chars, text, w.length) == 0;
}

bool AsksForHelp() {
  return g.word_count == 1 &&
         (WordIs(g.output_name, "-h") || WordIs(g.output_name, "--help") || WordIs(g.output_name, "/?"));
}

void Say(const char* text) { pc::ConsoleWrite(text); }
void Say(const Word& w) { pc::ConsoleWrite(w.chars, w.length); }

void UsageLine(uint8_t colour, const char* text) {
  pc::TextColor(colour);
  Say(text);
  pc::ConsoleWriteLn();
}

void WriteUsage() {
  pc::ConsoleWriteLn();
  UsageLine(kLightGrey, "Tavrobind v1.2 by zephyrus");
  UsageLine(kWhite, "------------------------------------");
  UsageLine(kLightGrey, "usage:");
  UsageLine(kCyan, "tavro.exe <output filename>");
  UsageLine(kWhite, "or");
  UsageLine(kCyan, "tavro.exe <output filename> +<filename>");
  UsageLine(kLightGrey, "eg: tavro.exe output.ans");
}

void MessageAt(int column, uint8_t colour) {
  pc::GotoXY(column, kMessageRow);
  pc::TextColor(colour);
}

void Finish(uint8_t status) {
  ShowCursor();
  if (status != 0) pc::Halt(status);
}

void WriteBlockEnd() { pc::WriteText(g.collection_file, kBlockEnd.bytes, kBlockEndLength); }

// Copies the input's current line from its next piece on, and its line end.
void CopyRestOfLine() {
  size_t n = 0;
  bool ended;
  do {
    ended = pc::ReadLinePiece(g.input_file, pc::LinePieceBuffer(), pc::kLinePieceBytes, n);
    pc::WriteText(g.collection_file, pc::LinePieceBuffer(), n);
  } while (!ended);
}

// --- append mode ---

// The output could not be opened for reading: nothing is created.
void OutputMissing() {
  pc::TextColor(kWhite);
  WriteCountField(0);
  WriteFileField("unknown", 7);
  WriteStatusField("unknown");
  MessageAt(kMessageColumn, kLightRed);
  Say("file: ");
  Say(g.output_name);
  Say(" does not exist.");
  pc::ConsoleWriteLn();
  pc::ConsoleWriteLn();
  Finish(kStatusFileUnusable);
}

// The input cannot be added; the output, open for reading only, is left as it was.
void InputUnusable(const Word& input, const char* why) {
  MessageAt(kMessageColumn, kLightRed);
  Say("file: ");
  Say(input);
  Say(why);
  pc::ConsoleWriteLn();
  pc::Close(g.collection_file);
  pc::ConsoleWriteLn();
  Finish(kStatusFileUnusable);
}

void AppendMode() {
  const Word input{g.second_argument.chars + 1, g.second_argument.length - 1};
  if (!pc::TryReset(g.collection_file, g.output_name.chars, g.output_name.length)) {
    OutputMissing();
    return;
  }
  if (!pc::TryReset(g.input_file, input.chars, input.length)) {
    InputUnusable(input, " does not exist.");
    return;
  }
  if (pc::SameFile(g.input_file, g.collection_file)) {
    pc::Close(g.input_file);
    InputUnusable(input, " is the output file.");
    return;
  }
  pc::Close(g.collection_file);
  pc::Append(g.collection_file, g.output_name.chars, g.output_name.length);

  pc::TextColor(kWhite);
  WriteFileField(input.chars, input.length);
  WriteStatusField("adding ");
  WriteCountField(1);
  WriteTargetField(g.output_name.chars, g.output_name.length);
  pc::CopyText(g.input_file, g.collection_file);
  WriteBlockEnd();

  MessageAt(kAppendedColumn, kLightGrey);
  Say("file: ");
  Say(input);
  Say(" appended to ");
  Say(g.output_name);
  pc::ConsoleWriteLn();
  pc::ConsoleWriteLn();
  pc::Close(g.input_file);
  pc::Close(g.collection_file);
  Finish(0);
}

// --- list mode ---

void ReadName() { g.name_whole = pc::ReadNameLinePiece(g.list_file, g.name, sizeof g.name, g.name_length); }

bool OpenEntry() {
  return g.name_length > 0 && g.name_whole && pc::TryReset(g.input_file, g.name, g.name_length);
}

// The entry adds nothing: "failed ", and the message with the whole name.
void FailEntry(const char* why) {
  pc::TextColor(kDarkGrey);
  WriteStatusField("failed ");
  MessageAt(kMessageColumn, kLightRed);
  pc::ClrEol();
  Say("file: '");
  pc::ConsoleWrite(g.name, g.name_length);
  while (!g.name_whole) {
    ReadName();
    pc::ConsoleWrite(g.name, g.name_length);
  }
  Say(why);
  pc::ConsoleWriteLn();
  pc::Delay(kFailedMs);
  g.entry_failed = true;
}

void CopyEntry() {
  while (!pc::Eof(g.input_file)) {
    pc::TextColor(kWhite);
    WriteStatusField("reading");
    pc::Delay(kReadingMs);
    size_t n = 0;
    const bool ended = pc::ReadLinePiece(g.input_file, pc::LinePieceBuffer(), pc::kLinePieceBytes, n);
    pc::Delay(kReadMs);
    pc::TextColor(kLightGrey);
    WriteStatusField("writing");
    pc::Delay(kWritingMs);
    pc::WriteText(g.collection_file, pc::LinePieceBuffer(), n);
    if (!ended) CopyRestOfLine();
    pc::WriteLineEnd(g.collection_file);
  }
}

void AddEntry() {
  ReadName();
  pc::TextColor(kLightGreen);
  WriteStatusField("opening");
  pc::Delay(kOpeningMs);
  if (!OpenEntry()) {
    FailEntry("' does not exist.");
    return;
  }
  if (pc::SameFile(g.input_file, g.collection_file)) {
    pc::Close(g.input_file);
    FailEntry("' is the output file.");
    return;
  }
  g.added_count = static_cast<int16_t>(g.added_count + 1);
  pc::TextColor(kWhite);
  WriteFileField(g.name, g.name_length);
  CopyEntry();
  WriteBlockEnd();
  pc::Flush(g.collection_file);  // a finished entry is on disk, whatever stops the run
  pc::TextColor(kWhite);
  WriteCountField(g.added_count);
  WriteTargetField(g.output_name.chars, g.output_name.length);
  pc::TextColor(kLightRed);
  WriteStatusField("closing");
  pc::Delay(kClosingMs);
  pc::Close(g.input_file);
}

void ListMode() {
  if (!pc::TryReset(g.list_file, kListFileName, sizeof kListFileName - 1) &&
      !pc::TryReset(g.list_file, kListFileNameCapitals, sizeof kListFileNameCapitals - 1)) {
    MessageAt(kMessageColumn, kWhite);
    Say("TAVRO.LST does not exist, please read TAVRO.DOC");
    pc::ConsoleWriteLn();
    Finish(kStatusFileUnusable);
    return;
  }
  // Creating the output would empty the list itself when the two are one file.
  if (pc::TryReset(g.collection_file, g.output_name.chars, g.output_name.length)) {
    const bool same = pc::SameFile(g.list_file, g.collection_file);
    pc::Close(g.collection_file);
    if (same) {
      pc::Close(g.list_file);
      MessageAt(kMessageColumn, kWhite);
      Say("TAVRO.LST is the output file.");
      pc::ConsoleWriteLn();
      Finish(kStatusFileUnusable);
      return;
    }
  }
  pc::Rewrite(g.collection_file, g.output_name.chars, g.output_name.length);
  while (!pc::Eof(g.list_file)) AddEntry();

  pc::TextColor(kWhite);
  WriteFileField("n/a", 3);
  WriteStatusField("n/a    ");
  MessageAt(kMessageColumn, kLightGrey);
  pc::ClrEol();
  Say("file: ");
  Say(g.output_name);
  Say(" written.");
  pc::Close(g.collection_file);
  pc::ConsoleWriteLn();
  pc::ConsoleWriteLn();
  Finish(g.entry_failed ? kStatusFileUnusable : 0);
}

}  // namespace

void TavroMain() {
  ResetState();
  HideCursor();
  ReadArguments();
  if (g.word_count == 0 || AsksForHelp()) {
    WriteUsage();
    ShowCursor();
    return;
  }
  ShowStatusScreen();
  if (g.second_argument.length > 0 && g.second_argument.chars[0] == '+') {
    AppendMode();
  } else {
    ListMode();
  }
}

}  // namespace collection
