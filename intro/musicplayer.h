// The music object: the intro's only contact with the FM player kit.
#pragma once
#include <cstdint>

// The module is the program's own constant data (HscModule): the object
// only refers to it and never releases it.
struct MusicPlayer {
  const uint8_t* module = nullptr;
  bool playing = false;
  bool faded = false;

  void Init(uint16_t unused);
  void LoadMem(const uint8_t* address);
  void Start();
  void Fade();
  void Stop();
  void Done();
};
