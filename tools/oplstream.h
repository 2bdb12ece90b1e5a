// Register streams for the OPL2: one event a line, "w REG VAL" (both hex) writes a register,
// "s N" (decimal) generates N samples, "#" starts a comment. Rendering starts from reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "pc/opl2.h"

namespace tools {

struct OplEvent {
  bool write = false;   // a register write, or else a run of samples
  uint8_t reg = 0, value = 0;
  uint32_t samples = 0;
};

// One line: false if it is malformed; *has_event says whether it holds an event (a blank or
// comment line does not).
bool ParseOplLine(const std::string& line, OplEvent* event, bool* has_event);
// Reads a stream; on a malformed line returns false and names it in *error.
bool ParseOplStream(std::istream& in, std::vector<OplEvent>* events, std::string* error);

// Renders events as they come, on a freshly reset chip, in the framing of the die-level
// renders: a write is heard from the sample it is written before. The chip gives a write's
// first frame kOutputLatency samples later, so the first samples out are dropped and as many
// more made after the last event. Memory does not grow with the length.
class OplStreamRenderer {
 public:
  using Sink = std::function<void(const int16_t* samples, size_t count)>;
  explicit OplStreamRenderer(Sink sink);
  void Add(const OplEvent& event);
  // The samples still owed: call once after the last event.
  void Finish();

 private:
  void Generate(uint32_t count);

  Sink sink_;
  pc::Opl2 chip_;
  uint32_t to_drop_ = pc::Opl2::kOutputLatency;
  bool any_samples_ = false;
  int16_t buffer_[4096];
};

// Renders the events on a freshly reset chip.
std::vector<int16_t> RenderOplStream(const std::vector<OplEvent>& events);

}  // namespace tools
