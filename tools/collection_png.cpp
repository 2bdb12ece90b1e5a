// collection-png: a collection of ANSI logos (or a single ANSI file) as
// pictures. The collection is cut into its entries at the block ends tavro
// writes; libansilove draws each entry into DIR/NNN.png (001.png first), and
// DIR/index.png shows them all in order at half size (the top 25 rows of a
// longer one), each under its number and, for a file of one entry, the title
// of its SAUCE record.
//
//   collection-png [--ice] [--9dot] [--columns N] COLLECTION -o DIR
//
// Exit status: 0 when every entry was drawn (perhaps cut, as noted on
// stderr), 1 when the input or the folder could not be used or an entry could
// not be drawn at all, 2 for a wrong command line.
#include <ansilove.h>
#include <fcntl.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "collection/entries.h"
#include "pc/frame.h"
#include "pc/psffont.h"
#include "tools/partialfile.h"
#include "tools/pngfile.h"

namespace {

constexpr int kDefaultColumns = 80;
constexpr int kMaxColumns = 4096;  // the widest the library's ANSI reader takes
// libpng writes no picture taller than a million rows; a line of text is at
// least one row of 16, so an entry is cut to that many lines before drawing.
constexpr size_t kMaxPictureRows = 1000000;
constexpr size_t kMaxLines = kMaxPictureRows / pc::kGlyphHeight;

// The contact sheet: thumbnails at half size in bands, each under its caption.
constexpr int kMargin = 16;
constexpr int kGap = 16;
constexpr int kCaptionGap = 4;
constexpr int kBandTop = pc::kGlyphHeight + kCaptionGap;  // caption to thumbnail
constexpr int kContentWidth = 1344;                       // four thumbnails of 80 columns
constexpr int kMaxThumbRows = 200;                        // the first 25 lines of an entry
constexpr uint8_t kSheetGrey = 0x20;
constexpr uint32_t kNumberColour = 0xFFFFFFFF;  // white
constexpr uint32_t kTitleColour = 0xFFAAAAAA;   // light grey

struct Options {
  bool ice = false;
  bool nine_dots = false;
  int columns = kDefaultColumns;
  std::string input;
  std::string dir;
};

int Usage(FILE* to, int status) {
  std::fputs("usage: collection-png [--ice] [--9dot] [--columns N] COLLECTION -o DIR\n"
             "  draws each entry of a tavro collection (or one ANSI file) into DIR/NNN.png\n"
             "  and all of them, under their numbers, into DIR/index.png\n"
             "  --ice         iCE colours: bright backgrounds instead of blink\n"
             "  --9dot        9-dot character cells, as the VGA text mode shows them\n"
             "  --columns N   the width of the art, 1 to 4096 (default 80)\n",
             to);
  return status;
}

void Say(const std::string& text) { std::fprintf(stderr, "collection-png: %s\n", text.c_str()); }

int Fail(const std::string& text) {
  Say(text);
  return 1;
}

bool ParseArguments(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ice") {
      o.ice = true;
    } else if (a == "--9dot") {
      o.nine_dots = true;
    } else if (a == "--columns" || a == "-o") {
      if (i + 1 == argc) {
        error = a + " needs a value";
        return false;
      }
      const std::string value = argv[++i];
      if (a == "-o") {
        o.dir = value;
        continue;
      }
      char* end = nullptr;
      errno = 0;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || errno || n < 1 || n > kMaxColumns) {
        error = "--columns takes a number from 1 to " + std::to_string(kMaxColumns) + ", not '" + value + "'";
        return false;
      }
      o.columns = static_cast<int>(n);
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (o.input.empty()) {
      o.input = a;
    } else {
      error = "one collection at a time ('" + o.input + "', then '" + a + "')";
      return false;
    }
  }
  if (o.input.empty() || o.dir.empty()) {
    error = o.input.empty() ? "no collection given" : "no output folder given (-o DIR)";
    return false;
  }
  return true;
}

