// hsccompile SOURCE.hsct OUT.hsc
// Compiles a tune written as text (instruments with named register fields,
// tracker-style pattern rows, an order list) into an HSC-Tracker module.
// The format is described in docs/MUSIC.md.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a tune written as text into the bytes of a module: instrument records, then the order
// list, then the patterns. Compile reads the source line by line and acts on the first word. An
// instrument or pattern heading selects the record or pattern that the lines after it fill in.
// Faults are thrown as CompileError from wherever they are found and printed by main. The output
// file is opened after compiling has succeeded, so a source with an error leaves an existing
// module untouched.
constexpr int kInstruments = 128;
constexpr int kInstrumentBytes = 12;
constexpr int kOrderPositions = 51;
constexpr int kPatterns = 128;
constexpr int kRows = 64;
constexpr int kChannels = 9;
// 64 rows of 9 cells at 2 bytes each make 1152 bytes; a cell is a note byte followed by an effect
// byte.
constexpr int kPatternBytes = kRows * kChannels * 2;

struct CompileError {
  // 0 stands for a fault of the whole source, such as a missing order list; main then prints the
  // message without a line number.
  int line;
  std::string message;
};

struct Module {
  std::array<uint8_t, kInstruments * kInstrumentBytes> instruments{};
  std::array<uint8_t, kOrderPositions> order{};
  // Grows to the highest pattern number seen, which can create entries the source has not defined
  // yet; pattern_defined tells those gaps from real patterns.
  std::vector<std::array<uint8_t, kPatternBytes>> patterns;
  std::array<bool, kPatterns> pattern_defined{};
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) {
    // A bar is decoration between cells and is dropped when it stands alone, so it does not count
    // as a cell; a bar attached to other text stays part of that word.
    if (w == "|") continue;
    words.push_back(w);
  }
  return words;
}

// A comment runs from a '#' that begins a word ("G#4" is a note) to the line's end.
std::string StripComment(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  }
  return line;
}

// Accepts text that is a number from end to end and lies within low to high, both included. The
// name in what goes into the message.
int Number(const std::string& text, int low, int high, int line, const char* what, int base = 10) {
  size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used, base);
  } catch (...) {
    // Covers text without a number as well as one too large for long. A count of 0 cannot equal
    // the length of non-empty text, so the test below rejects both; empty text needs its own check
    // because there the two are equal.
    used = 0;
  }
  if (used != text.size() || text.empty()) throw CompileError{line, std::string("bad ") + what + " '" + text + "'"};
  if (value < low || value > high) {
    throw CompileError{line, std::string(what) + " " + text + " is outside " + std::to_string(low) + "-" +
                                 std::to_string(high)};
  }
  return static_cast<int>(value);
}

// --- instruments ---------------------------------------------------------------

// An operator's fields: name -> (byte within the 4 operator bytes, shift, width).
struct Field {
  int reg;    // 0: 20h, 1: 40h, 2: 60h, 3: 80h, 4: E0h
  int shift;
  int bits;
};

const std::map<std::string, Field>& OperatorFields() {
  static const std::map<std::string, Field> fields = {
      {"am", {0, 7, 1}},     {"vib", {0, 6, 1}},     {"sus", {0, 5, 1}},   {"ksr", {0, 4, 1}},
      {"mult", {0, 0, 4}},   {"ksl", {1, 6, 2}},     {"level", {1, 0, 6}}, {"attack", {2, 4, 4}},
      {"decay", {2, 0, 4}},  {"sustain", {3, 4, 4}}, {"release", {3, 0, 4}}, {"wave", {4, 0, 2}},
  };
  // The map is built once, so each call returns the same object; OperatorLine depends on that when
  // it compares find() from one call with end() from another.
  return fields;
}

// Record bytes of each operator register: carrier, modulator.
constexpr int kCarrierByte[5] = {0, 2, 4, 6, 9};
// Bytes 8 and 11 are in neither table, because ChannelLine writes those.
constexpr int kModulatorByte[5] = {1, 3, 5, 7, 10};

