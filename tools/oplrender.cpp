// oplrender STREAM OUT.wav: renders an OPL2 register stream, from reset, into a mono 16-bit
// WAV at the chip's rate (49716 Hz in the header).
#include <fstream>
#include <iostream>

#include "tools/oplstream.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: oplrender STREAM OUT.wav\n";
    return 2;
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
  if (!tools::WriteMonoWav(argv[2], tools::RenderOplStream(events), 49716)) {
    std::cerr << "oplrender: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
