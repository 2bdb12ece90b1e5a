// The terminal backend: runs a text-mode program in a shell's terminal.
//
// When standard output is a terminal of at least 80x25, the program's console
// writes appear in place at the terminal's cursor, with their colours, until
// the program puts a whole screen into text memory at once; from then on the
// emulated 80x25 screen is mirrored into the terminal's top 25 rows as it
// changes (code page 437 shown as UTF-8), and the terminal's cursor follows
// the emulated one. Colours are the VGA's exact ones as 24-bit SGR where
// COLORTERM is "truecolor" or "24bit", the 16 standard SGR colours otherwise.
// When standard output is not a terminal, or a terminal too small for the
// screen, no escape sequence is written: every line the console ends comes
// out as a plain line, and the run-time error report as it is, behind the
// unfinished line it follows on the screen.
//
// Virtual time is paced against the wall clock; Ctrl-C (SIGINT) is the break
// key, and it ends a call that waits (it is installed without SA_RESTART).
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include <termios.h>

#include "pc/machine.h"

namespace pc {

class TerminalBackend : public Backend {
 public:
  // Looks at standard output and installs the SIGINT handler.
  TerminalBackend();
  // Puts the SIGINT handler back.
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Before the program runs: takes note of the screen it starts on.
  void Begin(Machine& m);
  // At the program's end: the terminal's cursor where the emulated one is,
  // colours back to the terminal's own, the cursor visible.
  void Restore(Machine& m);

  void Advance(Machine& m, Units to) override;
  void TextChanged(Machine& m) override;
  void ConsoleText(Machine& m, const char* text, size_t n) override;
  void StandardOutput(Machine& m, const char* text, size_t n) override;
  void StandardInputOpened(Machine& m) override;
  void PollInput(Machine& m) override;

 private:
  enum class Mode : uint8_t { kPlain, kInline, kScreen };

  void PollBreak(Machine& m);
  void InlineText(Machine& m, const char* text, size_t n, uint8_t attribute);
  void InlineChanged(Machine& m);
  void PlainText(Machine& m, const char* text, size_t n);
  void DrawScreen(Machine& m);
  void DrawChanges(Machine& m);
  void DrawCell(Machine& m, int row, int column, uint8_t character, uint8_t attribute);
  void PlaceCursor(Machine& m);
  void SetAttribute(Machine& m, uint8_t attribute);
  void ShowCursorShape(Machine& m);
  void Flush();
  void HideTypedKeys();
  void ShowTypedKeys();

  Mode mode_;
  bool true_colour_;  // COLORTERM says 24-bit: the VGA's own colours
  std::string out_;
  uint8_t shown_[4000] = {};  // the cells as the terminal shows them (screen mode)
  uint8_t seen_[4000] = {};   // text memory at the last hook (inline mode)
  bool console_text_came_ = false;
  bool screen_stale_ = false;  // the terminal wrote on the screen itself: draw it anew
  int sgr_attribute_ = -1;    // the terminal's current colours; -1: its own
  int cursor_visible_ = -1;   // the terminal's cursor as last set; -1: untouched
  int drawn_row_ = -1, drawn_column_ = -1;  // where the terminal's cursor stands
  std::string plain_line_;    // plain mode: the console's line so far
  int plain_row_ = -1, plain_column_ = -1;  // where that text left the cursor
  int64_t deadline_ns_ = 0;   // the wall-clock moment of the last Advance
  bool paced_ = false;
  // While the screen is mirrored, keys typed ahead stay in the terminal's
  // queue unseen, as in the keyboard buffer, instead of being echoed onto it.
  bool echo_hidden_ = false;
  termios saved_termios_{};
};

}  // namespace pc
