// bbsintro-make: makes the intro for another board, with no compiler: reads
// a board file (texts, and optionally a picture and a tune), checks it, and
// writes the programs that the build ships beside this tool with the
// board's data patched into their blocks and its picture behind them.
//
//   bbsintro-make BOARD.txt -o OUTDIR [--video FILE] [--images DIR]
//   bbsintro-make --capacity [--images DIR]
//
// OUTDIR receives bbsintro (the native program), BBSINTRO.EXE (the DOS
// program), preview.png (the show at rest) and, where the build made the
// web page, web/ (its folder of static files); --video also writes the
// whole show as a video. Everything is written under temporary names and
// renamed when all is complete: on a refusal nothing in OUTDIR changes.
// Status 0 when made, 1 when the board or a file is refused, 2 for a bad
// command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/boardblock.h"
#include "tools/boardfile.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: bbsintro-make BOARD.txt -o OUTDIR [--video FILE] [--images DIR]\n"
    "       bbsintro-make --capacity [--images DIR]\n";

// The frame that preview.png shows: the logo at rest, the scroller running.
constexpr int kPreviewFrame = 800;

struct Failure {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw Failure{text}; }

struct Options {
  std::string board, out, video, images;
  bool capacity = false;
};

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "bbsintro-make: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

[[noreturn]] void Help() {
  std::printf(
      "%s"
      "Makes the intro for your board from BOARD.txt (see intro/board.txt and\n"
      "docs/MAKING-YOUR-OWN-INTRO.md) and writes into OUTDIR:\n"
      "  bbsintro       the native program\n"
      "  BBSINTRO.EXE   the DOS program\n"
      "  preview.png    the show at rest\n"
      "  --video FILE   also the whole show as a video (.mp4 or .webm)\n"
      "  --images DIR   the built programs to start from (default: those shipped beside this tool)\n"
      "  --capacity     says how much each program holds, and makes nothing\n"
      "Nothing in OUTDIR changes unless every output is complete.\n",
      kUsage);
  std::exit(0);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") Help();
    else if (a == "-o" || a == "--out") o.out = value();
    else if (a == "--video") o.video = value();
    else if (a == "--images") o.images = value();
    else if (a == "--capacity") o.capacity = true;
    else if (a.size() > 1 && a[0] == '-') Usage("unknown argument " + a);
    else if (o.board.empty()) o.board = a;
    else Usage("one board file only, not also " + a);
  }
  if (o.capacity) return o;
  if (o.board.empty()) Usage("no board file");
  if (o.out.empty()) Usage("no output folder (-o OUTDIR)");
  if (!o.video.empty()) {
    const std::string ext = fs::path(o.video).extension().string();
    if (ext != ".mp4" && ext != ".webm") Usage("--video writes .mp4 or .webm, not " + o.video);
  }
  return o;
}

fs::path SelfFolder() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// The built programs: --images, else installed (../share/bbsintro), else
// the build's folder beside this tool (maker/).
fs::path ImagesFolder(const Options& o) {
  if (!o.images.empty()) return o.images;
  const fs::path self = SelfFolder();
  for (const fs::path& p : {self / ".." / "share" / "bbsintro", self / "maker"})
    if (fs::exists(p / "bbsintro") && fs::exists(p / "BBSINTRO.EXE")) return p;
  Fail("cannot find the built programs beside " + self.string() + " (maker/ or ../share/bbsintro/); give --images DIR");
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail("cannot read " + path.string());
  return bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) Fail("cannot write " + path.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = errno;
      ::close(fd);
      Fail("cannot write " + path.string() + ": " + std::strerror(n < 0 ? e : ENOSPC));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int e = errno;
    ::close(fd);
    Fail("cannot write " + path.string() + ": " + std::strerror(e));
  }
  if (::close(fd) != 0) Fail("cannot write " + path.string() + ": " + std::strerror(errno));
}

// One program the maker writes: its image from the images folder, where its
// block lies and what it holds.
struct Target {
  const char* name;        // the file in the images folder and in OUTDIR
  const char* what;        // for messages
  mode_t mode;
  std::vector<uint8_t> image;
  board::BlockPlace place;
};

