// The music object: the intro's only contact with the FM player kit.
#pragma once
#include <cstdint>

struct MusicPlayer {
  const uint8_t* module = nullptr;
  bool owned = false;  // the module's memory belongs to the object (never, for a built-in module)
  uint16_t size = 0;   // bytes of an owned module
  bool playing = false;
  bool faded = false;

  void Init(uint16_t unused);
  void LoadMem(const uint8_t* address);
  void Start();
  void Fade();
  void Stop();
  void Done();
};
