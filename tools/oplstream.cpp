/*
 * Parses a register stream from text and renders it to 16-bit samples on an OPL2 chip. A line
 * gives at most one event, a register write or a wait. The renderer resets its chip when built and
 * then plays events in the order added: writes go straight to the chip, and only waits make
 * samples, which reach the sink in pieces. Finish must follow the last event to bring out the
 * delayed tail.
 */
#include "tools/oplstream.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <utility>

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

}  // namespace

bool ParseOplLine(const std::string& line, OplEvent* event, bool* has_event) {
  *has_event = false;
  std::istringstream in(line.substr(0, line.find('#')));
  std::string op, a, b, rest;
  // A blank or comment-only line is good but carries no event, which has_event tells the caller.
  if (!(in >> op)) return true;
  OplEvent e;
  if (op == "w" && (in >> a >> b) && !(in >> rest)) {
    e.write = true;
    if (!ParseHexByte(a, &e.reg) || !ParseHexByte(b, &e.value)) return false;
  } else if (op == "s" && (in >> a) && !(in >> rest)) {
    // Nine digits at most, so the value fits 32 bits and stoul can't throw.
    if (a.empty() || a.size() > 9 || a.find_first_not_of("0123456789") != std::string::npos)
      return false;
    e.samples = static_cast<uint32_t>(std::stoul(a));
  } else {
    return false;
  }
  *event = e;
  *has_event = true;
  return true;
}

// Stops at the first bad line; events read before it stay in the vector.
bool ParseOplStream(std::istream& in, std::vector<OplEvent>* events, std::string* error) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    OplEvent e;
    bool has_event = false;
    if (ParseOplLine(line, &e, &has_event)) {
      if (has_event) events->push_back(e);
    } else {
      *error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
  }
  return true;
}

OplStreamRenderer::OplStreamRenderer(Sink sink) : sink_(std::move(sink)) { chip_.Reset(); }

void OplStreamRenderer::Add(const OplEvent& event) {
  if (event.write) {
    chip_.WriteRegister(event.reg, event.value);
    return;
  }
  if (event.samples != 0) any_samples_ = true;
  Generate(event.samples);
}

void OplStreamRenderer::Finish() {
  // A stream with no samples of its own stays empty.
  if (any_samples_) Generate(pc::Opl2::kOutputLatency);
}

void OplStreamRenderer::Generate(uint32_t count) {
  while (count > 0) {
    const uint32_t n = std::min<uint32_t>(count, std::size(buffer_));
    chip_.Generate(buffer_, static_cast<int>(n));
    count -= n;
    // Leading samples are discarded until to_drop_ runs out: with 5 to drop and 3 generated, the
    // sink gets nothing and 2 remain.
    const uint32_t dropped = std::min(to_drop_, n);
    to_drop_ -= dropped;
    if (n > dropped) sink_(buffer_ + dropped, n - dropped);
  }
}

std::vector<int16_t> RenderOplStream(const std::vector<OplEvent>& events) {
  std::vector<int16_t> out;
  OplStreamRenderer renderer([&](const int16_t* s, size_t n) { out.insert(out.end(), s, s + n); });
  for (const OplEvent& e : events) renderer.Add(e);
  renderer.Finish();
  return out;
}

}  // namespace tools
