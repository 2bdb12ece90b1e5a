/*
 * Fills a WebHost with functions that run in the page's script, so the backend reaches the clock,
 * canvas, keys and sound through plain calls. Where the two sides' types differ, a small lambda
 * converts on the way; the other functions are stored directly. Nothing is kept here: the state
 * belongs to the page's object or to the caller.
 */
#include "pc/web/browserhost.h"

#include <emscripten.h>

// Numbers wider than 32 bits cross into the page as doubles (exact below 2^53).

EM_JS(double, page_now_ms, (), { return performance.now(); });
// The page gets a view into the program's memory, not a copy, so it has to take the pixels before
// the buffer is drawn over.
EM_JS(void, page_present, (const uint8_t* rgba, int w, int h, double frame),
      { Module.page.present(HEAPU8.subarray(rgba, rgba + w * h * 4), w, h, frame); });
EM_ASYNC_JS(void, page_wait_display, (), { await Module.page.waitDisplay(); });
// -1 marks an empty queue, apart from the modifier bits, which are not negative. Both names are
// cut to fit 32 bytes, closing zero included.
EM_JS(int, page_next_key, (char* code, char* key), {
  const k = Module.page.nextKey();
  if (!k) return -1;
  stringToUTF8(k.code, code, 32);
  stringToUTF8(k.key, key, 32);
  return k.modifiers;
});
EM_JS(int, page_stop_requested, (), { return Module.page.stopRequested ? 1 : 0; });
// HEAP16 counts 16-bit elements, so the byte address is halved: samples at address 4096 start at
// element 2048.
EM_JS(void, page_audio, (const int16_t* samples, int count),
      { Module.page.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + count)); });
EM_JS(void, page_chip_write, (double sample, int reg, int value), { Module.page.chipWrite(sample, reg, value); });
EM_JS(void, page_key_entered, (double frame, int key_word, int is_break),
      { Module.page.keyEntered(frame, key_word, is_break != 0); });
EM_JS(void, page_toggle_fullscreen, (), { Module.page.toggleFullscreen(); });
EM_JS(void, page_progress, (double frames, double ticks, double origin_ms),
      { Module.page.progress(frames, ticks, origin_ms); });
EM_JS(void, page_ended, (int status, double frames), { Module.page.ended(status, frames); });

namespace pc::web {

namespace {

bool NextKey(char code[32], char key[32], uint8_t& modifiers) {
  const int m = page_next_key(code, key);
  if (m < 0) return false;
  modifiers = static_cast<uint8_t>(m);
  return true;
}

}  // namespace

WebHost BrowserHost(bool observe) {
  WebHost h;
  h.now_ms = page_now_ms;
  h.present = [](const uint8_t* rgba, int w, int h, int64_t frame) {
    page_present(rgba, w, h, static_cast<double>(frame));
  };
  h.wait_display = page_wait_display;
  h.next_key = NextKey;
  h.stop_requested = [] { return page_stop_requested() != 0; };
  h.audio = page_audio;
  h.toggle_fullscreen = page_toggle_fullscreen;
  h.progress = [](int64_t frames, int64_t ticks, double origin_ms) {
    page_progress(static_cast<double>(frames), static_cast<double>(ticks), origin_ms);
  };
  if (observe) {
    h.chip_write = [](int64_t sample, uint8_t reg, uint8_t value) {
      page_chip_write(static_cast<double>(sample), reg, value);
    };
    h.key_entered = [](int64_t frame, uint16_t key_word, bool is_break) {
      page_key_entered(static_cast<double>(frame), key_word, is_break);
    };
  }
  return h;
}

void TellEnded(int status, int64_t frames) { page_ended(status, static_cast<double>(frames)); }

}  // namespace pc::web
