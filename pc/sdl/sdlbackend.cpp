#include "pc/sdl/sdlbackend.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "pc/frame.h"
#include "pc/outputstage.h"
#include "pc/sdl/keymap.h"
#include "pc/sdl/resampler.h"
#include "pc/wallclock.h"

namespace pc {

namespace {

volatile std::sig_atomic_t g_break_signal = 0;

constexpr int kChipRequestHz = kChipSampleRateHz;
constexpr double kChipHz = static_cast<double>(kUnitsPerSecond) / static_cast<double>(kUnitsPerSample);
constexpr int kAudioBufferFrames = 512;
// Window sizes to open at, largest first: 4:3, and each a whole multiple of
// 320 across so the first pass of the sharp scale is nearest pixels only.
constexpr int kWindowSizes[][2] = {{1280, 960}, {960, 720}, {640, 480}};
// Room for the window's title bar and frame, which the desktop draws.
constexpr int kDecorationHeight = 48;
// Further behind the wall clock than this (a stalled process, a dragged
// window), the clock is set back instead of racing to catch up.
constexpr int64_t kMaxLagNs = 250'000'000;

void WriteWithoutCarriageReturns(const char* text, size_t n) {
  size_t start = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || text[i] == '\r') {
      if (i > start) std::fwrite(text + start, 1, i - start, stdout);
      start = i + 1;
    }
  }
  std::fflush(stdout);
}

void IgnoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA writes its failure to open one on stderr by
// itself; the intro runs silently then, so those reports are muted. (SDL
// loads the same library later and still learns of the failure.)
void MuteAlsaReports() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_NOW);
  if (!alsa) return;
  auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(&IgnoreAlsaReport);
}

// Mesa's software rasterisers run a GPU's linear pass at a high CPU cost.
// Only when no renderer was asked for by name: SDL_RENDER_DRIVER still
// chooses one.
bool ChosenSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) || SDL_GetRendererInfo(renderer, &info) != 0 ||
      std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto* name = get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
  if (!name) return false;
  return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software Rasterizer");
}

struct FrameRecord {
  int64_t frame;
  int64_t due_ns;
  int64_t shown_ns;
};

}  // namespace

struct SdlBackend::Impl {
  SdlOptions options;
  uint8_t glyphs[256][16] = {};
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* graphics = nullptr;
  SDL_Texture* text = nullptr;
  // Sharp pixels: on renderers with target textures two passes, the
  // picture to `sharp` (a whole multiple of it) and that to the letterbox.
  // The software renderer only draws into the window's surface, and its own
  // linear pass costs too much CPU: in its place `scaler` does both passes
  // at once, from `picture` straight into that surface (`on_surface`).
  bool two_pass = false;
  SDL_Texture* sharp = nullptr;
  bool on_surface = false;
  SharpScaler scaler;
  std::vector<uint32_t> picture = std::vector<uint32_t>(kTextWidth * kTextHeight);
  SDL_AudioDeviceID audio = 0;
  int device_hz = 0;
  std::unique_ptr<Resampler> resampler;
  OutputStage output_stage;  // the card's coupling capacitor, at the chip's rate
  Machine* machine = nullptr;
  int64_t origin_ns = 0;
  int64_t next_frame = 0;
  bool window_closed = false;
  // Figures for BBSINTRO_FRAME_STATS.
  std::vector<FrameRecord> frames;
  int64_t audio_busy_ns = 0;
  int64_t audio_callbacks = 0;
  int64_t started_ns = 0;

