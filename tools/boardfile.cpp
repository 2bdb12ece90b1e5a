/*
 * Turns a board's settings file into the picture file and the BoardData that go into a program.
 * ReadBoardFile first gathers the lines as settings, then builds the picture as a Sheet, and only
 * then encodes the scroll text, because each character is checked against the font cells of that
 * finished sheet; the closing lines and the module follow. The helpers report errors by throwing
 * Failure through Fail, which ReadBoardFile turns into its message and a false result. Colours
 * that merge are only warnings, collected beside the result, and do not stop the work.
 */
#include "tools/boardfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "intro/hsckit.h"
#include "intro/picturelayout.h"
#include "pc/textscreen.h"
#include "tools/artpicture.h"
#include "tools/pcx.h"
#include "tools/pngread.h"

namespace board {
namespace {

constexpr char kUsable[] = "space, A-Z (a-z show as capitals), 0-9 and : / ( ) - . @";
constexpr std::size_t kPatternBytes = 1152;

// Not derived from std::exception and caught in ReadBoardFile alone, so whatever can reach Fail
// has to run inside that function's try block.
struct Failure {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw Failure{text}; }

std::string Quote(char32_t ch) {
  // A control character would spoil the message if printed raw, so a tab is shown as U+0009.
  if (ch < 0x20 || ch == 0x7F) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
    return code;
  }
  // UTF-8 takes at most four bytes a character; the fifth stays zero and ends the string.
  char utf8[5] = {};
  pc::EncodeUtf8(ch, utf8);
  return std::string("'") + utf8 + "'";
}

// One character of a line with its 1-based column.
struct Char {
  char32_t ch;
  int column;
};

// Decodes the UTF-8 of `text`; `where` names the line for the message.
std::vector<Char> DecodeUtf8(const std::string& text, const std::string& where, int first_column) {
  std::vector<Char> out;
  int column = first_column;
  // The column rises once per character while i moves by the character's bytes, so a two-byte
  // letter counts as one column.
  for (std::size_t i = 0; i < text.size(); ++column) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits tell how many bytes follow. A continuation byte (0x80 to 0xBF) in
    // this place fits no pattern and gives -1, which the next check refuses before the value is
    // used.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t ch = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    // For a longer character the last byte must lie inside the text: a lone 0xC3 at the end gives
    // i + 1 equal to the size and fails. The added 1 keeps this test from ever refusing a
    // single-byte character.
    if (extra < 0 || i + extra >= text.size() + (extra ? 0 : 1)) Fail(where + ":" + std::to_string(column) + ": not UTF-8 text");
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) Fail(where + ":" + std::to_string(column) + ": not UTF-8 text");
      ch = ch << 6 | (c & 0x3F);
    }
    // The smallest value each length may carry refuses overlong forms: C0 AF decodes to 0x2F,
    // which is below 0x80 and belongs in one byte. Surrogate halves and values above 0x10FFFF are
    // no characters either.
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (ch < least[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
      Fail(where + ":" + std::to_string(column) + ": not UTF-8 text");
    out.push_back({ch, column});
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// A module file, whole; one larger than any HSC module is not read.
std::vector<uint8_t> ReadModuleFile(const std::string& path, const std::string& where) {
  constexpr off_t kLargest = 1 << 20;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) Fail(where + ": cannot find the module " + path);
  if (!S_ISREG(st.st_mode)) Fail(where + ": the module " + path + " is not a file");
  // The size is tested before the file is opened, so a huge file is never loaded into memory.
  if (st.st_size > kLargest) Fail(where + ": the module " + path + " is far larger than an HSC module");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reading from a stream that did not open just yields no bytes, so the failure has to be asked
  // for afterwards.
  if (!in.is_open() || in.bad()) Fail(where + ": cannot read the module " + path);
  return bytes;
}

// ------------------------------------------------------------ the picture

struct Sheet {
  pcx::Pixels pixels{};
  pcx::Colours colours{};  // 8-bit values, each a 6-bit DAC value times 4
};

// Decodes a picture file as the intro reads it (the build's picture).
Sheet DecodePicture(const std::vector<uint8_t>& file) {
  Sheet sheet;
  if (file.size() != pcx::kFileSize) Fail("the build's picture is not " + std::to_string(pcx::kFileSize) + " bytes");
  std::size_t at = pcx::kHeaderSize, pixel = 0;
  // The palette is the tail of the file and one marker byte stands before it; the pixel runs must
  // stop ahead of both.
  const std::size_t end = file.size() - pcx::kPaletteSize - 1;
  // If the runs end early, the remaining pixels keep entry 0.
  while (pixel < sheet.pixels.size() && at < end) {
    const uint8_t b = file[at++];
    int count = 1;
    uint8_t value = b;
    // A byte with both top bits set is a run length in its low six bits: C3 05 gives three pixels
    // of entry 5. Values from 0xC0 up therefore need a run even for one pixel. A run that passes
    // the last pixel is cut there.
    if (b >= 0xC0) {
      count = b & 0x3F;
      value = at < end ? file[at++] : 0;
    }
    for (int k = 0; k < count && pixel < sheet.pixels.size(); ++k) sheet.pixels[pixel++] = value;
  }
  std::copy(file.end() - pcx::kPaletteSize, file.end(), sheet.colours.begin());
  return sheet;
}

// Rounds to the nearest step: 130 gives 33, while 255 would give 64 and is held at 63. A value
// that is already a 6-bit value times 4 comes back exactly, 252 as 63, so converted colours match
// the base picture's.
uint8_t Dac6(uint8_t v8) { return static_cast<uint8_t>(std::min(63, (v8 + 2) / 4)); }

uint32_t Key(const uint8_t* rgb6) { return static_cast<uint32_t>(rgb6[0] << 16 | rgb6[1] << 8 | rgb6[2]); }

std::string Hex(const uint8_t* rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

// Gives the 8-bit colours of a PNG's pixels palette entries of the DAC's 6
// bits: black is entry 0, the entries in `reserved` keep the base picture's
// colours and serve every pixel of their colour, other colours take the
// free entries in the order they first appear. Two 8-bit colours that round
// to one are noted in `warnings`.
class ColourMap {
 public:
  ColourMap(const Sheet& base, const std::vector<int>& reserved) {
    // Black goes first, so it keeps entry 0 in the index even if another reserved entry is black
    // too.
    Reserve(0, base);
    for (int index : reserved) Reserve(index, base);
  }

  // Returns the palette entry for one pixel and takes a new one if its colour is not known yet.
  // Call Check after a picture's last pixel and before its indices are used.
  uint8_t Index(const uint8_t* rgb8, const std::string& name, std::vector<std::string>& warnings) {
    const uint8_t rgb6[3] = {Dac6(rgb8[0]), Dac6(rgb8[1]), Dac6(rgb8[2])};
    const uint32_t key = Key(rgb6);
    const uint32_t key8 = static_cast<uint32_t>(rgb8[0] << 16 | rgb8[1] << 8 | rgb8[2]);
    // emplace leaves an existing value alone, so each 6-bit colour remembers the first 8-bit
    // colour that gave it. Channel values 128 and 129 both become 32, for example; merged_ makes
    // each such pair warn once, not once per pixel.
    const auto seen = first_rgb8_.emplace(key, key8).first;
    if (seen->second != key8 && merged_.insert({seen->second, key8}).second) {
      const uint8_t other[3] = {static_cast<uint8_t>(seen->second >> 16), static_cast<uint8_t>(seen->second >> 8),
                                static_cast<uint8_t>(seen->second)};
      warnings.push_back(name + ": colours " + Hex(other) + " and " + Hex(rgb8) +
                         " become one on the VGA, which keeps 6 bits a colour");
    }
    const auto found = index_.find(key);
    if (found != index_.end()) return found->second;
    ++new_colours_;
    while (next_ < 256 && taken_[next_]) ++next_;
    // No entry is left. The 0 is only a filler for this pixel: next_ stays at 256, and Check turns
    // that into the failure.
    if (next_ >= 256) return 0;
    taken_[next_] = true;
    for (int c = 0; c < 3; ++c) colours_[next_ * 3 + c] = static_cast<uint8_t>(rgb6[c] * 4);
    index_[key] = static_cast<uint8_t>(next_);
    return static_cast<uint8_t>(next_);
  }

  // Fails when the colours did not fit beside the kept entries.
  void Check(const std::string& name) const {
    // next_ reaches 256 only when another colour looked for an entry and found none, so a picture
    // that fills the palette exactly still passes.
    if (next_ < 256) return;
    // Black and the five star entries make six; more than that means the bar strip's entries were
    // reserved as well.
    Fail(name + ": has too many colours: " + std::to_string(new_colours_) + " of its own beside the " +
         std::to_string(reserved_) + " entries the intro keeps (black, the stars" +
         (reserved_ > 6 ? ", the bars" : "") + "); the picture holds 256 colours in all");
  }

  const pcx::Colours& Colours() const { return colours_; }

 private:
  void Reserve(int index, const Sheet& base) {
    // An index listed twice is counted once.
    if (taken_[index]) return;
    taken_[index] = true;
    ++reserved_;
    uint8_t rgb6[3];
    for (int c = 0; c < 3; ++c) {
      // Entry 0 is set to black whatever the base picture has there.
      colours_[index * 3 + c] = index == 0 ? 0 : base.colours[index * 3 + c];
      rgb6[c] = static_cast<uint8_t>(colours_[index * 3 + c] / 4);
    }
    // insert does not overwrite: if two kept entries share a colour, pixels go to the one reserved
    // first, and both stay taken.
    index_.insert({Key(rgb6), static_cast<uint8_t>(index)});
  }

  std::array<bool, 256> taken_{};
  pcx::Colours colours_{};
  std::map<uint32_t, uint8_t> index_;        // 6-bit colour -> entry
  std::map<uint32_t, uint32_t> first_rgb8_;  // 6-bit colour -> the first 8-bit colour seen for it
  // Pairs of 8-bit colours already warned about, first seen colour first.
  std::set<std::pair<uint32_t, uint32_t>> merged_;
  // Starts behind black and only moves up, as entries are never given back.
  int next_ = 1;
  int reserved_ = 0;
  std::size_t new_colours_ = 0;
};

// The star colours, entries 10 to 14.
std::vector<int> StarEntries() { return {10, 11, 12, 13, 14}; }

// The callers index pixels by the fixed sizes of the layout, so a picture of another size has to
// be refused before their loops run.
void NeedSize(const tools::PngPicture& png, int width, int height, const std::string& name, const std::string& what) {
  if (png.width != width || png.height != height)
    Fail(name + ": is " + std::to_string(png.width) + "x" + std::to_string(png.height) + "; " + what + " is " +
         std::to_string(width) + "x" + std::to_string(height));
}

tools::PngPicture LoadPng(const std::string& path, const std::string& where) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) Fail(where + ": cannot find the picture " + path);
  tools::PngPicture png;
  std::string why;
  if (!tools::ReadPng(path, png, why)) Fail(where + ": " + path + " " + why);
  return png;
}