std::pair<std::string, std::string> KeyValue(const std::string& word, int line) {
  const size_t eq = word.find('=');
  // Both sides of the first '=' must be non-empty. A second '=' ends up in the value, where Number
  // refuses it.
  if (eq == std::string::npos || eq == 0 || eq + 1 == word.size())
    throw CompileError{line, "expected NAME=VALUE, got '" + word + "'"};
  return {word.substr(0, eq), word.substr(eq + 1)};
}

void OperatorLine(uint8_t* rec, const std::vector<std::string>& words, bool carrier, int line) {
  // Word 0 is the line's heading, so the fields start at 1.
  for (size_t i = 1; i < words.size(); ++i) {
    const auto [key, value] = KeyValue(words[i], line);
    const auto it = OperatorFields().find(key);
    if (it == OperatorFields().end()) throw CompileError{line, "unknown operator field '" + key + "'"};
    const Field f = it->second;
    const int v = Number(value, 0, (1 << f.bits) - 1, line, key.c_str());
    uint8_t& byte = rec[carrier ? kCarrierByte[f.reg] : kModulatorByte[f.reg]];
    // Replaces just this field's bits, so fields that share a byte can come in any order and a
    // repeated field takes its last value. For the carrier, ksl=1 puts 40h in byte 2, and level=20
    // then makes it 54h.
    const uint8_t mask = static_cast<uint8_t>(((1 << f.bits) - 1) << f.shift);
    byte = static_cast<uint8_t>((byte & ~mask) | (v << f.shift));
  }
}

void ChannelLine(uint8_t* rec, const std::vector<std::string>& words, int line) {
  for (size_t i = 1; i < words.size(); ++i) {
    const auto [key, value] = KeyValue(words[i], line);
    if (key == "feedback") {
      // The shift binds tighter than the OR, so the value lands in bits 1 to 3: feedback=5 gives
      // 0Ah. The mask F1h keeps the connection in bit 0.
      rec[8] = static_cast<uint8_t>((rec[8] & 0xF1) | Number(value, 0, 7, line, "feedback") << 1);
    } else if (key == "connection") {
      rec[8] = static_cast<uint8_t>((rec[8] & 0xFE) | Number(value, 0, 1, line, "connection"));
    } else if (key == "finetune") {
      // Takes the upper four bits and sets the rest of the byte to 0: finetune=3 gives 30h.
      rec[11] = static_cast<uint8_t>(Number(value, 0, 15, line, "finetune") << 4);
    } else {
      throw CompileError{line, "unknown channel field '" + key + "'"};
    }
  }
}

// --- patterns --------------------------------------------------------------------

std::optional<int> NoteNumber(const std::string& cell) {
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (cell.size() != 3 || cell[2] < '0' || cell[2] > '7') return std::nullopt;
  for (int s = 0; s < 12; ++s) {
    // Counting starts at 1 because 0 is the empty cell: C-0 is 1, C-4 is 4 * 12 + 0 + 1 = 49, and
    // B-7 is 96 (60h), the highest.
    if (cell.compare(0, 2, kNames[s]) == 0) return (cell[2] - '0') * 12 + s + 1;
  }
  return std::nullopt;
}

// A cell: "---" (nothing), "off" (key off), a note "C-4" ... "B-7", or
// "iNN" (instrument change to NN, decimal); optionally "/XX" with the effect
// byte in hex.
std::pair<uint8_t, uint8_t> Cell(const std::string& text, int line) {
  std::string note = text;
  uint8_t effect = 0;
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    note = text.substr(0, slash);
    // Number also refuses a slash with nothing after it. "C-4/1F" becomes the bytes 31h 1Fh.
    effect = static_cast<uint8_t>(Number(text.substr(slash + 1), 0, 255, line, "effect", 16));
  }
  if (note == "---") return {0x00, effect};
  if (note == "off") return {0x7F, effect};
  if (note.size() > 1 && note[0] == 'i') {
    // The instrument number occupies the effect byte, so the cell has no room for both; "i12"
    // becomes 80h 0Ch.
    if (slash != std::string::npos) throw CompileError{line, "an instrument change takes no effect: '" + text + "'"};
    return {0x80, static_cast<uint8_t>(Number(note.substr(1), 0, 127, line, "instrument"))};
  }
  const std::optional<int> n = NoteNumber(note);
  if (!n || *n > 0x60) throw CompileError{line, "unknown note '" + note + "'"};
  return {static_cast<uint8_t>(*n), effect};
}

