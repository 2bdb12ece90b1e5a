// Register streams for the OPL2: one event a line, "w REG VAL" (both hex) writes a register,
// "s N" (decimal) generates N samples, "#" starts a comment. Rendering starts from reset.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tools {

struct OplEvent {
  bool write = false;   // a register write, or else a run of samples
  uint8_t reg = 0, value = 0;
  uint32_t samples = 0;
};

// Reads a stream; on a malformed line returns false and names it in *error.
bool ParseOplStream(std::istream& in, std::vector<OplEvent>* events, std::string* error);
// Renders the events on a freshly reset chip.
std::vector<int16_t> RenderOplStream(const std::vector<OplEvent>& events);

}  // namespace tools