  static void AudioCallback(void* userdata, Uint8* stream, int len);
  void WaitUntil(Machine& m, Units t);
  void PumpEvents(Machine& m);
  // True when an event asks the end screen to go (a key, a click, closing).
  bool EndsEndScreen(const SDL_Event& e);
  void Apply(Machine& m, const KeyAction& action);
  // True when the renderer is the software one and the window's surface
  // holds 32-bit XRGB pixels, which the scaler writes.
  bool SoftwareOnly() const;
  // Converts and scales the frame; Present then shows it.
  void DrawFrame(Machine& m, int64_t frame);
  void Present();
  void Convert(const Vga& vga, int64_t frame, uint32_t* out, int pitch) const;
  void DrawOnSurface(const Vga& vga, int64_t frame);
  void DrawWithRenderer(const Vga& vga, int64_t frame);
  // The frame in its texture, through `sharp` unless nearest pixels alone
  // are to be drawn.
  SDL_Texture* ScaleOnRenderer(const Vga& vga, int64_t frame, const SharpScale& plan);
  // `sharp` at width x height, made anew when the window's size (a resize,
  // Alt+Enter) or the picture's size changed; null when it cannot be made.
  SDL_Texture* Sharp(int width, int height);
  void WriteStats() const;
};

void InitialWindowSize(int desktop_w, int desktop_h, int& w, int& h) {
  for (const auto& size : kWindowSizes) {
    w = size[0];
    h = size[1];
    if (w <= desktop_w && h + kDecorationHeight <= desktop_h) return;
  }
  // A desktop smaller than 640x480 (or of unknown size: 0x0 keeps 640x480):
  // the largest 4k x 3k that fits, but no smaller than 320x240.
  if (desktop_w <= 0 || desktop_h <= 0) return;
  const int k = std::max(80, std::min(desktop_w / 4, (desktop_h - kDecorationHeight) / 3));
  w = 4 * k;
  h = 3 * k;
}

void InitialWindowPosition(int desktop_x, int desktop_y, int desktop_w, int desktop_h, int w, int h, int& x,
                           int& y) {
  if (desktop_w <= 0 || desktop_h <= 0) {
    x = y = SDL_WINDOWPOS_CENTERED;
    return;
  }
  // Centred in the usable area, the title bar above the picture inside it
  // (a window larger than the area keeps its top left corner in it).
  x = desktop_x + std::max(0, (desktop_w - w) / 2);
  y = desktop_y + kDecorationHeight + std::max(0, (desktop_h - kDecorationHeight - h) / 2);
}

SdlBackend::SdlBackend() : impl_(std::make_unique<Impl>()) {}

SdlBackend::~SdlBackend() {
  if (impl_->window) SDL_Quit();
}

void SdlBackend::NoteBreakSignal() { g_break_signal = 1; }

bool SdlBackend::Open(const SdlOptions& options, std::string& error) {
  Impl& s = *impl_;
  s.options = options;
  if (options.glyphs) std::memcpy(s.glyphs, options.glyphs, sizeof s.glyphs);
  // The break key is ours: SDL must not turn SIGINT into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface is drawn into directly (see on_surface), not
  // through a GPU renderer behind it, which on software GL costs far more.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // With no display SDL falls back to a driver that shows nothing, and the
  // show would run unseen until Ctrl-C: those drivers only when asked for.
  // Without X or Wayland only the console's own display is tried.
  static constexpr char kNoDisplay[] =
      "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set): run it in a desktop session "
      "or under ssh -X; SDL_VIDEODRIVER=offscreen runs it unseen";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool no_display = !asked && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY");
  if (no_display) SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = no_display ? kNoDisplay : SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strstr(asked, driver))) {
    SDL_Quit();
    error = kNoDisplay;
    return false;
  }
  SDL_Rect desktop{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) desktop = {0, 0, 0, 0};
  int width = 0, height = 0;
  InitialWindowSize(desktop.w, desktop.h, width, height);
  int x = 0, y = 0;
  InitialWindowPosition(desktop.x, desktop.y, desktop.w, desktop.h, width, height, x, y);
  s.window = SDL_CreateWindow(options.title, x, y, width, height, SDL_WINDOW_RESIZABLE);
  if (s.window) {
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    if (s.renderer && ChosenSoftwareGl(s.renderer)) {
      SDL_DestroyRenderer(s.renderer);
      s.renderer = nullptr;
    }
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (s.renderer && s.SoftwareOnly()) {
    SDL_DestroyRenderer(s.renderer);
    s.renderer = nullptr;
    s.on_surface = true;
  } else if (s.renderer) {
    s.graphics = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   kGraphicsWidth, kGraphicsHeight);
    s.text = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kTextWidth,
                               kTextHeight);
  }
  if (!s.on_surface && (!s.graphics || !s.text)) {
    error = SDL_GetError();
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    SDL_Quit();
    return false;
  }
  if (s.renderer) {
    SDL_SetTextureScaleMode(s.graphics, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(s.text, SDL_ScaleModeNearest);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(s.renderer, &info);
    s.two_pass = (info.flags & SDL_RENDERER_TARGETTEXTURE) && std::strcmp(info.name, "software") != 0;
  }
  SDL_SetWindowMinimumSize(s.window, 320, 240);
  return true;
}

