// hsc2wav MODULE.hsc OUT.wav SECONDS [OPL.log]
// Plays an HSC-Tracker module with the intro's player kit on a headless
// machine with an AdLib card, and writes the chip's output as a WAV file
// (mono, 16-bit, 49716 Hz). With OPL.log, also every chip write, one line
// "SAMPLE REG VAL" per write.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "intro/hsckit.h"
#include "pc/adlibcard.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"

namespace {

constexpr uint32_t kSampleRate = 49716;

std::vector<uint8_t> g_module;
uint32_t g_seconds = 0;

void PlayEntry() {
  HscKitRegisters detect;
  detect.ah = kHscDetect;
  HscKitEntry(detect);
  HscKitRegisters start;
  start.ah = kHscStart;
  start.es_si = g_module.data();
  HscKitEntry(start);
  pc::WaitMs(g_seconds * 1000);
  HscKitRegisters stop;
  stop.ah = kHscStop;
  HscKitEntry(stop);
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool WriteWav(const char* path, const std::vector<int16_t>& samples) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutLe(out, 36 + data_bytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, 1, 2);  // mono
  PutLe(out, kSampleRate, 4);
  PutLe(out, kSampleRate * 2, 4);
  PutLe(out, 2, 2);
  PutLe(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe(out, data_bytes, 4);
  for (const int16_t s : samples) PutLe(out, static_cast<uint16_t>(s), 2);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: hsc2wav MODULE.hsc OUT.wav SECONDS [OPL.log]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "hsc2wav: cannot read %s\n", argv[1]);
    return 1;
  }
  g_module.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  g_seconds = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));

  FILE* log = nullptr;
  if (argc == 5 && !(log = std::fopen(argv[4], "w"))) {
    std::fprintf(stderr, "hsc2wav: cannot write %s\n", argv[4]);
    return 1;
  }
  pc::HeadlessBackend backend;
  pc::Machine machine(backend);
  pc::AdlibCard card;
  machine.AttachCard(&card);
  std::vector<int16_t> samples;
  backend.OnAudio([&](const int16_t* s, int n) { samples.insert(samples.end(), s, s + n); });
  if (log) {
    backend.OnChipWrite([log](int64_t sample, uint8_t reg, uint8_t value) {
      std::fprintf(log, "%lld %02X %02X\n", static_cast<long long>(sample), reg, value);
    });
  }
  backend.Begin(machine);
  pc::RunProgram(machine, PlayEntry);
  if (log) std::fclose(log);
  if (!WriteWav(argv[2], samples)) {
    std::fprintf(stderr, "hsc2wav: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