void LoadTarget(const fs::path& images, Target& t) {
  t.image = ReadFile(images / t.name);
  std::string why;
  if (!board::FindBlock(t.image, t.place, why)) Fail((images / t.name).string() + " " + why);
}

std::string Capacity(const Target& t) {
  return t.what + std::string(" ") + t.name + ": a module of up to " + std::to_string(t.place.module_capacity) +
         " bytes (" + std::to_string(board::PatternsIn(t.place.module_capacity)) +
         " patterns), a scroll text of 255 characters, closing lines of 79";
}

// Runs a program and waits; its standard output goes to /dev/null.
int Run(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::fprintf(stderr, "bbsintro-make: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The outputs in a temporary folder inside OUTDIR, then renamed into place
// together; whatever they replace is kept until all are in place.
class Outputs {
 public:
  ~Outputs() { Clean(); }

  void Begin(const fs::path& out) {
    out_ = out;
    struct stat st {};
    if (stat(out.c_str(), &st) != 0) {
      if (::mkdir(out.c_str(), 0777) != 0) Fail("cannot make the folder " + out.string() + ": " + std::strerror(errno));
      created_out_ = true;
    } else if (!S_ISDIR(st.st_mode)) {
      Fail(out.string() + " is not a folder");
    }
    std::string pattern = (out / ".bbsintro-make-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("cannot write into " + out.string() + ": " + std::strerror(errno));
    temp_ = pattern;
  }

  fs::path Temp(const std::string& name) const { return temp_ / name; }

  // `from` (written in the temporary folder or beside `to`) becomes `to`.
  void Add(const fs::path& from, const fs::path& to) { moves_.push_back({from, to, {}, false}); }

  void Commit() {
    std::error_code ec;
    fs::create_directory(temp_ / "old", ec);
    for (std::size_t i = 0; i < moves_.size(); ++i) {
      Move& m = moves_[i];
      if (fs::exists(fs::symlink_status(m.to))) {
        m.old = temp_ / "old" / std::to_string(i);
        if (std::rename(m.to.c_str(), m.old.c_str()) != 0) Undo(i, "cannot replace " + m.to.string());
      }
      if (std::rename(m.from.c_str(), m.to.c_str()) != 0) Undo(i + 1, "cannot write " + m.to.string() + ": " + std::strerror(errno));
      m.done = true;
    }
    committed_ = true;
  }

 private:
  struct Move {
    fs::path from, to, old;
    bool done;
  };

  [[noreturn]] void Undo(std::size_t count, const std::string& why) {
    for (std::size_t i = count; i-- > 0;) {
      Move& m = moves_[i];
      if (m.done) std::rename(m.to.c_str(), m.from.c_str());
      if (!m.old.empty()) std::rename(m.old.c_str(), m.to.c_str());
    }
    Fail(why);
  }

  void Clean() {
    std::error_code ec;
    for (const Move& m : moves_)
      if (!committed_ && m.from.parent_path() != temp_) fs::remove(m.from, ec);
    if (!temp_.empty()) fs::remove_all(temp_, ec);
    if (created_out_ && !committed_) fs::remove(out_, ec);
  }

  fs::path out_, temp_;
  bool created_out_ = false;
  bool committed_ = false;
  std::vector<Move> moves_;
};

int Make(const Options& o) {
  const fs::path images = ImagesFolder(o);
  Target targets[] = {{"bbsintro", "the native program", 0777, {}, {}},
                      {"BBSINTRO.EXE", "the DOS program", 0666, {}, {}}};
  for (Target& t : targets) LoadTarget(images, t);
  // The browser's folder, where the build made one: its WebAssembly holds
  // the same block; its picture is a file of its own.
  const fs::path web = images / "web";
  Target page{"web/bbsintro.wasm", "the web page's program", 0666, {}, {}};
  const bool have_web = fs::exists(web / "bbsintro.wasm");
  if (have_web) LoadTarget(images, page);
  if (o.capacity) {
    for (const Target& t : targets) std::printf("%s\n", Capacity(t).c_str());
    if (have_web) std::printf("%s\n", Capacity(page).c_str());
    return 0;
  }
  board::BoardData base;
  std::string why;
  if (!board::ReadBlock(targets[0].image, targets[0].place, base, why)) Fail((images / "bbsintro").string() + " " + why);
  board::MadeBoard made;
  if (!board::ReadBoardFile(o.board, ReadFile(images / "picture.pcx"), base.module, made, why)) Fail(why);
  for (const std::string& w : made.warnings) std::fprintf(stderr, "bbsintro-make: warning: %s\n", w.c_str());
  // The module must fit every program made.
  std::vector<const Target*> all = {&targets[0], &targets[1]};
  if (have_web) all.push_back(&page);
  std::vector<std::string> too_small;
  std::size_t least = SIZE_MAX;
  for (const Target* t : all) {
    if (made.data.module.size() <= t->place.module_capacity) continue;
    too_small.push_back(t->name);
    least = std::min(least, t->place.module_capacity);
  }
  if (!too_small.empty()) {
    std::string names;
    for (std::size_t i = 0; i < too_small.size(); ++i)
      names += (i == 0 ? "" : i + 1 == too_small.size() ? " and " : ", ") + too_small[i];
    Fail(o.board + ": the module takes " + std::to_string(made.data.module.size()) + " bytes (" +
         std::to_string(board::PatternsIn(made.data.module.size())) + " patterns); at most " + std::to_string(least) +
         " bytes (" + std::to_string(board::PatternsIn(least)) + " patterns) fit in " + names);
  }

  Outputs outputs;
  outputs.Begin(o.out);
  for (Target& t : targets) {
    if (!board::WriteBlock(t.image, t.place, made.data, why)) Fail(std::string(t.name) + ": " + why);
    t.image.insert(t.image.end(), made.picture.begin(), made.picture.end());
    WriteFile(outputs.Temp(t.name), t.image, t.mode);
    outputs.Add(outputs.Temp(t.name), fs::path(o.out) / t.name);
  }

  if (have_web) {
    std::error_code ec;
    fs::copy(web, outputs.Temp("web"), fs::copy_options::recursive, ec);
    if (ec) Fail("cannot copy " + web.string() + ": " + ec.message());
    if (!board::WriteBlock(page.image, page.place, made.data, why)) Fail(std::string(page.name) + ": " + why);
    WriteFile(outputs.Temp("web") / "bbsintro.wasm", page.image, page.mode);
    WriteFile(outputs.Temp("web") / "picture.pcx", made.picture, 0666);
    outputs.Add(outputs.Temp("web"), fs::path(o.out) / "web");
  }

  // The preview and the video: the native program run headless.
  const std::string render = (SelfFolder() / "bbsintro-render").string();
  const std::string program = outputs.Temp("bbsintro").string();
  const int preview = Run({render, "--program", program, "--max-frames", std::to_string(kPreviewFrame + 1), "--png",
                           std::to_string(kPreviewFrame), "--out", outputs.Temp("frames").string()});
  const fs::path frame = outputs.Temp("frames") / ("frame-" + std::to_string(kPreviewFrame) + ".png");
  if (preview != 3 || !fs::exists(frame)) Fail("cannot draw the preview with " + render);
  outputs.Add(frame, fs::path(o.out) / "preview.png");
  if (!o.video.empty()) {
    const fs::path video = o.video;
    const fs::path temp_video = video.parent_path() / ("." + video.stem().string() + ".bbsintro-make" + video.extension().string());
    outputs.Add(temp_video, video);
    if (Run({render, "--program", program, "--key", "700:esc", "--video", temp_video.string()}) != 0 || !fs::exists(temp_video))
      Fail("cannot write the video " + video.string());
  }
  outputs.Commit();
  std::printf("bbsintro-make: %s: made %s/bbsintro, %s/BBSINTRO.EXE, %s/preview.png%s%s%s\n", o.board.c_str(),
              o.out.c_str(), o.out.c_str(), o.out.c_str(), have_web ? (", " + o.out + "/web/").c_str() : "",
              o.video.empty() ? "" : " and ", o.video.c_str());
  std::printf("bbsintro-make: scroll text %zu of 255 characters; module %zu bytes (%d patterns) of %zu\n",
              made.data.scroll_text.size(), made.data.module.size(), board::PatternsIn(made.data.module.size()),
              targets[1].place.module_capacity);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  try {
    return Make(o);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "bbsintro-make: %s\n", failure.text.c_str());
    return 1;
  }
}
