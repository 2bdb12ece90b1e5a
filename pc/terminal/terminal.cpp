#include "pc/terminal/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/console.h"
#include "pc/textscreen.h"
#include "pc/wallclock.h"

namespace pc {

namespace {

constexpr int kColumns = Vga::kTextColumns;
constexpr int kRows = Vga::kTextRows;
constexpr int kCells = kColumns * kRows;
// Lateness up to this much (sleep overshoot, a little work) is made up by
// the next wait; more than this and the next wait is counted from now.
constexpr int64_t kCatchUpNs = 2'000'000;

// The CGA colour numbers as the terminal's ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

volatile sig_atomic_t g_break_requested = 0;
struct sigaction g_old_interrupt {};
struct sigaction g_old_pipe {};
struct sigaction g_old_file_size {};

void OnInterrupt(int) { g_break_requested = 1; }

// The screen is mirrored only on a terminal that holds all of it; a smaller
// one (or none) gets plain lines. A terminal that does not tell its size is
// taken to be large enough.
bool MirrorsScreen() {
  if (!isatty(STDOUT_FILENO)) return false;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return true;
  return size.ws_col >= kColumns && size.ws_row >= kRows;
}

// The terminal says it shows 24-bit colour.
bool HasTrueColour() {
  const char* colorterm = std::getenv("COLORTERM");
  return colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// A 6-bit DAC component as 8 bits: 0, 21, 42, 63 give 00h, 55h, AAh, FFh.
int Dac8(uint8_t value) { return (value * 255 + 31) / 63; }

void AppendGlyph(std::string& out, uint8_t code) {
  char bytes[4];
  const size_t n = EncodeUtf8(code == 0 ? U' ' : Cp437ToUnicode(code), bytes);
  out.append(bytes, n);
}

}  // namespace

TerminalBackend::TerminalBackend()
    : mode_(MirrorsScreen() ? Mode::kInline : Mode::kPlain), true_colour_(HasTrueColour()) {
  // Without SA_RESTART: an open or read that waits (a FIFO without a writer,
  // a terminal's input) returns, and the break is acted on.
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, &g_old_interrupt);
  // A reader of our output that goes away must not end the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_old_pipe);
  // Nor a limit on the size of the files it writes (ulimit -f): the write
  // past it fails (EFBIG), which the file layer reports as a full disk.
  sigaction(SIGXFSZ, &ignore, &g_old_file_size);
}

TerminalBackend::~TerminalBackend() {
  ShowTypedKeys();
  sigaction(SIGINT, &g_old_interrupt, nullptr);
  sigaction(SIGPIPE, &g_old_pipe, nullptr);
  sigaction(SIGXFSZ, &g_old_file_size, nullptr);
}

void TerminalBackend::Begin(Machine& m) { std::memcpy(seen_, m.Video().Text(), sizeof seen_); }

void TerminalBackend::PollBreak(Machine& m) {
  if (!g_break_requested) return;
  g_break_requested = 0;
  m.PressBreak();
  // The terminal has echoed the key ("^C") where its cursor stood.
  if (mode_ == Mode::kScreen) screen_stale_ = true;
}

void TerminalBackend::Advance(Machine& m, Units to) {
  PollBreak(m);
  const int64_t now = MonotonicNs();
  if (!paced_ || now - deadline_ns_ > kCatchUpNs) deadline_ns_ = now;
  paced_ = true;
  deadline_ns_ += UnitsToNs(to - m.Now());
  SleepUntilNs(deadline_ns_);
  Backend::Advance(m, to);
  PollBreak(m);
}

void TerminalBackend::TextChanged(Machine& m) {
  PollBreak(m);
  switch (mode_) {
    case Mode::kPlain:
      if (m.Video().cursor_row != plain_row_ || m.Video().cursor_column != plain_column_) {
        plain_line_.clear();  // the cursor was moved: a new piece of text begins
        plain_row_ = m.Video().cursor_row;
        plain_column_ = m.Video().cursor_column;
      }
      break;
    case Mode::kInline:
      InlineChanged(m);
      break;
    case Mode::kScreen:
      DrawChanges(m);
      break;
  }
  Flush();
}

void TerminalBackend::ConsoleText(Machine& m, const char* text, size_t n) {
  PollBreak(m);
  if (mode_ == Mode::kPlain) PlainText(m, text, n);
  if (mode_ == Mode::kInline) {
    InlineText(m, text, n, TextAttr());
    console_text_came_ = true;
  }
}

void TerminalBackend::StandardOutput(Machine& m, const char* text, size_t n) {
  if (mode_ != Mode::kPlain) return;  // the screen shows it already
  out_ += plain_line_;
  plain_line_.clear();
  for (size_t i = 0; i < n; ++i)
    if (text[i] != '\r') out_ += text[i];
  plain_row_ = m.Video().cursor_row;
  plain_column_ = m.Video().cursor_column;
  Flush();
}

void TerminalBackend::StandardInputOpened(Machine&) { ShowTypedKeys(); }

void TerminalBackend::PollInput(Machine& m) { PollBreak(m); }

void TerminalBackend::HideTypedKeys() {
  if (echo_hidden_ || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_termios_) != 0) return;
  termios quiet = saved_termios_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  echo_hidden_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
}