// The whole file. A stream (a device, a pipe) is judged as it comes, at every
// doubling of its length from 64 KiB on, so that one of binary noise without
// end (/dev/zero) ends too: what is read by then is no text.
bool ReadInput(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    error = path + " is a folder, not a collection";
    return false;
  }
  const bool stream = !S_ISREG(st.st_mode);
  size_t next_look = 1 << 16;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      if (stream && bytes.size() >= next_look) {
        if (!collection::LooksLikeText(bytes.data(), bytes.size())) break;
        next_look *= 2;
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

// Where the folder stands: made when it is missing (not its parents).
bool PrepareFolder(const std::string& dir, std::string& error) {
  struct stat st{};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = dir + " is not a folder";
    return false;
  }
  if (mkdir(dir.c_str(), 0777) == 0) return true;
  error = "cannot make the folder " + dir + ": " + std::strerror(errno);
  return false;
}

// The lines of `text` that end in a LF, and one more for a last line without.
size_t CountLines(const char* text, size_t length) {
  const size_t ends = static_cast<size_t>(std::count(text, text + length, '\n'));
  return ends + (length > 0 && text[length - 1] != '\n' ? 1 : 0);
}

// The first `lines` lines of `text`, as a length.
size_t FirstLines(const char* text, size_t length, size_t lines) {
  size_t at = 0;
  for (size_t n = 0; n < lines && at < length; ++n) {
    const void* lf = std::memchr(text + at, '\n', length - at);
    at = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text) + 1 : length;
  }
  return at;
}

// One entry drawn by the library; the PNG file it made stays until the next
// Draw or the end.
class Drawing {
 public:
  Drawing() = default;
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  ~Drawing() { Clean(); }

  // False with `error` set when the library made no picture.
  bool Draw(const char* text, size_t length, const Options& o, std::string& error) {
    Clean();
    ansilove_options options;
    if (ansilove_init(&ctx_, &options) != 0) {
      error = "the library does not start";
      return false;
    }
    active_ = true;
    options.columns = static_cast<int16_t>(o.columns);
    options.icecolors = o.ice;
    options.bits = o.nine_dots ? 9 : 8;
    // The library reads a mapping of its own and unmaps it when cleaned.
    const size_t mapped = std::max<size_t>(length, 1);
    void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
      error = std::string("no memory for it: ") + std::strerror(errno);
      return false;
    }
    std::memcpy(m, text, length);
    ctx_.buffer = static_cast<uint8_t*>(m);
    ctx_.maplen = mapped;
    ctx_.length = length;
    if (ansilove_ansi(&ctx_, &options) != 0) {
      error = ansilove_error(&ctx_);
      return false;
    }
    if (ctx_.png.length <= 0 || !ctx_.png.buffer) {
      error = "the picture is too large for the library's PNG writer";
      return false;
    }
    return true;
  }
  const uint8_t* png() const { return ctx_.png.buffer; }
  size_t png_length() const { return static_cast<size_t>(ctx_.png.length); }

 private:
  void Clean() {
    if (active_) ansilove_clean(&ctx_);
    active_ = false;
  }
  ansilove_ctx ctx_{};
  bool active_ = false;
};

enum class Drawn { kWhole, kCut, kNot };

// Draws the entry as far as the library goes: whole, or else as many of its
// first lines as it takes (halved until they draw).
Drawn DrawEntry(const char* text, size_t length, const Options& o, Drawing& drawing, size_t& drawn_length,
                std::string& why) {
  size_t take = FirstLines(text, length, kMaxLines);
  for (;;) {
    if (drawing.Draw(text, take, o, why)) {
      drawn_length = take;
      return take == length ? Drawn::kWhole : Drawn::kCut;
    }
    const size_t lines = CountLines(text, take);
    const size_t shorter = lines > 1 ? FirstLines(text, take, lines / 2) : take / 2;
    if (shorter == 0) return Drawn::kNot;
    take = shorter;
  }
}

// --- the contact sheet ---

struct Thumb {
  long offset = 0;  // in the spool
  int height = 0;   // rows; 0 for an entry without a picture
  std::string caption;
};

