/*
 * Runs the emulated PC at the pace of the page's clock. Advance steps virtual time from frame to
 * frame; for each picture it waits until the page's clock reaches the frame's moment, then draws.
 * Keys are collected during the waits and handed to the machine when a frame begins. Start must
 * run before the first Advance, since it ties the two clocks together through origin_ms_. A stop
 * request leaves the wait as a WebStop exception.
 */
#include "pc/web/webbackend.h"

#include <cstring>

#include "pc/frame.h"

namespace pc {

namespace {

// Further behind the page's clock than this (a tab in the background, a
// stalled page), the clock is set back instead of racing to catch up.
constexpr double kMaxLagMs = 250;

// 0xFFRRGGBB pixels to the canvas's bytes R, G, B, A.
void ToRgba(uint32_t* pixels, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0xFF};
    std::memcpy(&pixels[i], bytes, 4);
  }
}

const uint8_t kNoGlyphs[256][16] = {};

// Whole milliseconds and the remainder are converted apart, so the fraction keeps its precision
// when t is large.
double Milliseconds(Units t) {
  return static_cast<double>(t / kUnitsPerMs) + static_cast<double>(t % kUnitsPerMs) / kUnitsPerMs;
}

}  // namespace

WebBackend::WebBackend(const WebHost& host, const uint8_t (*glyphs)[16])
    : host_(host), glyphs_(glyphs ? glyphs : kNoGlyphs) {}

double WebBackend::PageMs(Units t) const { return origin_ms_ + Milliseconds(t); }

void WebBackend::Start(Machine& m) {
  // Frames whose moment has already passed count as shown, so the first wait is for one still to
  // come.
  frames_shown_ = 0;
  while (pc::FrameMoment(frames_shown_) <= m.Now()) ++frames_shown_;
  frames_begun_ = m.Now() / kUnitsPerFrame + 1;
  // Chosen so that PageMs(m.Now()) is the page's time at this moment.
  origin_ms_ = host_.now_ms() - Milliseconds(m.Now());
  // At time 0 frames_begun_ is already 1, so frame 0 has to be begun here.
  if (m.Now() == 0) FrameBegins(m, 0);
}

// Empties the page's queue even when pending_ is full; keys beyond kPendingKeys are dropped. The
// full-screen toggle acts at once, as the machine has no part in it.
void WebBackend::TakeInput() {
  char code[32] = {}, key[32] = {};
  uint8_t modifiers = 0;
  while (host_.next_key(code, key, modifiers)) {
    code[31] = key[31] = '\0';
    const WebKey k = WebKeyDown(code, key, modifiers);
    if (k.kind == WebKey::kToggleFullscreen) {
      if (host_.toggle_fullscreen) host_.toggle_fullscreen();
    } else if (k.kind != WebKey::kNone && pending_count_ < kPendingKeys) {
      pending_[pending_count_++] = k;
    }
  }
}

void WebBackend::FrameBegins(Machine& m, int64_t frame) {
  for (int i = 0; i < pending_count_; ++i) {
    const WebKey& k = pending_[i];
    if (k.kind == WebKey::kBreak) {
      m.PressBreak();
    } else {
      m.Keys().Push(k.key_word);
    }
    if (host_.key_entered) host_.key_entered(frame, k.key_word, k.kind == WebKey::kBreak);
  }
  pending_count_ = 0;
}

void WebBackend::WaitFor(Machine& m, Units t) {
  for (;;) {
    const double now = host_.now_ms();
    const double due = PageMs(t);
    // Due at 1000 ms but reached at 1300, the lag is 300: the origin moves 300 ms later, and the
    // following frames are paced from there.
    if (now - due > kMaxLagMs) origin_ms_ += now - due;
    if (now >= due) return;
    // A picture is presented only when there is time to wait. When running late, the next Draw
    // replaces it unseen.
    if (drawn_) {
      host_.present(picture_, picture_w_, picture_h_, drawn_frame_);
      drawn_ = false;
    }
    if (host_.progress) host_.progress(frames_shown_, m.TicksDone(), origin_ms_);
    host_.wait_display();
    if (host_.stop_requested && host_.stop_requested()) throw WebStop{};
    TakeInput();
  }
}

// Leaves the picture in pixels_ with drawn_ set; the next WaitFor that has to wait presents it.
// While holding, frames 16 to 23 share one picture, and a width that no longer fits the mode
// forces a new one.
void WebBackend::Draw(Machine& m, int64_t frame) {
  const Vga& v = m.Video();
  const bool graphics = v.Mode() == VideoMode::kGraphics320x200;
  // On the end screen only the blinking changes, every 8 frames.
  if (holding_ && drawn_frame_ >= 0 && frame / 8 == drawn_frame_ / 8 && picture_w_ == (graphics ? 320 : 640))
    return;
  if (graphics) {
    picture_w_ = kGraphicsWidth;
    picture_h_ = kGraphicsHeight;
    ConvertGraphicsFrame(v, pixels_, kGraphicsWidth);
  } else {
    picture_w_ = kTextWidth;
    picture_h_ = kTextHeight;
    ConvertTextFrame(v, glyphs_, frame, pixels_, kTextWidth);
  }
  ToRgba(pixels_, picture_w_ * picture_h_);
  drawn_ = true;
  drawn_frame_ = frame;
}

void WebBackend::Advance(Machine& m, Units to) {
  AdvanceThroughFrames(
      m, to, frames_begun_, frames_shown_, [&](int64_t frame) { FrameBegins(m, frame); },
      [&](int64_t frame) {
        WaitFor(m, FrameMoment(frame));
        Draw(m, frame);
        return true;
      });
}

// Keeps time running a frame at a time, so blinking and input go on, until WaitFor throws WebStop.
// Setting drawn_frame_ to -1 makes the first frame draw afresh.
void WebBackend::HoldEndScreen(Machine& m) {
  holding_ = true;
  drawn_frame_ = -1;
  try {
    for (;;) Advance(m, FrameStart(m.Now() / kUnitsPerFrame + 1));
  } catch (const WebStop&) {
  }
  holding_ = false;
}

// Process works in place and the samples are const, so they pass through a local buffer in pieces:
// 3000 go out as 1024, 1024 and 952.
void WebBackend::AudioOut(Machine&, const int16_t* samples, int count) {
  if (!host_.audio) return;
  // What the listener hears: through the card's output stage.
  int16_t heard[1024];
  while (count > 0) {
    const int n = count < 1024 ? count : 1024;
    std::memcpy(heard, samples, sizeof(int16_t) * n);
    output_stage_.Process(heard, n);
    host_.audio(heard, n);
    samples += n;
    count -= n;
  }
}

void WebBackend::ChipWrite(Machine&, int64_t sample, uint8_t reg, uint8_t value) {
  if (host_.chip_write) host_.chip_write(sample, reg, value);
}

}  // namespace pc