void TerminalBackend::ShowTypedKeys() {
  if (!echo_hidden_) return;
  echo_hidden_ = false;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios_);
}

void TerminalBackend::Restore(Machine& m) {
  ShowTypedKeys();
  switch (mode_) {
    case Mode::kPlain:
      if (!plain_line_.empty()) out_ += plain_line_ + "\n";
      plain_line_.clear();
      break;
    case Mode::kInline:
      out_ += "\x1b[0m\x1b[?25h";
      break;
    case Mode::kScreen:
      PlaceCursor(m);
      out_ += "\x1b[0m\x1b[?25h";
      break;
  }
  sgr_attribute_ = -1;
  Flush();
}

// --- plain lines ---

void TerminalBackend::PlainText(Machine& m, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    switch (text[i]) {
      case '\r':
      case '\a':
        break;
      case '\n':
        out_ += plain_line_;
        out_ += '\n';
        plain_line_.clear();
        break;
      case '\b':
        if (!plain_line_.empty()) plain_line_.pop_back();
        break;
      default:
        plain_line_ += text[i];
    }
  }
  plain_row_ = m.Video().cursor_row;
  plain_column_ = m.Video().cursor_column;
  Flush();
}

// --- console text in place, before a whole screen is shown ---

void TerminalBackend::InlineText(Machine& m, const char* text, size_t n, uint8_t attribute) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case '\a':
        break;
      case '\b':
        out_ += '\b';
        break;
      case '\r':
        out_ += '\r';
        break;
      case '\n':
        out_ += "\x1b" "D";  // index: one row down, scrolling at the bottom
        break;
      default:
        SetAttribute(m, attribute);
        AppendGlyph(out_, c);
    }
  }
  Flush();
}

// Text memory changed without console text: the cursor shape or place, a
// clear to the end of the row, or a whole new screen.
void TerminalBackend::InlineChanged(Machine& m) {
  const uint8_t* text = m.Video().Text();
  if (console_text_came_) {
    console_text_came_ = false;
    std::memcpy(seen_, text, sizeof seen_);
    ShowCursorShape(m);
    return;
  }
  int first_row = -1, last_row = -1;
  for (int row = 0; row < kRows; ++row) {
    if (std::memcmp(seen_ + row * kColumns * 2, text + row * kColumns * 2, kColumns * 2) != 0) {
      if (first_row < 0) first_row = row;
      last_row = row;
    }
  }
  std::memcpy(seen_, text, sizeof seen_);
  if (first_row < 0) {
    ShowCursorShape(m);
  } else if (first_row == last_row && first_row == m.Video().cursor_row) {
    SetAttribute(m, TextAttr());
    out_ += "\x1b[K";
  } else {
    mode_ = Mode::kScreen;
    HideTypedKeys();
    DrawScreen(m);
  }
}

// --- the mirrored screen ---