struct PngSource {
  const uint8_t* bytes;
  size_t length;
  size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > s->length - s->at) png_error(png, "short picture");
  std::memcpy(out, s->bytes + s->at, n);
  s->at += n;
}

// The rows of a thumbnail under way: two of the picture, one of the thumbnail.
// They belong to the caller of the decoding, which libpng may leave by longjmp.
struct ThumbRows {
  std::vector<uint8_t> pair[2];
  std::vector<uint8_t> out;
};

// The library's picture at half size (each pixel the mean of four), its
// first `max_rows` rows at most, appended to `spool`; false when it does not
// decode or the spool cannot take it. `full_rows`: the picture's own height.
bool DecodeThumb(const uint8_t* bytes, size_t length, int thumb_width, int max_rows, FILE* spool, ThumbRows& r,
                 int& rows, int& full_rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{bytes, length, 0};
  auto& pair = r.pair;
  auto& out = r.out;
  out.resize(static_cast<size_t>(thumb_width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 3) png_error(png, "not RGB");
  pair[0].resize(static_cast<size_t>(width) * 3);
  pair[1].resize(static_cast<size_t>(width) * 3);
  full_rows = height;
  rows = std::min(height / 2, max_rows);
  bool ok = true;
  for (int y = 0; y < rows && ok; ++y) {
    png_read_row(png, pair[0].data(), nullptr);
    png_read_row(png, pair[1].data(), nullptr);
    for (int x = 0; x < thumb_width; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        if (2 * x + 1 < width) {
          for (const auto& row : pair) sum += row[(2 * x) * 3 + c] + row[(2 * x + 1) * 3 + c];
        }
        out[static_cast<size_t>(x) * 3 + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
    ok = std::fwrite(out.data(), 1, out.size(), spool) == out.size();
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

bool AppendThumb(const uint8_t* bytes, size_t length, int thumb_width, int max_rows, FILE* spool, int& rows,
                 int& full_rows) {
  ThumbRows r;
  return DecodeThumb(bytes, length, thumb_width, max_rows, spool, r, rows, full_rows);
}

struct Layout {
  int per_band = 1;
  int width = 0;
  int height = 0;
  std::vector<int> band_rows;  // the tallest thumbnail of each band
  size_t shown = 0;            // entries on the sheet (all, unless it grew too tall)
};

Layout PlanSheet(const std::vector<Thumb>& thumbs, int thumb_width) {
  Layout l;
  const int n = static_cast<int>(thumbs.size());
  l.per_band = std::max(1, std::min(n, (kContentWidth + kGap) / (thumb_width + kGap)));
  l.width = 2 * kMargin + l.per_band * thumb_width + (l.per_band - 1) * kGap;
  size_t height = 2 * kMargin - kGap;
  for (size_t first = 0; first < thumbs.size(); first += static_cast<size_t>(l.per_band)) {
    int rows = 0;
    const size_t end = std::min(thumbs.size(), first + static_cast<size_t>(l.per_band));
    for (size_t i = first; i < end; ++i) rows = std::max(rows, thumbs[i].height);
    const size_t band = kGap + kBandTop + static_cast<size_t>(rows);
    if (height + band > kMaxPictureRows) break;
    height += band;
    l.band_rows.push_back(rows);
    l.shown = end;
  }
  l.height = static_cast<int>(height);
  return l;
}

// The sheet's rows into `png`, thumbnails read back from `spool`.
bool WriteSheet(const std::vector<Thumb>& thumbs, const Layout& l, int thumb_width, FILE* spool,
                const uint8_t glyphs[256][16], tools::PngRowWriter& png) {
  const size_t row_bytes = static_cast<size_t>(l.width) * 3;
  const size_t thumb_row_bytes = static_cast<size_t>(thumb_width) * 3;
  std::vector<uint8_t> row(row_bytes, kSheetGrey);
  std::vector<uint32_t> caption(static_cast<size_t>(l.width) * pc::kGlyphHeight);
  std::vector<std::vector<uint8_t>> band(static_cast<size_t>(l.per_band));
  const uint32_t grey = 0xFF000000u | kSheetGrey * 0x010101u;
  auto blank = [&](int count) {
    std::fill(row.begin(), row.end(), kSheetGrey);
    for (int i = 0; i < count; ++i) {
      if (!png.Row(row.data())) return false;
    }
    return true;
  };
  if (!blank(kMargin)) return false;
  for (size_t b = 0; b < l.band_rows.size(); ++b) {
    if (b > 0 && !blank(kGap)) return false;
    const size_t first = b * static_cast<size_t>(l.per_band);
    const size_t count = std::min(static_cast<size_t>(l.per_band), l.shown - first);
    // Captions: as many characters as the thumbnail is wide.
    std::fill(caption.begin(), caption.end(), grey);
    for (size_t k = 0; k < count; ++k) {
      const Thumb& t = thumbs[first + k];
      const int x0 = kMargin + static_cast<int>(k) * (thumb_width + kGap);
      const size_t fits = static_cast<size_t>(thumb_width / pc::kGlyphWidth);
      const size_t number_length = t.caption.find(' ');
      for (size_t c = 0; c < t.caption.size() && c < fits; ++c) {
        const uint32_t colour = c < number_length ? kNumberColour : kTitleColour;
        pc::DrawGlyph(glyphs[static_cast<uint8_t>(t.caption[c])], colour, grey,
                      caption.data() + x0 + static_cast<int>(c) * pc::kGlyphWidth, l.width);
      }
    }
    for (int y = 0; y < pc::kGlyphHeight; ++y) {
      for (int x = 0; x < l.width; ++x) {
        const uint32_t p = caption[static_cast<size_t>(y) * l.width + x];
        row[static_cast<size_t>(x) * 3] = p >> 16 & 255;
        row[static_cast<size_t>(x) * 3 + 1] = p >> 8 & 255;
        row[static_cast<size_t>(x) * 3 + 2] = p & 255;
      }
      if (!png.Row(row.data())) return false;
    }
    if (!blank(kCaptionGap)) return false;
    for (size_t k = 0; k < count; ++k) {
      const Thumb& t = thumbs[first + k];
      band[k].resize(static_cast<size_t>(t.height) * thumb_row_bytes);
      if (t.height > 0 && (std::fseek(spool, t.offset, SEEK_SET) != 0 ||
                           std::fread(band[k].data(), 1, band[k].size(), spool) != band[k].size()))
        return false;
    }
    for (int y = 0; y < l.band_rows[b]; ++y) {
      std::fill(row.begin(), row.end(), kSheetGrey);
      for (size_t k = 0; k < count; ++k) {
        if (y >= thumbs[first + k].height) continue;
        const size_t x0 = static_cast<size_t>(kMargin + static_cast<int>(k) * (thumb_width + kGap)) * 3;
        std::memcpy(row.data() + x0, band[k].data() + static_cast<size_t>(y) * thumb_row_bytes, thumb_row_bytes);
      }
      if (!png.Row(row.data())) return false;
    }
  }
  return blank(kMargin) && png.Finish();
}

// A spool for the thumbnails: a file in the output folder with no name.
FILE* OpenSpool(const std::string& dir, std::string& error) {
  std::string name = dir + "/.collection-png-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot write into " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  unlink(name.c_str());
  FILE* f = fdopen(fd, "w+b");
  if (!f) {
    error = "cannot write into " + dir + ": " + std::strerror(errno);
    close(fd);
  }
  return f;
}

std::string Number(size_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%03zu", n);
  return text;
}

bool WriteWhole(const std::string& path, const uint8_t* bytes, size_t length, std::string& error) {
  tools::PartialFile out;
  if (!out.Open(path, error)) return false;
  if (std::fwrite(bytes, 1, length, out.file()) != length) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return out.Commit(error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Usage(stdout, 0);
  Options o;
  std::string error;
  if (!ParseArguments(argc, argv, o, error)) {
    Say(error);
    return Usage(stderr, 2);
  }

  std::string bytes;
  if (!ReadInput(o.input, bytes, error)) return Fail(error);
  if (bytes.empty()) return Fail(o.input + " is empty: nothing to draw");
  if (!collection::LooksLikeText(bytes.data(), bytes.size()))
    return Fail(o.input + " is not text: it does not look like ANSI art or a collection");
  const size_t text_length = collection::TextLength(bytes.data(), bytes.size());
  const char* text = bytes.data();
  const std::vector<collection::Entry> entries = collection::SplitEntries(text, text_length);
  if (entries.empty()) return Fail(o.input + " holds no text in front of its end-of-file mark: nothing to draw");
  const std::string title = entries.size() == 1 ? collection::SauceTitle(bytes.data(), bytes.size()) : "";

  static uint8_t glyphs[256][16];
  if (!pc::LoadPsfFont(pc::kConsoleFontPath, glyphs)) return Fail(std::string("cannot read the font ") + pc::kConsoleFontPath);
  if (!PrepareFolder(o.dir, error)) return Fail(error);
  FILE* spool = OpenSpool(o.dir, error);
  if (!spool) return Fail(error);

  const int thumb_width = o.columns * (o.nine_dots ? 9 : 8) / 2;
  std::vector<Thumb> thumbs(entries.size());
  Drawing drawing;
  bool all_drawn = true;
  size_t pictures = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const collection::Entry& e = entries[i];
    const std::string number = Number(i + 1);
    Thumb& t = thumbs[i];
    t.caption = number + (title.empty() ? "" : " " + title);
    t.offset = std::ftell(spool);
    if (e.length == 0) {
      Say("entry " + number + " is empty: no picture");
      t.caption = number + " (empty)";
      continue;
    }
    size_t drawn_length = 0;
    std::string why;
    const Drawn drawn = DrawEntry(text + e.begin, e.length, o, drawing, drawn_length, why);
    if (drawn == Drawn::kNot) {
      Say("entry " + number + " cannot be drawn: " + why);
      t.caption = number + " (not drawn)";
      all_drawn = false;
      continue;
    }
    if (drawn == Drawn::kCut) {
      const size_t lines = CountLines(text + e.begin, e.length);
      Say("entry " + number + " is longer than the library draws: drawn " +
          (lines > 1 ? "to line " + std::to_string(CountLines(text + e.begin, drawn_length)) + " of " + std::to_string(lines)
                     : "to byte " + std::to_string(drawn_length) + " of " + std::to_string(e.length)));
    }
    if (!WriteWhole(o.dir + "/" + number + ".png", drawing.png(), drawing.png_length(), error)) return Fail(error);
    int full_rows = 0;
    if (!AppendThumb(drawing.png(), drawing.png_length(), thumb_width, kMaxThumbRows, spool, t.height, full_rows))
      return Fail("cannot keep the thumbnail of entry " + number + " in " + o.dir + ": " + std::strerror(errno));
    if (t.height * 2 < full_rows) {
      t.caption += " (top " + std::to_string(t.height * 2 / pc::kGlyphHeight) + " of " +
                   std::to_string(full_rows / pc::kGlyphHeight) + " rows)";
    }
    ++pictures;
  }

  const Layout layout = PlanSheet(thumbs, thumb_width);
  if (layout.shown < thumbs.size())
    Say("the contact sheet holds the first " + std::to_string(layout.shown) + " entries: more would be too tall");
  const std::string index = o.dir + "/index.png";
  tools::PartialFile out;
  if (!out.Open(index, error)) return Fail(error);
  tools::PngRowWriter png;
  if (!png.Start(out.file(), layout.width, layout.height, true) ||
      !WriteSheet(thumbs, layout, thumb_width, spool, glyphs, png))
    return Fail("cannot write " + index);
  if (!out.Commit(error)) return Fail(error);
  std::fclose(spool);
  std::printf("%s: %zu %s drawn, and index.png\n", o.dir.c_str(), pictures, pictures == 1 ? "entry" : "entries");
  return all_drawn ? 0 : 1;
}
