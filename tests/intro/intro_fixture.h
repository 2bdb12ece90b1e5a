// Shared pieces of the intro's tests: a headless machine to run program code
// on, whole runs with scripted keys, and program files with pictures of our own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/headless/headless.h"
#include "pc/machine.h"

namespace introtest {

// A headless machine that is the current one for as long as it lives, with
// the console started and a BackBuffer allocated, for calling program code.
class Bench {
 public:
  explicit Bench(const std::string& program = INTRO_PROGRAM_BIN);
  ~Bench();
  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
};

// The result of running a program body (or the whole intro) on a fresh machine.
struct RunResult {
  int status = -1;             // -1: stopped by the frame limit
  int64_t frames = 0;          // display frames shown
  std::string output;          // console text and standard output
  std::vector<uint8_t> modes;  // the video mode of every frame
  uint8_t end_mode = 0;        // the video mode when the program has ended
  int keys_left = 0;           // keys still in the BIOS buffer at the end
  std::vector<uint8_t> text;   // the 4000 text bytes at the end
};

struct RunSetup {
  std::string program = INTRO_PROGRAM_BIN;
  std::vector<std::pair<int64_t, uint16_t>> keys;
  std::vector<int64_t> breaks;
  int64_t max_frames = 5000;
  uint32_t heap_bytes = 512 * 1024;
  bool card = false;  // an AdLib card at 388h
  std::function<void(pc::Machine&, int64_t)> on_frame;
};

RunResult RunIntro(const RunSetup& setup);
// Runs body() as a program on a fresh machine whose program file is `program`.
RunResult RunBody(void (*body)(), const std::string& program = INTRO_PROGRAM_BIN);
RunResult RunBody(void (*body)(), const RunSetup& setup);

// The shipped picture's bytes.
std::vector<uint8_t> ShippedPicture();

// A picture file of our own: the 128-byte header, the run-length data padded
// with zeros to 12210 bytes, the marker and a palette.
struct PictureParts {
  uint8_t header[128] = {};
  std::vector<uint8_t> data;
  uint8_t marker = 12;
  uint8_t palette[768] = {};
};
PictureParts StandardPicture();  // header of a 320x200 picture, no data
std::vector<uint8_t> PictureFile(const PictureParts& parts);
// Writes "stand-in" bytes followed by `tail` to a fresh temporary file; returns its path.
std::string WriteProgramFile(const std::vector<uint8_t>& tail);

// Run-length code of a line of `n` bytes of `value`, in runs of at most 63.
void AppendRun(std::vector<uint8_t>& data, uint8_t value, int n);

}  // namespace introtest