void TerminalBackend::DrawScreen(Machine& m) {
  out_ += "\x1b[0m\x1b[H\x1b[2J";
  sgr_attribute_ = -1;
  drawn_row_ = drawn_column_ = -1;
  const uint8_t* text = m.Video().Text();
  for (int cell = 0; cell < kCells; ++cell)
    DrawCell(m, cell / kColumns, cell % kColumns, text[cell * 2], text[cell * 2 + 1]);
  std::memcpy(shown_, text, sizeof shown_);
  PlaceCursor(m);
  ShowCursorShape(m);
}

void TerminalBackend::DrawChanges(Machine& m) {
  if (screen_stale_) {
    screen_stale_ = false;
    DrawScreen(m);
    return;
  }
  const uint8_t* text = m.Video().Text();
  for (int cell = 0; cell < kCells; ++cell) {
    if (text[cell * 2] == shown_[cell * 2] && text[cell * 2 + 1] == shown_[cell * 2 + 1]) continue;
    DrawCell(m, cell / kColumns, cell % kColumns, text[cell * 2], text[cell * 2 + 1]);
    shown_[cell * 2] = text[cell * 2];
    shown_[cell * 2 + 1] = text[cell * 2 + 1];
  }
  PlaceCursor(m);
  ShowCursorShape(m);
}

void TerminalBackend::DrawCell(Machine& m, int row, int column, uint8_t character, uint8_t attribute) {
  if (row != drawn_row_ || column != drawn_column_) {
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
    out_ += move;
  }
  SetAttribute(m, attribute);
  AppendGlyph(out_, character);
  drawn_row_ = row;
  drawn_column_ = column + 1;
  if (drawn_column_ == kColumns) drawn_row_ = -1;  // the terminal may wrap or not
}

void TerminalBackend::PlaceCursor(Machine& m) {
  const int row = m.Video().cursor_row;
  const int column = m.Video().cursor_column;
  if (row == drawn_row_ && column == drawn_column_) return;
  char move[32];
  std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
  out_ += move;
  drawn_row_ = row;
  drawn_column_ = column;
}

void TerminalBackend::SetAttribute(Machine& m, uint8_t attribute) {
  if (attribute == sgr_attribute_) return;
  sgr_attribute_ = attribute;
  const int foreground = attribute & 15;
  const int background = attribute >> 4 & 7;
  // In place at the prompt a black background is the terminal's own.
  const bool own_background = background == 0 && mode_ == Mode::kInline;
  char sgr[64];
  if (true_colour_) {
    // The colours as the VGA shows them: attribute controller, then DAC.
    const Vga& v = m.Video();
    const uint8_t* fg = v.Dac() + v.TextColourDacIndex(foreground) * 3;
    const uint8_t* bg = v.Dac() + v.TextColourDacIndex(background) * 3;
    int n = std::snprintf(sgr, sizeof sgr, "\x1b[0;38;2;%d;%d;%d", Dac8(fg[0]), Dac8(fg[1]), Dac8(fg[2]));
    n += own_background ? std::snprintf(sgr + n, sizeof sgr - n, ";49")
                        : std::snprintf(sgr + n, sizeof sgr - n, ";48;2;%d;%d;%d", Dac8(bg[0]), Dac8(bg[1]), Dac8(bg[2]));
    std::snprintf(sgr + n, sizeof sgr - n, "%sm", attribute & 0x80 ? ";5" : "");
  } else {
    const int fg = foreground < 8 ? 30 + kAnsiColour[foreground] : 90 + kAnsiColour[foreground - 8];
    const int bg = own_background ? 49 : 40 + kAnsiColour[background];
    std::snprintf(sgr, sizeof sgr, "\x1b[0;%d;%d%sm", fg, bg, attribute & 0x80 ? ";5" : "");
  }
  out_ += sgr;
}

void TerminalBackend::ShowCursorShape(Machine& m) {
  const int visible = m.Video().CursorVisible() ? 1 : 0;
  if (visible == cursor_visible_) return;
  cursor_visible_ = visible;
  out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
}

void TerminalBackend::Flush() {
  size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nobody reads what we show: the program goes on
    done += static_cast<size_t>(n);
  }
  out_.clear();
}

}  // namespace pc