// Fills one row of the selected pattern. Rows may come in any order; one that is left out stays
// zero, which is a row of empty cells, and one given twice keeps the later cells.
void RowLine(std::array<uint8_t, kPatternBytes>& pattern, const std::vector<std::string>& words, int line) {
  const int row = Number(words[0], 0, kRows - 1, line, "row");
  if (words.size() != 1 + kChannels) {
    throw CompileError{line, "row " + words[0] + " has " + std::to_string(words.size() - 1) + " cells, expected 9"};
  }
  for (int c = 0; c < kChannels; ++c) {
    const auto [note, effect] = Cell(words[1 + c], line);
    // A row is 9 * 2 = 18 bytes, so row 2, channel 3 starts at 2 * 18 + 3 * 2 = 42.
    pattern[row * 18 + c * 2] = note;
    pattern[row * 18 + c * 2 + 1] = effect;
  }
}

// --- order list --------------------------------------------------------------------

// Entries: a pattern number, "loop" (back to position 0, FFh) or "goto:N"
// (80h + N). Positions after the last entry hold FFh.
void OrderLine(Module& m, const std::vector<std::string>& words, int line) {
  // Must come before the loop, which writes one array element per word without a further bounds
  // check.
  if (words.size() - 1 > kOrderPositions) throw CompileError{line, "the order list holds at most 51 positions"};
  // An order line without entries leaves FFh at position 0, which CheckOrder then refuses.
  m.order.fill(0xFF);
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    uint8_t entry;
    if (w == "loop") {
      entry = 0xFF;
    } else if (w.rfind("goto:", 0) == 0) {
      entry = static_cast<uint8_t>(0x80 + Number(w.substr(5), 0, 127, line, "jump target"));
    } else {
      entry = static_cast<uint8_t>(Number(w, 0, kPatterns - 1, line, "pattern number"));
    }
    m.order[i - 1] = entry;
  }
}

// The player trusts the order list: it plays position 0 and every jump target
// without looking for a marker there, and it plays the pattern an entry names.
// So those positions must hold patterns the module has.
void CheckOrder(const Module& m, int line) {
  // Markers from B1h up count as a jump to position 0, as FFh does; the others give 0 to 48, so
  // the result is a valid index into the order list.
  auto target = [](uint8_t marker) { return marker >= 0x80 + 49 ? 0 : marker - 0x80; };
  if (m.order[0] >= 0x80) throw CompileError{line, "position 0 must hold a pattern"};
  for (size_t pos = 0; pos < m.order.size(); ++pos) {
    const uint8_t e = m.order[pos];
    // Comparing with the size is enough because Compile has already refused gaps in the pattern
    // numbers.
    if (e < 0x80 && e >= m.patterns.size()) {
      throw CompileError{line, "position " + std::to_string(pos) + " names pattern " + std::to_string(e) +
                                   ", which the module does not have"};
    }
    // Runs for each position, even those behind a jump. The target must hold a pattern itself, so
    // a jump to another jump is refused.
    if (e >= 0x80 && m.order[static_cast<size_t>(target(e))] >= 0x80) {
      throw CompileError{line, "position " + std::to_string(pos) + " jumps to position " +
                                   std::to_string(target(e)) + ", which holds no pattern"};
    }
  }
}

// --- the whole source ------------------------------------------------------------------

enum class Section { kNone, kInstrument, kPattern };