// A whole 320x200 sheet: a palette picture keeps its entries; any other
// takes entries around black and the star colours of the base picture.
Sheet SheetFromPng(const std::string& path, const std::string& where, const Sheet& base, std::vector<std::string>& warnings) {
  const tools::PngPicture png = LoadPng(path, where);
  const std::string name = where + ": " + path;
  NeedSize(png, kPictureWidth, kPictureHeight, name, "the picture");
  Sheet sheet;
  if (png.indexed) {
    std::array<bool, 256> used{};
    // Stores the pixel and marks its entry as used in one step.
    for (std::size_t i = 0; i < sheet.pixels.size(); ++i) used[sheet.pixels[i] = png.indices[i]] = true;
    std::map<uint32_t, int> by_colour;
    for (int i = 0; i < 256; ++i) {
      const uint8_t rgb6[3] = {Dac6(png.palette[i * 3]), Dac6(png.palette[i * 3 + 1]), Dac6(png.palette[i * 3 + 2])};
      for (int c = 0; c < 3; ++c) sheet.colours[i * 3 + c] = static_cast<uint8_t>(rgb6[c] * 4);
      // An unused entry still gets its colour, but it cannot cause a merge that anyone sees, so it
      // gives no warning.
      if (!used[i]) continue;
      // Keeps the first used entry for each 6-bit colour. A later one warns only if its 8-bit
      // colour differs; exact duplicates are silent. The pixels are not renumbered in either case.
      const auto [at, fresh] = by_colour.emplace(Key(rgb6), i);
      if (!fresh && !std::equal(&png.palette[at->second * 3], &png.palette[at->second * 3 + 3], &png.palette[i * 3]))
        warnings.push_back(name + ": colours " + Hex(&png.palette[at->second * 3]) + " and " + Hex(&png.palette[i * 3]) +
                           " become one on the VGA, which keeps 6 bits a colour");
    }
    return sheet;
  }
  ColourMap map(base, StarEntries());
  for (std::size_t i = 0; i < sheet.pixels.size(); ++i) sheet.pixels[i] = map.Index(&png.rgb[i * 3], name, warnings);
  map.Check(name);
  sheet.colours = map.Colours();
  return sheet;
}

