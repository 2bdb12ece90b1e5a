// oplrender STREAM OUT.wav: renders an OPL2 register stream, from reset, into a mono 16-bit
// WAV at the chip's rate (49716 Hz in the header). It reads, renders and writes as it goes,
// so its memory does not grow with the length of the stream.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "pc/clock.h"
#include "tools/oplstream.h"
#include "tools/wavwriter.h"

namespace {

constexpr const char* kUsage =
    "usage: oplrender STREAM OUT.wav\n"
    "Renders an OPL2 register stream (\"w REG VAL\" writes a register, \"s N\" generates N\n"
    "samples, \"#\" starts a comment) on a freshly reset chip into a mono 16-bit WAV file.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(argv[1], ec)) {
    std::cerr << "oplrender: " << argv[1] << " is a directory, not a stream\n";
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "oplrender: cannot read " << argv[1] << "\n";
    return 1;
  }
  tools::WavWriter wav;
  if (!wav.Open(argv[2], pc::kChipSampleRateHz)) {
    std::cerr << "oplrender: cannot write " << argv[2] << "\n";
    return 1;
  }
  bool written = true;
  tools::OplStreamRenderer renderer(
      [&](const int16_t* samples, size_t count) { written = wav.Write(samples, count) && written; });
  // A bad line leaves no half-rendered file behind.
  auto fail = [&](const std::string& why) {
    wav.Close();
    std::error_code ignored;
    if (std::filesystem::is_regular_file(argv[2], ignored)) std::remove(argv[2]);
    std::cerr << "oplrender: " << why << "\n";
    return 1;
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    tools::OplEvent event;
    bool has_event = false;
    if (!tools::ParseOplLine(line, &event, &has_event))
      return fail(std::string(argv[1]) + ": bad line " + std::to_string(number) + ": " + line);
    if (has_event) renderer.Add(event);
    if (!written) return fail(std::string("cannot write ") + argv[2]);
  }
  if (in.bad()) return fail(std::string("cannot read ") + argv[1]);
  renderer.Finish();
  if (!written || !wav.Close()) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
