// The one file a program in the page can open: its own program file, whose
// bytes the page hands over before the run (the intro reads its picture
// from the end of it). Under it, pc/web/hostfile.cpp gives the file calls
// of pc/hostfile.h: reading that file; nothing can be written.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::web {

// Makes the file at `path` hold `bytes` (kept, not copied) until replaced.
void SetProgramFile(const char* path, const uint8_t* bytes, size_t size);

}  // namespace pc::web
