// oplrender STREAM OUT.wav: renders an OPL2 register stream, from reset, into a mono 16-bit
// WAV at the chip's rate (49716 Hz in the header).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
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
  std::vector<tools::OplEvent> events;
  std::string error;
  if (!tools::ParseOplStream(in, &events, &error)) {
    std::cerr << "oplrender: " << argv[1] << ": bad " << error << "\n";
    return 1;
  }
  const std::vector<int16_t> samples = tools::RenderOplStream(events);
  tools::WavWriter wav;
  if (!wav.Open(argv[2], pc::kChipSampleRateHz) || !wav.Write(samples.data(), samples.size()) || !wav.Close()) {
    std::cerr << "oplrender: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
