#include "pc/sdl/sdlbackend.h"

#include <SDL.h>
#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "pc/sdl/frame.h"
#include "pc/sdl/keymap.h"
#include "pc/sdl/resampler.h"

namespace pc {

namespace {

volatile std::sig_atomic_t g_break_signal = 0;

constexpr int kChipRequestHz = 49716;
constexpr double kChipHz = static_cast<double>(kUnitsPerSecond) / static_cast<double>(kUnitsPerSample);
constexpr int kAudioBufferFrames = 512;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
// Further behind the wall clock than this (a stalled process, a dragged
// window), the clock is set back instead of racing to catch up.
constexpr int64_t kMaxLagNs = 250'000'000;

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

void SleepUntilNs(int64_t ns) {
  timespec ts{};
  ts.tv_sec = ns / 1'000'000'000LL;
  ts.tv_nsec = ns % 1'000'000'000LL;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

int64_t UnitsToNs(Units t) {
  return static_cast<int64_t>(static_cast<__int128>(t) * 1'000'000'000 / kUnitsPerSecond);
}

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
  SDL_AudioDeviceID audio = 0;
  int device_hz = 0;
  std::unique_ptr<Resampler> resampler;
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
  void Apply(Machine& m, const KeyAction& action);
  // Converts and scales the frame; SDL_RenderPresent then shows it.
  void DrawFrame(Machine& m, int64_t frame);
  void WriteStats() const;
};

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
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  s.window = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                              kWindowHeight, SDL_WINDOW_RESIZABLE);
  if (s.window) {
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (s.renderer) {
    s.graphics = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   kGraphicsWidth, kGraphicsHeight);
    s.text = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kTextWidth,
                               kTextHeight);
  }
  if (!s.graphics || !s.text) {
    error = SDL_GetError();
    if (s.window) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    SDL_Quit();
    return false;
  }
  SDL_SetTextureScaleMode(s.graphics, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(s.text, SDL_ScaleModeNearest);
  SDL_SetWindowMinimumSize(s.window, 320, 240);
  return true;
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
      s.resampler = std::make_unique<Resampler>(kChipHz, have.freq, [&m](int16_t* out, int count) {
        m.RenderAudio(out, count);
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
  if (s.text) SDL_DestroyTexture(s.text);
  if (s.graphics) SDL_DestroyTexture(s.graphics);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  s.text = s.graphics = nullptr;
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
    SDL_RenderPresent(s.renderer);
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

void SdlBackend::Impl::DrawFrame(Machine& m, int64_t frame) {
  const Vga& vga = m.Video();
  const bool graphics_mode = vga.Mode() == VideoMode::kGraphics320x200;
  SDL_Texture* texture = graphics_mode ? graphics : text;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
    auto* out = static_cast<uint32_t*>(pixels);
    if (graphics_mode) {
      ConvertGraphicsFrame(vga, out, pitch / 4);
    } else {
      ConvertTextFrame(vga, glyphs, frame, out, pitch / 4);
    }
    SDL_UnlockTexture(texture);
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  const Rect r = Letterbox(w, h);
  const SDL_Rect dest{r.x, r.y, r.w, r.h};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &dest);
  SDL_RenderFlush(renderer);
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
