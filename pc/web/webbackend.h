// The PC in a web page: frames onto a canvas, the chip's samples out to the
// page's audio, keys from the page into the keyboard buffer.
//
// Virtual time follows the page's clock (virtual time 0 is the moment Start
// is called). The backend runs the machine as the headless one does, event
// by event: keys from the page enter the buffer as the next display frame
// begins, and at each frame's moment the frame is drawn. A frame whose
// moment is still ahead of the page's clock waits: the frame before it is
// presented and the program yields until the page's next display refresh.
// So at every refresh the page shows the last frame whose moment has
// passed, whatever the refresh rate: frames are taken, never blended. Audio
// is rendered inline, as virtual time passes, so the samples are the
// headless machine's (through the card's output stage, as bbsintro-render
// --wav writes them); the page plays them a little behind.
//
// The page itself is reached through WebHost, so that the same backend runs
// in the browser and, with a stand-in page, in the tests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/machine.h"
#include "pc/outputstage.h"
#include "pc/web/keymap.h"

namespace pc {

struct WebHost {
  // The page's clock in milliseconds.
  double (*now_ms)() = nullptr;
  // Shows the picture (RGBA bytes, w x h) of display frame `frame`.
  void (*present)(const uint8_t* rgba, int w, int h, int64_t frame) = nullptr;
  // Yields to the page until its next display refresh.
  void (*wait_display)() = nullptr;
  // The next key the page took, or false. `code` and `key` are the DOM
  // event's names, zero-terminated, at most 31 bytes.
  bool (*next_key)(char code[32], char key[32], uint8_t& modifiers) = nullptr;
  // The page asks the run to stop (a "play again" after the end).
  bool (*stop_requested)() = nullptr;
  // A block of chip samples, in order; optional.
  void (*audio)(const int16_t* samples, int count) = nullptr;
  // A write to the chip at the index of the next sample; optional.
  void (*chip_write)(int64_t sample, uint8_t reg, uint8_t value) = nullptr;
  // A key or the break key entered the machine as display frame `frame`
  // began; optional.
  void (*key_entered)(int64_t frame, uint16_t key_word, bool is_break) = nullptr;
  // Full screen on or off, asked for by a key; optional.
  void (*toggle_fullscreen)() = nullptr;
  // Before each wait: the frames whose moment has passed, the timer ticks
  // run, and the page time of virtual time 0; optional.
  void (*progress)(int64_t frames, int64_t ticks, double origin_ms) = nullptr;
};

// The stop that the page asked for; thrown out of the program's flow like
// the headless frame limit, so the program's exit procedures still run.
struct WebStop {};

class WebBackend : public Backend {
 public:
  // `glyphs` is the 8x16 font for text frames (null: cells without glyphs).
  WebBackend(const WebHost& host, const uint8_t (*glyphs)[16]);

  // Starts the clock: virtual time m.Now() is the page's time now.
  void Start(Machine& m);
  // After the program's end: the last screen stays (a cursor blinks on, the
  // chip's sound runs on) until the page asks to stop.
  void HoldEndScreen(Machine& m);

  int64_t FramesShown() const { return frames_shown_; }
  // The picture of the last frame drawn (RGBA), its size.
  const uint8_t* Picture() const { return picture_; }
  int PictureWidth() const { return picture_w_; }
  int PictureHeight() const { return picture_h_; }

  void Advance(Machine& m, Units to) override;
  void AudioOut(Machine&, const int16_t* samples, int count) override;
  void ChipWrite(Machine&, int64_t sample, uint8_t reg, uint8_t value) override;

 private:
  static constexpr int kPendingKeys = 32;
  void FrameBegins(Machine& m, int64_t frame);
  // Waits until the page's clock reaches virtual time t, presenting what is drawn.
  void WaitFor(Machine& m, Units t);
  void TakeInput();
  void Draw(Machine& m, int64_t frame);
  double PageMs(Units t) const;

  WebHost host_;
  const uint8_t (*glyphs_)[16];
  double origin_ms_ = 0;
  int64_t frames_shown_ = 0;  // frames whose moment has passed
  int64_t frames_begun_ = 0;  // frames whose start has passed
  bool drawn_ = false;        // a frame is drawn and not yet presented
  int64_t drawn_frame_ = -1;
  bool holding_ = false;      // the end screen: only the blink changes
  // Keys taken from the page, for the next frame's start.
  WebKey pending_[kPendingKeys];
  int pending_count_ = 0;
  uint32_t pixels_[640 * 400] = {};
  uint8_t* picture_ = reinterpret_cast<uint8_t*>(pixels_);
  int picture_w_ = 0, picture_h_ = 0;
  OutputStage output_stage_;  // the card's coupling capacitor, at the chip's rate
};

}  // namespace pc