bool SdlBackend::Impl::SoftwareOnly() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "software") != 0) return false;
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return false;
  const Uint32 format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

void SdlBackend::Start(Machine& m) {
  Impl& s = *impl_;
  s.machine = &m;
  MuteAlsaReports();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = kChipRequestHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBufferFrames;
    want.callback = &Impl::AudioCallback;
    want.userdata = &s;
    SDL_AudioSpec have{};
    s.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (s.audio) s.device_hz = have.freq;
    if (s.audio && have.freq != kChipRequestHz) {
      s.resampler = std::make_unique<Resampler>(kChipHz, have.freq, [&m, &s](int16_t* out, int count) {
        m.RenderAudio(out, count);
        s.output_stage.Process(out, count);
      });
      if (!s.resampler->Ok()) {
        SDL_CloseAudioDevice(s.audio);
        s.audio = 0;
        s.resampler.reset();
      }
    }
  }
  s.next_frame = 0;
  while (FrameMoment(s.next_frame) <= m.Now()) ++s.next_frame;
  s.started_ns = MonotonicNs();
  s.origin_ns = s.started_ns - UnitsToNs(m.Now());
  if (s.audio) SDL_PauseAudioDevice(s.audio, 0);
}

void SdlBackend::Close(Machine& m) {
  Impl& s = *impl_;
  LockAudio();
  m.SetTickVector(nullptr);
  UnlockAudio();
  if (s.audio) SDL_CloseAudioDevice(s.audio);
  if (s.options.frame_stats_path) s.WriteStats();
  s.audio = 0;
  s.resampler.reset();
  if (s.sharp) SDL_DestroyTexture(s.sharp);
  if (s.text) SDL_DestroyTexture(s.text);
  if (s.graphics) SDL_DestroyTexture(s.graphics);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  s.sharp = s.text = s.graphics = nullptr;
  s.renderer = nullptr;
  s.window = nullptr;
  SDL_Quit();
}

bool SdlBackend::Silent() const { return impl_->audio == 0; }

void SdlBackend::Impl::AudioCallback(void* userdata, Uint8* stream, int len) {
  auto& s = *static_cast<Impl*>(userdata);
  const int64_t begin = MonotonicNs();
  auto* out = reinterpret_cast<int16_t*>(stream);
  const int count = len / static_cast<int>(sizeof(int16_t));
  if (s.resampler) {
    s.resampler->Pull(out, count);
  } else {
    s.machine->RenderAudio(out, count);
    s.output_stage.Process(out, count);
  }
  s.audio_busy_ns += MonotonicNs() - begin;
  ++s.audio_callbacks;
}

void SdlBackend::Impl::WaitUntil(Machine& m, Units t) {
  if (!audio) m.RunAudioTo(SamplesBefore(t));
  const int64_t due = origin_ns + UnitsToNs(t);
  const int64_t now = MonotonicNs();
  if (now - due > kMaxLagNs) {
    origin_ns += now - due;
    return;
  }
  if (due > now) SleepUntilNs(due);
}

