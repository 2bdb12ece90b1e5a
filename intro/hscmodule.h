// The intro's music: an HSC-Tracker module of 8 patterns, built into the program.
#pragma once
#include <cstdint>

constexpr int kHscModuleSize = 10803;
extern const uint8_t HscModule[kHscModuleSize];
