// hsc2wav MODULE.hsc OUT.wav SECONDS [OPL.log]
// Plays an HSC-Tracker module with the intro's player kit on a headless
// machine with an AdLib card, and writes the chip's output as a WAV file
// (mono, 16-bit, 49716 Hz) as it is made. With OPL.log, also every chip
// write, one line "SAMPLE REG VAL" per write.
//
// The WAV is the chip's raw output, not the card's (no output stage): it is
// the chip's render of the writes in OPL.log, sample for sample, for work
// on the tune and the chip, and it ends with the kit's stop, so no level
// held after it gets into the file. bbsintro-render --wav is the show as a
// listener hears it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "intro/hsckit.h"
#include "pc/adlibcard.h"
#include "pc/headless/headless.h"
#include "pc/machine.h"
#include "pc/run.h"
#include "pc/timer.h"
#include "tools/wavwriter.h"

namespace {

constexpr uint32_t kSampleRate = pc::kChipSampleRateHz;
// What a WAV file holds at this rate, less a second for the start and the stop.
constexpr uint32_t kMaxSeconds = static_cast<uint32_t>(tools::WavWriter::kMaxSamples / kSampleRate - 1);
// The kit reads at most 256 patterns; anything behind them is never played.
constexpr size_t kMaxModuleBytes = kHscModuleHeaderBytes + 256 * 1152;

constexpr const char* kUsage =
    "usage: hsc2wav MODULE.hsc OUT.wav SECONDS [OPL.log]\n"
    "Plays MODULE.hsc for SECONDS (a whole number, 0 to %u) with the intro's player kit\n"
    "and writes the music as OUT.wav (mono, 16-bit, 49716 Hz); with OPL.log, also\n"
    "every chip write as a line \"SAMPLE REG VAL\".\n";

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

int Refuse(const std::string& why) {
  std::fprintf(stderr, "hsc2wav: %s\n", why.c_str());
  return 1;
}

// Reads the module into g_module; an empty string, or why it cannot be played.
std::string ReadModule(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return std::string("cannot read ") + path + ": " + std::strerror(errno);
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return std::string(path) + " is a directory, not a module";
  }
  g_module.resize(kMaxModuleBytes);
  const size_t n = std::fread(g_module.data(), 1, g_module.size(), f);
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) return std::string("cannot read ") + path;
  g_module.resize(n);
  if (n < kHscModuleHeaderBytes)
    return std::string(path) + ": " + std::to_string(n) + " bytes, shorter than a module's instruments and order list (" +
           std::to_string(kHscModuleHeaderBytes) + " bytes)";
  const size_t needed = HscModuleBytes(g_module.data());
  if (n < needed)
    return std::string(path) + ": " + std::to_string(n) + " bytes, but its order list plays patterns that need " +
           std::to_string(needed) + " bytes";
  return "";
}

bool ParseSeconds(const char* text, uint32_t& seconds) {
  if (!*text || std::strlen(text) > 9) return false;
  uint32_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (value > kMaxSeconds) return false;
  seconds = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(kUsage, kMaxSeconds);
    return 0;
  }
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, kUsage, kMaxSeconds);
    return 2;
  }
  if (!ParseSeconds(argv[3], g_seconds))
    return Refuse(std::string("SECONDS must be a whole number from 0 to ") + std::to_string(kMaxSeconds) +
                  " (the most a WAV file holds), not '" + argv[3] + "'");
  if (const std::string why = ReadModule(argv[1]); !why.empty()) return Refuse(why);

  FILE* log = nullptr;
  if (argc == 5 && !(log = std::fopen(argv[4], "w"))) return Refuse(std::string("cannot write ") + argv[4]);
  tools::WavWriter wav;
  if (!wav.Open(argv[2], kSampleRate)) {
    if (log) std::fclose(log);
    return Refuse(std::string("cannot write ") + argv[2]);
  }
  pc::HeadlessRun run;
  pc::HeadlessBackend& backend = run.backend();
  run.AttachCard();
  backend.OnAudio([&](const int16_t* s, int n) { wav.Write(s, static_cast<size_t>(n)); });
  if (log) {
    backend.OnChipWrite([log](int64_t sample, uint8_t reg, uint8_t value) {
      std::fprintf(log, "%lld %02X %02X\n", static_cast<long long>(sample), reg, value);
    });
  }
  run.Run(PlayEntry);
  const bool log_ok = !log || std::fclose(log) == 0;
  const bool too_long = wav.TooLong();
  if (!wav.Close()) {
    struct stat st {};
    if (stat(argv[2], &st) == 0 && S_ISREG(st.st_mode)) std::remove(argv[2]);
    return Refuse(too_long ? std::string(argv[2]) + ": longer than a WAV file can hold"
                           : std::string("cannot write ") + argv[2]);
  }
  if (!log_ok) return Refuse(std::string("cannot write ") + argv[4]);
  return 0;
}
