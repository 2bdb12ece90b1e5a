// The yardstick for the SDL backend's CPU use: a minimal SDL2 program that
// only converts a 320x200 paletted frame to 32-bit pixels and presents it in
// a window (640x480 unless asked) at 70.086 Hz, paced by the clock as the
// backend paces.
//
//   minimal_sdl [SECONDS [STATS_FILE [WIDTHxHEIGHT]]]
//
// STATS_FILE gets one line per frame: number, due and shown times in microseconds.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/clock.h"
#include "pc/wallclock.h"

namespace {

using pc::MonotonicNs;
using pc::SleepUntilNs;

constexpr double kFrameHz = static_cast<double>(pc::kFrameSecondsDen) / pc::kFrameSecondsNum;  // 70.086

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  std::FILE* stats = argc > 2 && argv[2][0] ? std::fopen(argv[2], "w") : nullptr;
  int width = 640, height = 480;
  if (argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "minimal_sdl: the size is WIDTHxHEIGHT, not %s\n", argv[3]);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("minimal_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RenderSetLogicalSize(renderer, 320, 240);
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);

  std::vector<uint8_t> frame(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame[y * 320 + x] = static_cast<uint8_t>(x ^ y);
  uint8_t dac[768];
  const int64_t frames = static_cast<int64_t>(seconds * kFrameHz);
  const int64_t origin = MonotonicNs();
  for (int64_t k = 0; k < frames; ++k) {
    const int64_t due = origin + static_cast<int64_t>((k + 0.5) * 1e9 / kFrameHz);
    SleepUntilNs(due);
    SDL_Event e;
    bool quit = false;
    while (SDL_PollEvent(&e)) quit |= e.type == SDL_QUIT;
    if (quit) break;
    // A palette that changes every frame, converted as a VGA DAC is.
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) dac[i * 3 + c] = static_cast<uint8_t>((i + k + c * 21) & 63);
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) {
      auto expand = [](uint8_t v) -> uint32_t { return static_cast<uint32_t>(v << 2 | v >> 4); };
      lut[i] = 0xFF000000u | expand(dac[i * 3]) << 16 | expand(dac[i * 3 + 1]) << 8 | expand(dac[i * 3 + 2]);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < 200; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < 320; ++x) row[x] = lut[frame[y * 320 + x]];
      }
      SDL_UnlockTexture(texture);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    if (stats)
      std::fprintf(stats, "%lld %lld %lld\n", static_cast<long long>(k), static_cast<long long>((due - origin) / 1000),
                   static_cast<long long>((MonotonicNs() - origin) / 1000));
  }
  if (stats) std::fclose(stats);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