void SdlBackend::Advance(Machine& m, Units to) {
  Impl& s = *impl_;
  if (s.window_closed) {
    if (!s.audio) m.RunAudioTo(SamplesBefore(to));
    m.SetNow(to);
    return;
  }
  // Only the frames are held to the wall clock: between two of them the
  // program runs ahead by less than a frame, which nobody sees or hears.
  // Nothing changes the screen while time advances, so each frame is drawn
  // before its moment and only presented at it.
  while (FrameMoment(s.next_frame) <= to) {
    const Units moment = FrameMoment(s.next_frame);
    s.DrawFrame(m, s.next_frame);
    s.WaitUntil(m, moment);
    m.SetNow(moment);
    s.PumpEvents(m);
    s.Present();
    if (s.options.frame_stats_path)
      s.frames.push_back({s.next_frame, UnitsToNs(moment), MonotonicNs() - s.origin_ns});
    ++s.next_frame;
  }
  if (!s.audio) m.RunAudioTo(SamplesBefore(to));
  m.SetNow(to);
}

void SdlBackend::Impl::Apply(Machine& m, const KeyAction& action) {
  switch (action.kind) {
    case KeyAction::kKeyWord:
      m.Keys().Push(action.key_word);
      break;
    case KeyAction::kBreak:
      m.PressBreak();
      break;
    case KeyAction::kToggleFullscreen: {
      const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
      break;
    }
    case KeyAction::kNone:
      break;
  }
}

void SdlBackend::Impl::PumpEvents(Machine& m) {
  if (g_break_signal) {
    g_break_signal = 0;
    m.PressBreak();
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // Closing the window ends the program at once; its exit procedures
        // still run (they silence the music).
        window_closed = true;
        throw ProgramExit{0};
      case SDL_KEYDOWN:
        Apply(m, KeyDown(e.key.keysym.sym, e.key.keysym.mod));
        break;
      case SDL_TEXTINPUT:
        Apply(m, TextKey(e.text.text));
        break;
      default:
        break;
    }
  }
}

bool SdlBackend::Impl::EndsEndScreen(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_FINGERDOWN:
      return true;
    case SDL_KEYDOWN: {
      const KeyAction action = KeyDown(e.key.keysym.sym, e.key.keysym.mod);
      if (action.kind == KeyAction::kToggleFullscreen) {
        Apply(*machine, action);
        return false;
      }
      // A modifier alone may be the start of Alt+Enter or a desktop shortcut.
      switch (e.key.keysym.sym) {
        case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
        case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE:
          return false;
        default:
          return true;
      }
    }
    default:
      return false;
  }
}

void SdlBackend::HoldEndScreen(Machine& m) {
  Impl& s = *impl_;
  if (!s.window || s.window_closed || s.options.end_screen_ms <= 0) return;
  // Only what happens from now on ends it, not a key still queued.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN);
  g_break_signal = 0;
  const Units until = m.Now() + static_cast<Units>(s.options.end_screen_ms) * kUnitsPerMs;
  // The screen keeps its frames (a cursor blinks on), at the display's pace.
  while (FrameMoment(s.next_frame) <= until) {
    const Units moment = FrameMoment(s.next_frame);
    s.DrawFrame(m, s.next_frame);
    s.WaitUntil(m, moment);
    m.SetNow(moment);
    if (g_break_signal) return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (s.EndsEndScreen(e)) return;
    s.Present();
    ++s.next_frame;
  }
}

namespace {

SharpScale PlanFor(const Vga& vga, int w, int h) {
  return vga.Mode() == VideoMode::kGraphics320x200 ? PlanSharpScale(w, h, kGraphicsWidth, kGraphicsHeight)
                                                   : PlanSharpScale(w, h, kTextWidth, kTextHeight);
}

}  // namespace

void SdlBackend::Impl::DrawFrame(Machine& m, int64_t frame) {
  if (on_surface) {
    DrawOnSurface(m.Video(), frame);
  } else {
    DrawWithRenderer(m.Video(), frame);
  }
}

void SdlBackend::Impl::Present() {
  if (on_surface) {
    SDL_UpdateWindowSurface(window);
  } else {
    SDL_RenderPresent(renderer);
  }
}

void SdlBackend::Impl::Convert(const Vga& vga, int64_t frame, uint32_t* out, int pitch) const {
  if (vga.Mode() == VideoMode::kGraphics320x200) {
    ConvertGraphicsFrame(vga, out, pitch);
  } else {
    ConvertTextFrame(vga, glyphs, frame, out, pitch);
  }
}

