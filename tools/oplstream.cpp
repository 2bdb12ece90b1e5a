#include "tools/oplstream.h"

#include <fstream>
#include <sstream>

#include "pc/opl2.h"

namespace tools {
namespace {

bool ParseHexByte(const std::string& text, uint8_t* out) {
  if (text.empty() || text.size() > 2) return false;
  unsigned v = 0;
  for (char c : text) {
    const int d = (c >= '0' && c <= '9') ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = static_cast<uint8_t>(v);
  return true;
}

bool ParseLine(const std::string& line, std::vector<OplEvent>* events) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::string op, a, b, rest;
  if (!(in >> op)) return true;
  OplEvent e;
  if (op == "w" && (in >> a >> b) && !(in >> rest)) {
    e.write = true;
    if (!ParseHexByte(a, &e.reg) || !ParseHexByte(b, &e.value)) return false;
  } else if (op == "s" && (in >> a) && !(in >> rest)) {
    if (a.empty() || a.size() > 9 || a.find_first_not_of("0123456789") != std::string::npos)
      return false;
    e.samples = static_cast<uint32_t>(std::stoul(a));
  } else {
    return false;
  }
  events->push_back(e);
  return true;
}

void Put32(std::ofstream& f, uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  f.write(b, 4);
}

void Put16(std::ofstream& f, uint16_t v) {
  const char b[2] = {char(v), char(v >> 8)};
  f.write(b, 2);
}

}  // namespace

bool ParseOplStream(std::istream& in, std::vector<OplEvent>* events, std::string* error) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!ParseLine(line, events)) {
      *error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
  }
  return true;
}

std::vector<int16_t> RenderOplStream(const std::vector<OplEvent>& events) {
  pc::Opl2 chip;
  chip.Reset();
  // The chip's DAC gives each sample kOutputLatency samples after the frame that made it; the
  // render is aligned to the frames, as the die-level renders are: the first samples out are
  // dropped and as many more are generated after the last event.
  std::vector<int16_t> out;
  size_t wanted = 0;
  auto generate = [&](size_t n) {
    const size_t at = out.size();
    out.resize(at + n);
    chip.Generate(out.data() + at, static_cast<int>(n));
  };
  for (const OplEvent& e : events) {
    if (e.write) {
      chip.WriteRegister(e.reg, e.value);
      continue;
    }
    generate(e.samples);
    wanted += e.samples;
  }
  if (wanted == 0) return {};
  generate(pc::Opl2::kOutputLatency);
  out.erase(out.begin(), out.begin() + pc::Opl2::kOutputLatency);
  return out;
}

bool WriteMonoWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate_hz) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  f.write("RIFF", 4);
  Put32(f, 36 + data_bytes);
  f.write("WAVEfmt ", 8);
  Put32(f, 16);
  Put16(f, 1);             // PCM
  Put16(f, 1);             // mono
  Put32(f, rate_hz);
  Put32(f, rate_hz * 2);   // bytes per second
  Put16(f, 2);             // bytes per frame
  Put16(f, 16);            // bits per sample
  f.write("data", 4);
  Put32(f, data_bytes);
  for (int16_t s : samples) Put16(f, static_cast<uint16_t>(s));
  return static_cast<bool>(f);
}

}  // namespace tools
