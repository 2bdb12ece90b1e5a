#include "tools/oplstream.h"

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
  // The DAC gives a write's first frame kOutputLatency samples after it; the render is in the
  // framing of the die-level renders, where a write is heard from the sample it is written
  // before: the first samples out are dropped and as many more generated after the last event.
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

}  // namespace tools
