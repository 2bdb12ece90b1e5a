#include "pc/headless/headless.h"

namespace pc {

void HeadlessBackend::Begin(Machine& m) {
  frames_shown_ = 0;
  frames_begun_ = 1;
  FrameBegins(m, 0);
}

void HeadlessBackend::FrameBegins(Machine& m, int64_t frame) {
  for (const ScriptedKey& k : keys_) {
    if (k.frame != frame) continue;
    if (k.is_break) {
      m.PressBreak();
    } else {
      m.Keys().Push(k.key_word);
    }
  }
}

void HeadlessBackend::Advance(Machine& m, Units to) {
  for (;;) {
    const Units next_start = FrameStart(frames_begun_);
    const Units next_moment = FrameMoment(frames_shown_);
    Units event = to;
    if (next_start < event) event = next_start;
    if (next_moment < event) event = next_moment;
    m.RunAudioTo(SamplesBefore(event));
    m.SetNow(event);
    if (event == next_start) FrameBegins(m, frames_begun_++);
    if (event == next_moment) {
      if (on_frame_) on_frame_(m, frames_shown_);
      ++frames_shown_;
      if (max_frames_ >= 0 && frames_shown_ >= max_frames_) throw HeadlessFrameLimit{};
    }
    if (event == to) return;
  }
}

}  // namespace pc
