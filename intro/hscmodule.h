// The intro's music: the HSC-Tracker module of 8 patterns (intro/music/intro.hsc) as
// a constant array, for the player kit's tests and benchmark. The program itself plays
// the module in its board's block (intro/board.h), which the build fills from the same file.
#pragma once
#include <cstdint>

constexpr int kHscModuleSize = 10803;
extern const uint8_t HscModule[kHscModuleSize];