// A logo and a font sheet: the base picture's bar strip stays, with its
// colours and the stars'.
Sheet SheetFromParts(const std::string& logo_path, const std::string& font_path, const std::string& logo_where,
                     const std::string& font_where, const Sheet& base, std::vector<std::string>& warnings) {
  const tools::PngPicture logo = LoadPng(logo_path, logo_where);
  const tools::PngPicture font = LoadPng(font_path, font_where);
  const std::string logo_name = logo_where + ": " + logo_path, font_name = font_where + ": " + font_path;
  NeedSize(logo, kLogoColumns, kLogoRows, logo_name, "the logo");
  NeedSize(font, kPictureWidth, kFontSheetRows, font_name, "the font sheet");
  // Starts all zero, so whatever the bars, the font and the logo do not cover is black.
  Sheet sheet;
  std::vector<int> reserved = StarEntries();
  // The bars' pixels are copied as entry numbers, not as colours. Each entry they use must
  // therefore be reserved under its own number before the map hands out any, or a new colour could
  // repaint the bars.
  for (int y = kBarPictureY; y < kBarPictureY + kBarRows; ++y)
    for (int x = 0; x < kPictureWidth; ++x) {
      const uint8_t index = base.pixels[static_cast<std::size_t>(y) * kPictureWidth + x];
      sheet.pixels[static_cast<std::size_t>(y) * kPictureWidth + x] = index;
      if (std::find(reserved.begin(), reserved.end(), index) == reserved.end()) reserved.push_back(index);
    }
  // One map serves both pictures, so a colour found in the font and the logo takes a single entry.
  ColourMap map(base, reserved);
  for (int y = 0; y < kFontSheetRows; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      sheet.pixels[static_cast<std::size_t>(y) * kPictureWidth + x] =
          map.Index(&font.rgb[(static_cast<std::size_t>(y) * kPictureWidth + x) * 3], font_name, warnings);
  // Checked before the logo is mapped, so that the message names the picture that ran out of
  // entries.
  map.Check(font_name);
  for (int y = 0; y < kLogoRows; ++y)
    for (int x = 0; x < kLogoColumns; ++x)
      sheet.pixels[static_cast<std::size_t>(y + kLogoPictureY) * kPictureWidth + x + kLogoPictureX] =
          map.Index(&logo.rgb[(static_cast<std::size_t>(y) * kLogoColumns + x) * 3], logo_name, warnings);
  map.Check(logo_name);
  sheet.colours = map.Colours();
  return sheet;
}

// Empty means that each pixel is entry 0, not that the cell looks black: a glyph drawn in another
// entry that happens to be black counts as drawn.
bool CellEmpty(const Sheet& sheet, uint8_t code) {
  for (int y = 0; y < kGlyphSize; ++y)
    for (int x = 0; x < kGlyphSize; ++x)
      if (sheet.pixels[static_cast<std::size_t>(GlyphCellY(code) + y) * kPictureWidth + GlyphCellX(code) + x]) return false;
  return true;
}

// ------------------------------------------------------------ the board file

struct Setting {
  std::string where;     // FILE:LINE
  std::string value;
  int value_column = 1;  // of the value's first character
};

std::string Folder(const std::string& path) {
  // A bare name gives ".", and "/a.txt" gives "/" because the root's own slash has to stay.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// File names in a board file are relative to that file, not to the working directory: "logo.png"
// in "boards/a.txt" becomes "boards/logo.png". An absolute name stays as it is.
std::string Beside(const std::string& board_path, const std::string& name) {
  return name.empty() || name[0] == '/' ? name : Folder(board_path) + "/" + name;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Gives the font's code for a character, or 0 if the scroller has none.
uint8_t ScrollerCode(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 'a' + 'A');
  if (ch == ' ' || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ':' || ch == '@')
    return static_cast<uint8_t>(ch);
  // These five signs sit at the codes from ';' to '?', between ':' and '@'. Those five characters
  // themselves therefore have no cell: a typed ';' must give 0, or it would show as '/'.
  switch (ch) {
    case '/': return ';';
    case '(': return '<';
    case '-': return '=';
    case ')': return '>';
    case '.': return '?';
    default: return 0;
  }
}

int PatternsIn(std::size_t bytes) {
  // The division drops a part of a pattern at the end: 2400 bytes behind the header count as 2
  // patterns.
  return bytes < kHscModuleHeaderBytes ? 0 : static_cast<int>((bytes - kHscModuleHeaderBytes) / kPatternBytes);
}

bool CheckModule(const std::vector<uint8_t>& module, std::string& error) {
  // HscModuleBytes gets only a pointer and cannot know where the data ends, so the header must be
  // complete before the call.
  if (module.size() < kHscModuleHeaderBytes) {
    error = "is " + std::to_string(module.size()) + " bytes, too short for the " +
            std::to_string(kHscModuleHeaderBytes) + " bytes of instruments and order list of an HSC module";
    return false;
  }
  const std::size_t needed = HscModuleBytes(module.data());
  if (needed > module.size()) {
    error = "is too short for its order list: it plays " + std::to_string(PatternsIn(needed)) + " patterns, which take " +
            std::to_string(needed) + " bytes, and the file has " + std::to_string(module.size());
    return false;
  }
  return true;
}

bool ReadBoardFile(const std::string& path, const std::vector<uint8_t>& base_picture,
                   const std::vector<uint8_t>& base_module, MadeBoard& made, std::string& error) {
  try {
    // Clears what an earlier call left. After a failure the result may be partly filled and is not
    // to be used.
    made = MadeBoard{};
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Fail(path + ": cannot find the board file");
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path + ": cannot read the board file");
    std::vector<Setting> scroll, closing;
    std::map<std::string, Setting> single;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      // getline removes only the line feed, so a file with DOS line ends keeps a carriage return
      // here.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      const std::string where = path + ":" + std::to_string(number);
      const std::size_t first = text.find_first_not_of(" \t");
      if (first == std::string::npos || text[first] == '#') continue;
      // The searches give npos when nothing is found; min turns that into the end of the line.
      const std::size_t key_end = std::min(text.find_first_of(" \t", first), text.size());
      const std::string key = text.substr(first, key_end - first);
      std::size_t from = std::min(text.find_first_not_of(" \t", key_end), text.size());
      std::size_t to = text.find_last_not_of(" \t");
      // Makes the end one past the last character. With a key alone, the last character lies
      // before the value's start, and the value becomes empty. In the line scroll "HI" the value
      // runs from 7 up to 11, quotes included.
      to = to == std::string::npos || to < from ? from : to + 1;
      Setting setting{where, text.substr(from, to - from), 0};
      if (!setting.value.empty() && setting.value[0] == '"') {
        // A single quote mark would pass as both the opening and the closing one, hence the size
        // test. Only the outer pair is removed, so quotes inside the text need no escape.
        if (setting.value.size() < 2 || setting.value.back() != '"')
          Fail(where + ": the text has no closing double quote");
        setting.value = setting.value.substr(1, setting.value.size() - 2);
        // Moves past the opening quote so that the column is that of the text's first character.
        ++from;
      } else if (key == "scroll" || key == "closing") {
        Fail(where + ": put the text in double quotes, as in " + key + " \"...\"");
      }
      // The value's column counts characters, not bytes.
      setting.value_column = 1 + static_cast<int>(DecodeUtf8(text.substr(0, from), where, 1).size());
      if (key == "scroll") scroll.push_back(setting);
      else if (key == "closing") closing.push_back(setting);
      else if (key == "picture" || key == "logo" || key == "font" || key == "music") {
        // Only scroll and closing may repeat; their lines are kept in file order.
        if (single.count(key)) Fail(where + ": a second \"" + key + "\" line");
        if (setting.value.empty()) Fail(where + ": \"" + key + "\" needs a file name");
        single[key] = setting;
      } else {
        Fail(where + ": unknown setting \"" + key + "\" (scroll, closing, picture, logo, font, music)");
      }
    }
    // The end of the file also sets the stream's fail state, so only bad() tells a read error
    // here.
    if (in.bad()) Fail(path + ": cannot read the board file");

    // The picture first: the scroll text may use only the cells it draws.
    const Sheet base = DecodePicture(base_picture);
    // Without a picture of its own the board's text is checked against the base font, and a
    // picture directory is drawn starting from the base picture.
    Sheet sheet = base;
    bool own_picture = true;
    if (single.count("picture") && (single.count("logo") || single.count("font")))
      Fail(single["picture"].where + ": give a picture or a logo and a font, not both");
    // Each count is 0 or 1, so they differ when exactly one of the two is given.
    if (single.count("logo") != single.count("font"))
      Fail((single.count("logo") ? single["logo"] : single["font"]).where + ": a logo and a font go together");
    if (single.count("picture")) {
      const Setting& s = single["picture"];
      const std::string file = Beside(path, s.value);
      if (IsDirectory(file)) {
        std::string why;
        if (!art::DrawPicture(file, sheet.pixels, sheet.colours, why)) Fail(s.where + ": " + file + "/" + why);
      } else {
        sheet = SheetFromPng(file, s.where, base, made.warnings);
      }
    } else if (single.count("logo")) {
      sheet = SheetFromParts(Beside(path, single["logo"].value), Beside(path, single["font"].value), single["logo"].where,
                             single["font"].where, base, made.warnings);
    } else {
      own_picture = false;
      // The base file is passed on byte for byte and not encoded again.
      made.picture = base_picture;
    }
    if (own_picture) {
      std::string why;
      if (!pcx::BuildPictureFile(sheet.pixels, sheet.colours, made.picture, why))
        Fail((single.count("picture") ? single["picture"] : single["logo"]).where + ": the picture " + why);
    }

    // The scroll text.
    if (scroll.empty()) Fail(path + ": no scroll text (a line scroll \"...\", 1 to 255 characters)");
    // The lines are joined with nothing between them; a space wanted there has to stand inside the
    // quotes.
    for (const Setting& s : scroll) {
      for (const Char& c : DecodeUtf8(s.value, s.where, s.value_column)) {
        const std::string at = s.where + ":" + std::to_string(c.column);
        const uint8_t code = ScrollerCode(c.ch);
        if (code == 0) Fail(at + ": the scroller cannot show " + Quote(c.ch) + "; it shows " + kUsable);
        // A space is meant to be blank, so its empty cell is no error.
        if (code != ' ' && CellEmpty(sheet, code))
          Fail(at + ": the picture's font has an empty cell for " + Quote(c.ch) + "; it shows " + kUsable +
               " where their cells are drawn");
        // Tested before the character is added: 255 fit, and the 256th is reported at its own line
        // and column.
        if (made.data.scroll_text.size() == kMaxScrollText)
          Fail(at + ": the scroll text is longer than the 255 characters the intro holds");
        made.data.scroll_text.push_back(code);
      }
    }
    if (made.data.scroll_text.empty()) Fail(scroll.front().where + ": the scroll text is empty (1 to 255 characters)");

    // The closing lines.
    if (closing.size() != 3)
      Fail(path + ": " + std::to_string(closing.size()) + " closing lines; the intro prints three (closing \"...\")");
    for (std::size_t i = 0; i < 3; ++i) {
      const Setting& s = closing[i];
      std::string& line = made.data.closing_lines[i];
      for (const Char& c : DecodeUtf8(s.value, s.where, s.value_column)) {
        // Below zero means that the code page lacks the character, so that is tested before the
        // control codes.
        const int code = pc::UnicodeToCp437(c.ch);
        const std::string at = s.where + ":" + std::to_string(c.column);
        if (code < 0) Fail(at + ": " + Quote(c.ch) + " is not in code page 437, the text mode's characters");
        if (code == 0 || code == 7 || code == 8 || code == 10 || code == 13)
          Fail(at + ": " + Quote(c.ch) + " cannot be printed: DOS takes code " + std::to_string(code) + " as a control");
        line.push_back(static_cast<char>(code));
      }
      // Counted after the conversion, at one byte a character, so accented letters do not use up
      // the limit faster.
      if (line.size() > kMaxClosingLine)
        Fail(s.where + ": the closing line is " + std::to_string(line.size()) + " characters; at most " +
             std::to_string(kMaxClosingLine) + " fit");
    }

    // The tune.
    if (single.count("music")) {
      const Setting& s = single["music"];
      const std::string file = Beside(path, s.value);
      std::vector<uint8_t> module = ReadModuleFile(file, s.where);
      std::string why;
      if (!CheckModule(module, why)) Fail(s.where + ": the module " + file + " " + why);
      // Drops the bytes behind the last pattern the order list plays. CheckModule made sure that
      // the file has at least this many, so this never lengthens it. Whether the module fits the
      // program is decided later, in WriteBlock.
      module.resize(HscModuleBytes(module.data()));
      made.data.module = module;
    } else {
      made.data.module = base_module;
    }
  } catch (const Failure& failure) {
    // Other exceptions, such as running out of memory, are not caught here and reach the caller.
    error = failure.text;
    return false;
  }
  return true;
}

}  // namespace board
