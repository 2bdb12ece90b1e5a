/*
 * Moves a machine through display frames in virtual time, feeding scripted keys in as frames begin
 * and throwing once the frame limit is reached.
 */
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
  const bool whole = AdvanceThroughFrames(
      m, to, frames_begun_, frames_shown_, [&](int64_t frame) { FrameBegins(m, frame); },
      [&](int64_t frame) {
        if (on_frame_) on_frame_(m, frame);
        // With a limit of 3, frame 2 ends the run, as 2 + 1 is not below 3.
        return max_frames_ < 0 || frame + 1 < max_frames_;
      });
  if (!whole) throw HeadlessFrameLimit{};
}

}  // namespace pc