void SdlBackend::Impl::DrawOnSurface(const Vga& vga, int64_t frame) {
  // Made anew by SDL after a resize or Alt+Enter.
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  const SharpScale plan = PlanFor(vga, surface->w, surface->h);
  // The picture covers every pixel of a 4:3 window; only bands need clearing.
  if (plan.letterbox.w != surface->w || plan.letterbox.h != surface->h) SDL_FillRect(surface, nullptr, 0);
  if (SDL_LockSurface(surface) != 0) return;
  const int width = plan.width / plan.x_factor;
  scaler.Prepare(plan, width, plan.height / plan.y_factor);
  Convert(vga, frame, picture.data(), width);
  auto* box = static_cast<uint8_t*>(surface->pixels) + plan.letterbox.y * surface->pitch + plan.letterbox.x * 4;
  scaler.Scale(picture.data(), width, reinterpret_cast<uint32_t*>(box), surface->pitch / 4);
  SDL_UnlockSurface(surface);
}

void SdlBackend::Impl::DrawWithRenderer(const Vga& vga, int64_t frame) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  const SharpScale plan = PlanFor(vga, w, h);
  SDL_Texture* shown = ScaleOnRenderer(vga, frame, plan);
  const SDL_Rect dest{plan.letterbox.x, plan.letterbox.y, plan.letterbox.w, plan.letterbox.h};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, shown, nullptr, &dest);
  SDL_RenderFlush(renderer);
}

SDL_Texture* SdlBackend::Impl::ScaleOnRenderer(const Vga& vga, int64_t frame, const SharpScale& plan) {
  SDL_Texture* texture = vga.Mode() == VideoMode::kGraphics320x200 ? graphics : text;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
    Convert(vga, frame, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(texture);
  }
  if (!two_pass || plan.Exact()) return texture;
  SDL_Texture* target = Sharp(plan.width, plan.height);
  if (!target) return texture;
  SDL_SetRenderTarget(renderer, target);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_SetRenderTarget(renderer, nullptr);
  return target;
}

SDL_Texture* SdlBackend::Impl::Sharp(int width, int height) {
  int w = 0, h = 0;
  if (sharp && SDL_QueryTexture(sharp, nullptr, nullptr, &w, &h) == 0 && w == width && h == height) return sharp;
  if (sharp) SDL_DestroyTexture(sharp);
  sharp = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (sharp) SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
  return sharp;
}

void SdlBackend::Impl::WriteStats() const {
  std::FILE* f = std::fopen(options.frame_stats_path, "w");
  if (!f) return;
  std::fprintf(f, "# frame due_us shown_us\n");
  for (const FrameRecord& r : frames)
    std::fprintf(f, "%lld %lld %lld\n", static_cast<long long>(r.frame), static_cast<long long>(r.due_ns / 1000),
                 static_cast<long long>(r.shown_ns / 1000));
  std::fprintf(f, "# audio device_hz %d resampled %d callbacks %lld busy_us %lld wall_us %lld\n", device_hz,
               resampler ? 1 : 0, static_cast<long long>(audio_callbacks), static_cast<long long>(audio_busy_ns / 1000),
               static_cast<long long>((MonotonicNs() - started_ns) / 1000));
  std::fclose(f);
}

void SdlBackend::ConsoleText(Machine&, const char* text, size_t n) {
  if (impl_->options.mirror_console) WriteWithoutCarriageReturns(text, n);
}

void SdlBackend::StandardOutput(Machine&, const char* text, size_t n) {
  if (impl_->options.mirror_console) WriteWithoutCarriageReturns(text, n);
}

void SdlBackend::LockAudio() {
  if (impl_->audio) SDL_LockAudioDevice(impl_->audio);
}

void SdlBackend::UnlockAudio() {
  if (impl_->audio) SDL_UnlockAudioDevice(impl_->audio);
}

bool SdlBackend::AudioInline() const { return impl_->audio == 0; }

}  // namespace pc