// Headings are tested before section lines, so one can follow directly on another section without
// an end mark. Checks that need the complete source wait until the loop is done.
Module Compile(std::istream& in) {
  Module m;
  m.order.fill(0xFF);
  Section section = Section::kNone;
  uint8_t* rec = nullptr;
  std::array<uint8_t, kPatternBytes>* pattern = nullptr;
  bool have_order = false;
  int order_line = 0;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    const std::vector<std::string> words = Words(StripComment(text));
    if (words.empty()) continue;
    const std::string& head = words[0];
    if (head == "instrument") {
      // Words after the number are ignored, so a heading can carry a name. Naming the same
      // instrument again goes on with its record, since nothing clears it.
      if (words.size() < 2) throw CompileError{line, "instrument needs a number"};
      const int i = Number(words[1], 0, kInstruments - 1, line, "instrument");
      rec = &m.instruments[i * kInstrumentBytes];
      section = Section::kInstrument;
    } else if (head == "pattern") {
      if (words.size() != 2) throw CompileError{line, "pattern needs a number"};
      const int p = Number(words[1], 0, kPatterns - 1, line, "pattern");
      if (m.pattern_defined[p]) throw CompileError{line, "pattern " + words[1] + " is defined twice"};
      m.pattern_defined[p] = true;
      if (static_cast<int>(m.patterns.size()) <= p) m.patterns.resize(p + 1, {});
      // Has to be set after the resize, which can move the patterns in memory and leave an earlier
      // pointer dangling.
      pattern = &m.patterns[p];
      section = Section::kPattern;
    } else if (head == "order") {
      if (have_order) throw CompileError{line, "a second order list"};
      OrderLine(m, words, line);
      have_order = true;
      // Kept for CheckOrder, since the order list may stand before the patterns it names.
      order_line = line;
      section = Section::kNone;
    } else if (section == Section::kInstrument && (head == "carrier" || head == "modulator")) {
      OperatorLine(rec, words, head == "carrier", line);
    } else if (section == Section::kInstrument && head == "channel") {
      ChannelLine(rec, words, line);
    } else if (section == Section::kPattern) {
      // Whatever is not a heading is read as a row here, so a misspelt heading inside a pattern is
      // reported as a bad row number.
      RowLine(*pattern, words, line);
    } else {
      throw CompileError{line, "unexpected '" + head + "'"};
    }
  }
  if (!have_order) throw CompileError{0, "no order list"};
  if (m.patterns.empty()) throw CompileError{0, "no patterns"};
  // Defining patterns 0 and 2 alone gives a size of 3 with pattern 1 undefined, which is refused
  // here.
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    if (!m.pattern_defined[p]) throw CompileError{0, "pattern " + std::to_string(p) + " is missing"};
  }
  CheckOrder(m, order_line);
  return m;
}

// Lays the module out without padding: 1536 bytes of instruments, 51 of order list, then 1152 per
// pattern, so three patterns give 5043 bytes.
std::vector<uint8_t> Bytes(const Module& m) {
  std::vector<uint8_t> out(m.instruments.begin(), m.instruments.end());
  out.insert(out.end(), m.order.begin(), m.order.end());
  for (const auto& p : m.patterns) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

constexpr const char* kUsage =
    "usage: hsccompile SOURCE.hsct OUT.hsc\n"
    "Compiles a tune written as text (instruments, pattern rows, an order list;\n"
    "see docs/MUSIC.md) into an HSC-Tracker module.\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    // Wrong usage returns 2; a source or file that fails returns 1.
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "hsccompile: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = Bytes(Compile(in));
  } catch (const CompileError& e) {
    if (e.line > 0) {
      std::fprintf(stderr, "%s:%d: %s\n", argv[1], e.line, e.message.c_str());
    } else {
      std::fprintf(stderr, "%s: %s\n", argv[1], e.message.c_str());
    }
    return 1;
  }
  // Binary mode keeps data bytes that equal a newline from being translated on systems that do so.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "hsccompile: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
