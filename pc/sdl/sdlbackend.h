// The PC in a window: SDL2 video, keyboard and audio for the emulated machine.
//
// Virtual time follows the wall clock (virtual time 0 is the moment Start is
// called): every display frame is shown at its moment's wall-clock time, and
// between frames the program runs ahead by less than one. Frames are
// converted through the DAC (graphics memory in mode 13h, the text cells
// through an 8x16 font in mode 03h) and scaled to 4:3 in a resizable window
// with sharp pixels: nearest to a whole multiple, then linear to the
// letterbox. The window opens at the largest of 1280x960, 960x720 and
// 640x480 that fits the desktop, so the picture is sharp from the start
// (on a smaller desktop the largest 4:3 size that fits, down to 320x240),
// centred in the desktop's usable area.
// A GPU renderer does the two passes; without one (the software renderer,
// or software GL that SDL picked by itself) both are done at once
// on the CPU, straight into the window's surface. Audio goes to an SDL
// device whose callback renders the chip and runs the timer tick; without a
// device the machine renders it inline, silently, as time passes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/machine.h"

namespace pc {

struct SdlOptions {
  const char* title = "bbsintro";
  // The 8x16 CP437 font for text mode; null shows text cells without glyphs.
  const uint8_t (*glyphs)[16] = nullptr;
  // When set, per-frame present times and audio figures are written here.
  const char* frame_stats_path = nullptr;
  bool mirror_console = true;  // console text and DOS output to the real stdout
  // After the program's own end the window keeps its last screen (the
  // closing lines) for this long, or until a key, a click or closing it;
  // 0 closes it at once.
  int end_screen_ms = 10'000;
};

// The window's first size on a desktop whose usable area is w x h: the
// largest 4:3 size of a few that fits with room for a title bar; on a
// desktop smaller than 640x480, the largest 4k x 3k that fits, down to
// 320x240.
void InitialWindowSize(int desktop_w, int desktop_h, int& w, int& h);
// Where a window of w x h opens: centred in the usable area at x, y (its
// title bar inside it); SDL's centred position when the area is unknown.
void InitialWindowPosition(int desktop_x, int desktop_y, int desktop_w, int desktop_h, int w, int h, int& x,
                           int& y);

class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;

  // Opens the window; false with SDL's reason in `error` when there is no display.
  bool Open(const SdlOptions& options, std::string& error);
  // Opens the audio device (if any) for `m` and starts the clock.
  void Start(Machine& m);
  // After a program's own end: keeps showing the screen, frame by frame,
  // as options.end_screen_ms says. Returns at once when the window was closed.
  void HoldEndScreen(Machine& m);
  // Stops the audio, takes the tick hook away and closes the window.
  void Close(Machine& m);
  // True when Start found no audio device.
  bool Silent() const;

  // From a signal handler: the break key (noted, taken at the next event pump).
  static void NoteBreakSignal();

  void Advance(Machine& m, Units to) override;
  void ConsoleText(Machine& m, const char* text, size_t n) override;
  void StandardOutput(Machine& m, const char* text, size_t n) override;
  void LockAudio() override;
  void UnlockAudio() override;
  bool AudioInline() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc
