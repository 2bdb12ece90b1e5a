// oplcampaign DIE [options]: a differential campaign of the OPL2 model against a die-level
// model of the chip run as a program ("DIE STREAM OUT.wav"). It makes random paced streams of
// every kind the chip's features call for (every write in a slot of its own), renders each on
// the die and on ours, and reports for each the first differing sample and the writes before it.
//
//   oplcampaign DIE [--seed N] [--count N] [--kind NAME] [--jobs N] [--cache DIR] [--keep DIR]
//   oplcampaign DIE --stream FILE...     compares the given streams instead
//   oplcampaign DIE --reduce STREAM OUT  cuts a failing stream down to the writes that keep
//                                        ours differing from the die (by --min-diff or more),
//                                        and writes it to OUT
//   oplcampaign DIE --fingerprint STREAM OUT   writes the FNV-1a hash of every block of
//                                        kBlock samples of the die's render of STREAM
//
// A developer's tool: the die is not part of the project and the test command never runs this.
// Die renders are cached in --cache (default $TMPDIR/oplcampaign-cache) by the stream's text.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "tools/oplstream.h"

namespace {

namespace fs = std::filesystem;

// ---- Streams -------------------------------------------------------------------------------

// A paced stream: every write has a slot of at least two samples of its own.
class Stream {
 public:
  // The length in samples is fixed here. W drops a write that no longer fits, so the text never
  // describes more than this many samples.
  explicit Stream(uint32_t length) : length_(length) {}
  uint32_t Now() const { return now_; }
  // Moves on to sample t (or the first free slot after it).
  void At(uint32_t t) { now_ = std::max(now_, t); }
  // Leaves extra silence before the next write, on top of the two samples W already reserves after
  // each one.
  void Wait(uint32_t n) { now_ += n; }
  // Puts the wait since the last write in front of this one, so several Wait calls in a row merge
  // into one "s" line. With length 10, a write at sample 4 gives "s 4" and the write, and moves
  // now_ to 6; a write right after it gives "s 2" first. A write with fewer than two samples left
  // before the end is dropped silently.
  void W(int reg, int value) {
    if (now_ + 2 > length_) return;
    if (now_ > written_) text_ << "s " << (now_ - written_) << "\n";
    written_ = now_;
    char line[16];
    std::snprintf(line, sizeof line, "w %02x %02x\n", reg & 0xff, value & 0xff);
    text_ << line;
    now_ += 2;
  }
  // The same test as in W, so after a false result the next write fits. Later writes of a group,
  // such as a patch, may still be dropped.
  bool Done() const { return now_ + 2 > length_; }
  // Pads the stream with a last wait to exactly length_ samples. Moving written_ to the end keeps
  // a second call from adding that wait again.
  std::string Text() {
    if (length_ > written_) text_ << "s " << (length_ - written_) << "\n";
    written_ = length_;
    return text_.str();
  }

 private:
  uint32_t length_;
  // now_ is the next free slot and written_ the sample the text has reached; the difference is
  // silence not yet put out.
  uint32_t now_ = 0, written_ = 0;
  std::ostringstream text_;
};

// Operator offset of each channel's modulator; the carrier is 3 higher. Channel 4 has operators 9
// and 12, so its 20h registers are 29h and 2ch.
constexpr int kModSlot[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
constexpr int kRate = pc::kChipSampleRateHz;

// Every choice in a stream draws from this one generator, so adding, removing or moving a draw
// changes all that follows for a given seed. The C++ standard leaves the distributions' algorithms
// open, so another standard library may make another stream from the same seed.
struct Gen {
  std::mt19937_64 rng;
  // Both ends are included, and lo must not exceed hi.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng); }
  template <typename T, size_t N>
  T Pick(const T (&a)[N]) { return a[Int(0, int(N) - 1)]; }
  // Repeating a value weights it: {5, 5, 6, 6, 4} gives 5 and 6 two times in five each, and 4 one
  // time in five.
  int Of(std::initializer_list<int> a) { return a.begin()[Int(0, int(a.size()) - 1)]; }
};

// What a kind of stream leans on.
struct Kind {
  const char* name;
  const char* what;
};
// MakeStream and its helpers compare these names as strings, so a rename here must be made there
// too. A name they don't know gets the common mix on nine channels.
const Kind kKinds[] = {
    {"env", "attack/decay/release rates through KSR x block x note select, both 08h splits"},
    {"retrig", "key-on during release, retriggers after key-off, AR changed in the attack"},
    {"rhythm", "rhythm mode with random patches and BDh patterns"},
    {"feedback", "feedback 1-7 x four waveforms, changes mid-note"},
    {"lfo", "tremolo/vibrato on every block, depth changes at arbitrary LFO phases"},
    {"timers", "timers and CSM with odd values, restarts"},
    {"ksl", "key-scale level over block x F-number, both splits; F-numbers 0-2/1023; multiples"},
    {"midphase", "SL/DR/RR/EGT/AR/TL changed mid-phase; writes to unused addresses"},
    {"module", "nine channels of module-like patches, pitch, level and waveform changes"},
};

// Register values for one channel, each field named by its register's base address. Index 0 is the
// modulator, 1 the carrier.
struct Patch {
  int r20[2], r40[2], r60[2], r80[2], re0[2], c0;
};

Patch RandomPatch(Gen& g, const std::string& kind) {
  Patch p{};
  for (int i = 0; i < 2; ++i) {
    p.r20[i] = g.Int(0, 255);
    // Clears the tremolo and vibrato bits most of the time, except in the kinds that lean on them.
    if (kind != "lfo" && kind != "module" && g.Chance(0.7)) p.r20[i] &= 0x3f;
    p.r40[i] = g.Int(0, 255);
    // The carrier keeps its key-scale bits, but its total level stops at 18h (24 steps of 0.75 dB,
    // 18 dB down) so that the note can be heard. The ksl kind uses the whole range.
    if (i == 1) p.r40[i] = (p.r40[i] & 0xc0) | g.Int(0, kind == "ksl" ? 0x3f : 0x18);
    p.r60[i] = g.Int(0, 255);
    p.r80[i] = g.Int(0, 255);
    // The high nibble is the attack rate, so this makes it at least 4: 23h becomes 63h, rate 6. At
    // rate 0 the envelope would not rise at all.
    if (kind == "env" || kind == "module") p.r60[i] |= 0x40;  // audible attacks mostly
    p.re0[i] = g.Int(0, 3);
  }
  // 3fh is the modulator's greatest attenuation with no key scaling, which leaves next to nothing
  // to modulate the carrier with.
  if (kind == "env" && g.Chance(0.6)) p.r40[0] = 0x3f;  // the carrier's envelope alone
  p.c0 = g.Int(0, 15);
  // Feedback sits in bits 1 to 3 and the connection in bit 0, so feedback 5 with connection 1 is
  // 0bh. Feedback 0 is left out for this kind.
  if (kind == "feedback") p.c0 = (g.Int(1, 7) << 1) | g.Int(0, 1);
  return p;
}

// Makes 11 writes in slots of their own, so a patch takes 22 samples to go in, and a channel that
// is sounding plays on through the half-changed patch. Pitch and key-on are not touched.
void WritePatch(Stream& s, int ch, const Patch& p) {
  const int m = kModSlot[ch];
  for (int i = 0; i < 2; ++i) {
    const int o = m + 3 * i;
    s.W(0x20 + o, p.r20[i]);
    s.W(0x40 + o, p.r40[i]);
    s.W(0x60 + o, p.r60[i]);
    s.W(0x80 + o, p.r80[i]);
    s.W(0xe0 + o, p.re0[i]);
  }
  s.W(0xc0 + ch, p.c0);
}

int RandomFnum(Gen& g, const std::string& kind) {
  // The edges of the 10-bit F-number range would seldom come up in an even draw, so three times in
  // ten they are picked on purpose.
  if (kind == "ksl" && g.Chance(0.3)) {
    const int edge[] = {0, 1, 2, 1021, 1022, 1023};
    return g.Pick(edge);
  }
  return g.Int(kind == "module" ? 0x150 : 0, kind == "module" ? 0x2b0 : 1023);
}

// One random register write to channel ch's operators or channel registers.
void RandomChange(Gen& g, Stream& s, int ch, const std::string& kind, const int* b0) {
  // Adding 0 or 3 picks the modulator or the carrier.
  const int o = kModSlot[ch] + 3 * g.Int(0, 1);
  // This draw is made for every kind, even when one of the lines below replaces it with a weighted
  // choice.
  int which = g.Int(0, 7);
  if (kind == "feedback") which = g.Of({5, 5, 6, 6, 4});
  if (kind == "ksl") which = g.Of({1, 1, 7, 0});
  if (kind == "midphase") which = g.Of({1, 2, 2, 3, 3, 0});
  if (kind == "lfo") which = g.Of({0, 0, 7, 1});
  switch (which) {
    case 0: s.W(0x20 + o, g.Int(0, 255)); break;
    // Masking with dfh clears the top bit of the total level, which holds the attenuation to 31
    // steps so that random changes don't silence most notes.
    case 1: s.W(0x40 + o, g.Int(0, 255) & (kind == "ksl" || kind == "midphase" ? 0xff : 0xdf)); break;
    case 2: s.W(0x60 + o, g.Int(0, 255)); break;
    case 3: s.W(0x80 + o, g.Int(0, 255)); break;
    case 4: s.W(0x01, g.Chance(0.8) ? 0x20 : 0x00); break;
    case 5: s.W(0xe0 + o, g.Int(0, 3)); break;
    case 6: s.W(0xc0 + ch, g.Int(0, 15)); break;
    default: {
      const int f = RandomFnum(g, kind);
      s.W(0xa0 + ch, f & 0xff);
      // Only the key-on bit comes from b0, so the pitch moves without starting or ending a note.
      // F-number 2b0h puts b0h in the low register and 2 in the high one. The caller's b0 is not
      // updated: a later key-off writes back the block and high bits of the last note.
      s.W(0xb0 + ch, (b0[ch] & 0x20) | (g.Int(0, 7) << 2) | (f >> 8));
      break;
    }
  }
}

// Builds the whole stream from the kind and the seed: global registers first, then a patch for
// each channel in use, then random actions at random gaps until no slot is left.
std::string MakeStream(const std::string& kind, uint64_t seed) {
  Gen g{std::mt19937_64(seed)};
  // Three to eight seconds of sound.
  const uint32_t length = uint32_t(g.Int(3 * kRate, 8 * kRate));
  Stream s(length);
  // A random start puts the first writes at differing phases of the chip's free-running counters.
  s.At(uint32_t(g.Int(2, 400)));
  s.W(0x01, g.Chance(0.9) ? 0x20 : 0x00);
  int r08 = g.Chance(0.5) ? 0x40 : 0x00;
  // Bit 7 of 08h turns on CSM, bit 6 is the note select.
  if (kind == "timers" && g.Chance(0.7)) r08 |= 0x80;
  s.W(0x08, r08);
  // The top two bits of BDh are the tremolo and vibrato depths. The variable is kept through the
  // loop, since later changes replace some bits and must preserve the rest.
  int bd = (kind == "lfo" || kind == "module") ? g.Int(0, 3) << 6 : g.Chance(0.3) ? g.Int(0, 3) << 6 : 0;
  if (kind == "rhythm") bd |= 0x20;
  s.W(0xbd, bd);
  const int channels = kind == "env" || kind == "retrig" ? g.Int(1, 4) : 9;
  // Which channels: a few picked from all nine (each third of the frame has its own timing).
  int use[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  // Only the first `channels` entries of use are played, so the shuffle is what picks them.
  if (channels < 9) std::shuffle(std::begin(use), std::end(use), g.rng);
  for (int i = 0; i < channels; ++i) WritePatch(s, use[i], RandomPatch(g, kind));
  // The last note value written to each B0h register. The chip's registers can't be read back, so
  // key-off needs this copy to keep the pitch bits.
  int b0[9] = {};
  if (kind == "timers") {
    s.W(0x02, g.Int(0, 255));
    s.W(0x03, g.Int(0, 255));
    s.W(0x04, g.Int(0, 3));
  }
  while (!s.Done()) {
    // One gap in five is only a few samples, to bring writes close together; the rest run up to
    // 9000 samples, about 0.18 s.
    const uint32_t gap = uint32_t(g.Chance(0.2) ? g.Int(2, 12) : g.Int(20, kind == "module" ? 4000 : 9000));
    s.Wait(gap);
    if (s.Done()) break;
    const int ch = use[g.Int(0, channels - 1)];
    // One percentage is tested against the branches below in turn, so their order sets the odds.
    // In the timers kind 0-34 writes a timer register, 35-54 plays a note and 55-99 goes to
    // RandomChange.
    const int action = g.Int(0, 99);
    // In register 04h, 80h alone clears the timer flags. The mask 63h in the last case keeps the
    // two mask bits and the two start bits, and leaves that reset bit out.
    if (kind == "timers" && action < 35) {
      const int r = g.Int(0, 5);
      if (r == 0) s.W(0x02, g.Int(0, 255));
      else if (r == 1) s.W(0x03, g.Int(0, 255));
      else if (r == 2) s.W(0x04, 0x80);
      else if (r == 3) s.W(0x08, (g.Chance(0.7) ? 0x80 : 0) | (g.Chance(0.5) ? 0x40 : 0));
      else s.W(0x04, g.Int(0, 0x7f) & 0x63);
      continue;
    }
    if ((kind == "rhythm" && action < 40) || (kind == "lfo" && action < 15)) {
      // The rhythm kind redraws the five drum keys and keeps the mode and depth bits; the lfo kind
      // redraws the two depths and keeps the rest.
      bd = kind == "rhythm" ? (bd & 0xe0) | g.Int(0, 31) : (bd & 0x3f) | (g.Int(0, 3) << 6);
      if (kind == "rhythm" && g.Chance(0.1)) bd ^= 0x20;
      if (kind == "rhythm" && g.Chance(0.2)) bd ^= g.Int(0, 3) << 6;
      s.W(0xbd, bd);
      continue;
    }
    if (kind == "midphase" && action < 8) {
      const int unused[] = {0x05, 0x06, 0x07, 0x09, 0x0f, 0x1f, 0x26, 0x3e, 0x47, 0x5e, 0x66, 0x7f,
                            0x86, 0x9e, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf, 0xb9, 0xba,
                            0xbb, 0xbc, 0xbe, 0xbf, 0xc9, 0xca, 0xcb, 0xce, 0xcf, 0xe6, 0xf6,
                            0xf8, 0xff};
      const int reg = g.Pick(unused);
      // For addresses in the B0h row the key-on bit and those above it are kept clear; the others
      // get any byte.
      s.W(reg, (reg >= 0xb0 && reg < 0xc0) ? g.Int(0, 255) & 0x1f : g.Int(0, 255));
      continue;
    }
    if (action < 55 || (kind == "retrig" && action < 80)) {
      // A note: key-off, or a key-on at a new pitch (a retrigger with a short gap at times).
      if ((b0[ch] & 0x20) && g.Chance(0.5)) {
        // Only the key bit goes, so the release plays at the note's own pitch.
        b0[ch] &= ~0x20;
        s.W(0xb0 + ch, b0[ch]);
        if (kind == "retrig" && g.Chance(0.6)) {
          // The key-off already took a slot, so a wait of 0 still leaves two samples between
          // key-off and key-on.
          s.Wait(uint32_t(g.Chance(0.5) ? g.Int(0, 10) : g.Int(10, 3000)));
          b0[ch] |= 0x20;
          s.W(0xb0 + ch, b0[ch]);
          if (g.Chance(0.4)) {
            s.Wait(uint32_t(g.Int(0, 200)));
            // Rewrites the carrier's attack and decay rates soon after the retrigger, while the
            // attack may still be running.
            s.W(0x60 + kModSlot[ch] + 3, g.Int(0, 255));
          }
        }
      } else {
        // Also reached half the time when the key is already down: the pitch then changes with no
        // key-off, so the envelope is not restarted.
        const int f = RandomFnum(g, kind);
        b0[ch] = 0x20 | (g.Int(kind == "module" ? 2 : 0, kind == "module" ? 6 : 7) << 2) | (f >> 8);
        // The low byte goes first, so that it is in place when the second write sets the key.
        s.W(0xa0 + ch, f & 0xff);
        s.W(0xb0 + ch, b0[ch]);
      }
      continue;
    }
    if (kind == "module" && action < 70) {
      // The new patch goes in whether or not the channel is sounding.
      WritePatch(s, ch, RandomPatch(g, kind));
      continue;
    }
    if (kind == "env" && action < 75) {
      s.W(0x08, g.Chance(0.5) ? 0x40 : 0x00);
      continue;
    }
    RandomChange(g, s, ch, kind, b0);
  }
  std::ostringstream head;
  // The parser skips this comment line, but it is part of the text that names the cache files.
  head << "# oplcampaign " << kind << " seed " << seed << "\n";
  return head.str() + s.Text();
}

// ---- Rendering and comparing ---------------------------------------------------------------

bool ReadWav(const std::string& path, std::vector<int16_t>* out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Walks the chunks after the 12-byte RIFF header until it meets "data". The format chunk is
  // passed over like any other, so the samples are taken to be 16-bit mono.
  for (size_t at = 12; at + 8 <= data.size();) {
    uint32_t size;
    std::memcpy(&size, &data[at + 4], 4);
    if (std::memcmp(&data[at], "data", 4) == 0) {
      // The size in the header is cut to the bytes really there, so a truncated file gives a
      // shorter render and no read past the end.
      const size_t n = std::min<size_t>(size, data.size() - at - 8) / 2;
      out->resize(n);
      std::memcpy(out->data(), &data[at + 8], n * 2);
      return true;
    }
    // Chunks are padded to an even length: one of 3 bytes takes 8 + 3 + 1 = 12.
    at += 8 + size + (size & 1);
  }
  return false;
}

// Names the cache files, so a change to the constants or the steps orphans every render cached so
// far.
uint64_t Fnv(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The caller fills in the name and the text; RenderOnDie fills in the two paths, so they are empty
// until it has run.
struct Job {
  std::string name, text, stream_path, die_path;
  pid_t pid = 0;
};

struct Result {
  bool exact = false;
  double relative_rms = 0;
  long first = -1;
  int die_value = 0, our_value = 0;
  long differing = 0;
};

// The shorter render counts as followed by silence, so extra samples differ only where they aren't
// zero. For die {3, 4} and ours {3, 3} the squares sum to 25 and the squared error to 1: relative
// rms 0.2, first difference at sample 1.
Result CompareRenders(const std::vector<int16_t>& die, const std::vector<int16_t>& ours) {
  Result r;
  const size_t n = std::max(die.size(), ours.size());
  double diff2 = 0, ref2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const int a = i < die.size() ? die[i] : 0, b = i < ours.size() ? ours[i] : 0;
    ref2 += double(a) * a;
    diff2 += double(a - b) * (a - b);
    if (a != b) {
      if (r.first < 0) {
        r.first = long(i);
        r.die_value = a;
        r.our_value = b;
      }
      ++r.differing;
    }
  }
  r.exact = r.first < 0;
  // A silent die render gives nothing to divide by, so any sound of ours then counts as an error
  // of 1.
  r.relative_rms = ref2 > 0 ? std::sqrt(diff2 / ref2) : (diff2 > 0 ? 1 : 0);
  return r;
}

// The writes of a stream with the sample each is written before.
std::vector<std::pair<uint32_t, tools::OplEvent>> Timeline(const std::vector<tools::OplEvent>& events) {
  std::vector<std::pair<uint32_t, tools::OplEvent>> out;
  // Only waits move the time on, so the list comes out in order of time and writes with no wait
  // between them share a sample. Report's binary search and StreamText rely on that order.
  uint32_t t = 0;
  for (const tools::OplEvent& e : events) {
    if (e.write) out.push_back({t, e});
    else t += e.samples;
  }
  return out;
}

void Report(const Job& job, const Result& r, const std::vector<tools::OplEvent>& events, int context) {
  if (r.exact) {
    std::printf("%-28s exact\n", job.name.c_str());
    return;
  }
  std::printf("%-28s rms %.6f  %ld differ, first at %ld (die %d, ours %d)%s\n", job.name.c_str(),
              r.relative_rms, r.differing, r.first, r.die_value, r.our_value,
              r.relative_rms <= 0.001 ? "  [within 0.001]" : "");
  const auto timeline = Timeline(events);
  // Finds the first write after the differing sample, so one made right at that sample is still
  // listed. With writes at 10, 20 and 30, a difference at 20 and a context of 1, the write at 20
  // is printed.
  auto it = std::upper_bound(timeline.begin(), timeline.end(), uint32_t(r.first),
                             [](uint32_t t, const auto& w) { return t < w.first; });
  const long from = std::max<long>(0, long(it - timeline.begin()) - context);
  for (long i = from; i < long(it - timeline.begin()); ++i)
    std::printf("    %8u w %02x %02x\n", timeline[size_t(i)].first, timeline[size_t(i)].second.reg,
                timeline[size_t(i)].second.value);
}

// The fingerprint of a render: its length and a hash of each block of samples, so that a test
// can hold a long render to the die's without keeping the render.
constexpr size_t kBlock = 4096;

bool WriteFingerprint(const std::string& stream, const std::vector<int16_t>& die, const std::string& out_path) {
  std::ofstream out(out_path);
  out << "# The die-level render of " << fs::path(stream).filename().string()
      << ": its length in samples, then the FNV-1a 64 hash of each block of " << kBlock
      << " samples (16-bit little-endian), one a line.\n";
  out << "samples " << die.size() << "\nblock " << kBlock << "\n";
  // The last block may be short: 9000 samples give blocks of 4096, 4096 and 808.
  for (size_t at = 0; at < die.size(); at += kBlock) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = at; i < std::min(die.size(), at + kBlock); ++i) {
      // Going through uint16_t and hashing the low byte first makes the result independent of the
      // host's byte order: -2 is hashed as feh, then ffh.
      const uint16_t v = static_cast<uint16_t>(die[i]);
      h = (h ^ (v & 0xff)) * 1099511628211ull;
      h = (h ^ (v >> 8)) * 1099511628211ull;
    }
    char line[24];
    std::snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(h));
    out << line;
  }
  return bool(out);
}

// Gives every job its cache paths (writing the stream there) and renders on the die, at most
// `jobs` at a time, those whose render is not cached yet.
void RenderOnDie(const std::string& die, int jobs, std::vector<Job>& todo, const std::string& cache) {
  for (Job& j : todo) {
    char hash[32];
    // The name depends on the text alone, so the same stream finds its render again in a later
    // run, whatever the job is called.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv(j.text)));
    j.stream_path = cache + "/" + hash + ".txt";
    j.die_path = cache + "/" + hash + ".wav";
    if (!fs::exists(j.stream_path)) std::ofstream(j.stream_path) << j.text;
  }
  size_t next = 0;
  int running = 0;
  std::map<pid_t, Job*> live;
  while (next < todo.size() || running > 0) {
    while (next < todo.size() && running < jobs) {
      Job& j = todo[next++];
      if (fs::exists(j.die_path)) continue;
      // The die writes to a temporary name, and only a successful exit renames it. An interrupted
      // or failed render is therefore not taken for a cached one.
      const std::string part = j.die_path + ".part";
      const pid_t pid = fork();
      if (pid == 0) {
        execl(die.c_str(), die.c_str(), j.stream_path.c_str(), part.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves the parent's buffered output alone, which exit
        // would print a second time.
        _exit(127);
      }
      live[pid] = &j;
      ++running;
    }
    // Everything left was cached, so there is no child to wait for.
    if (running == 0) break;
    int status = 0;
    const pid_t done = wait(&status);
    if (done <= 0) break;
    Job* j = live[done];
    live.erase(done);
    --running;
    // After a failure die_path does not exist, which the caller notices when ReadWav returns
    // false.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) fs::rename(j->die_path + ".part", j->die_path);
    else std::fprintf(stderr, "%s: the die failed\n", j->name.c_str());
  }
}

// ---- Reducing a failing stream ---------------------------------------------------------------

using Timed = std::pair<uint32_t, tools::OplEvent>;

// A stream of the given writes at their samples, `length` samples long.
std::string StreamText(const std::vector<Timed>& writes, const std::vector<int>& keep, uint32_t length) {
  // The indices in keep must ascend. A write left out leaves its time behind, so the others stay
  // at their samples: of writes at 10, 20 and 30, keeping the first and last with length 40 gives
  // waits of 10, 20 and 10.
  std::ostringstream out;
  out << "# reduced by oplcampaign --reduce: " << keep.size() << " writes\n";
  uint32_t now = 0;
  for (int i : keep) {
    const Timed& w = writes[size_t(i)];
    // The writes are in order of time, so none after this one can fit either.
    if (w.first >= length) break;
    if (w.first > now) out << "s " << (w.first - now) << "\n";
    now = std::max(now, w.first);
    char line[16];
    std::snprintf(line, sizeof line, "w %02x %02x\n", w.second.reg, w.second.value);
    out << line;
  }
  if (length > now) out << "s " << (length - now) << "\n";
  return out.str();
}

// Ours against the die's render (from the cache) of a job's stream.
Result CompareJob(const Job& j, int min_diff = 1) {
  std::vector<int16_t> die_render;
  std::istringstream in(j.text);
  std::vector<tools::OplEvent> events;
  std::string error;
  if (!ReadWav(j.die_path, &die_render) || !tools::ParseOplStream(in, &events, &error)) return Result{};
  const std::vector<int16_t> ours = tools::RenderOplStream(events);
  Result r = CompareRenders(die_render, ours);
  // With a threshold, `exact` comes to mean that no sample differs by that much. For a threshold
  // of 3 and differences of 1, 2 and 5, the sample with 5 becomes the first. The rms and the count
  // still cover all differences.
  if (min_diff > 1 && !r.exact) {
    // Only a difference of at least min_diff counts: the first such sample.
    r.exact = true;
    for (size_t i = 0; i < die_render.size(); ++i) {
      const int b = i < ours.size() ? ours[i] : 0;
      if (std::abs(die_render[i] - b) >= min_diff) {
        r.exact = false;
        r.first = long(i);
        r.die_value = die_render[i];
        r.our_value = b;
        break;
      }
    }
  }
  return r;
}

// Cuts a failing stream down to the writes that keep ours differing from the die: the stream
// ends 64 samples after its first difference, then chunks of writes are taken out while a
// difference remains (any difference: the one left may be another than the first), halving the
// chunks down to single writes. With min_diff, only samples differing by at least that much
// count. Candidates are rendered `jobs` at a time.
int Reduce(const std::string& die, int jobs, const std::string& cache, const std::string& path,
           const std::string& out_path, int context, int min_diff) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::istringstream parse(ss.str());
  std::vector<tools::OplEvent> events;
  std::string error;
  if (!in || !tools::ParseOplStream(parse, &events, &error)) {
    std::fprintf(stderr, "oplcampaign: cannot read %s %s\n", path.c_str(), error.c_str());
    return 1;
  }
  const std::vector<Timed> writes = Timeline(events);
  std::vector<Job> first{{fs::path(path).filename().string(), ss.str(), "", ""}};
  RenderOnDie(die, jobs, first, cache);
  Result r = CompareJob(first[0], min_diff);
  if (r.exact) {
    std::printf("%s: exact, nothing to reduce\n", path.c_str());
    return 0;
  }
  // A write can't affect samples before it, so all later ones go at once: a difference at 1000
  // gives length 1064.
  uint32_t length = uint32_t(r.first) + 64;
  std::vector<int> keep;
  for (size_t i = 0; i < writes.size(); ++i)
    if (writes[i].first < length) keep.push_back(int(i));
  std::printf("%s: first difference at %ld; %zu writes before %u\n", path.c_str(), r.first, keep.size(), length);
  size_t chunks = 2;
  int tried = 0;
  while (keep.size() > 1) {
    // No more chunks than writes, so no chunk is empty and each candidate really is shorter.
    const size_t n = std::min(chunks, keep.size());
    std::vector<std::vector<int>> candidates;
    for (size_t c = 0; c < n; ++c) {
      // Candidate c is the kept list without chunk c. Five writes in two chunks split into 0-1 and
      // 2-4.
      const size_t from = keep.size() * c / n, to = keep.size() * (c + 1) / n;
      std::vector<int> rest(keep.begin(), keep.begin() + long(from));
      rest.insert(rest.end(), keep.begin() + long(to), keep.end());
      candidates.push_back(rest);
    }
    bool reduced = false;
    // The candidates go through in batches of `jobs`, and no further batch is rendered once one
    // has worked.
    for (size_t at = 0; at < candidates.size() && !reduced; at += size_t(jobs)) {
      std::vector<Job> batch;
      for (size_t c = at; c < std::min(candidates.size(), at + size_t(jobs)); ++c)
        batch.push_back({"candidate", StreamText(writes, candidates[c], length), "", ""});
      RenderOnDie(die, jobs, batch, cache);
      tried += int(batch.size());
      for (size_t b = 0; b < batch.size(); ++b) {
        const Result cr = CompareJob(batch[b], min_diff);
        // The first candidate in order wins, even if others of its batch differ too; at + b leads
        // back to its list of writes.
        if (!reduced && !cr.exact) {
          reduced = true;
          keep = candidates[at + b];
          r = cr;
          // The end only ever moves in. If a candidate first differs at 700, a length of 1064
          // becomes 764, and the writes from sample 764 on are dropped as well.
          length = std::min(length, uint32_t(cr.first) + 64);
          while (!keep.empty() && writes[size_t(keep.back())].first >= length) keep.pop_back();
        } else {
          // Discarded candidates are taken out of the cache, which would otherwise gain two files
          // for each one tried.
          fs::remove(batch[b].die_path);
          fs::remove(batch[b].stream_path);
        }
      }
    }
    if (reduced) {
      // One chunk is gone, so one fewer keeps the chunk size about the same: 40 writes in 4 chunks
      // become 30 in 3.
      chunks = std::max<size_t>(2, n - 1);
      std::printf("  %zu writes, first difference at %ld (%d candidates tried)\n", keep.size(), r.first, tried);
      std::fflush(stdout);
    } else if (n >= keep.size()) {
      // Each chunk was a single write and none could be spared, so nothing more can come out one
      // at a time.
      break;
    } else {
      chunks = std::min(keep.size(), n * 2);
    }
  }
  const std::string text = StreamText(writes, keep, length);
  std::ofstream(out_path) << text;
  std::printf("%s: %zu writes, %u samples, first difference at %ld (die %d, ours %d), %d candidates\n",
              out_path.c_str(), keep.size(), length, r.first, r.die_value, r.our_value, tried);
  for (int i : keep)
    std::printf("    %8u w %02x %02x\n", writes[size_t(i)].first, writes[size_t(i)].second.reg,
                writes[size_t(i)].second.value);
  // Renders the final text itself, because the last cut in length may have made it differ from the
  // candidate that was compared.
  std::vector<Job> last{{"reduced", text, "", ""}};
  RenderOnDie(die, jobs, last, cache);
  std::vector<int16_t> die_render;
  std::istringstream again(text);
  std::vector<tools::OplEvent> reduced_events;
  if (ReadWav(last[0].die_path, &die_render) && tools::ParseOplStream(again, &reduced_events, &error)) {
    const std::vector<int16_t> ours = tools::RenderOplStream(reduced_events);
    std::printf("    sample     die    ours\n");
    for (long i = std::max(0L, r.first - context); i < std::min<long>(long(die_render.size()), r.first + context); ++i)
      std::printf("    %8ld %6d %6d%s\n", i, die_render[size_t(i)], size_t(i) < ours.size() ? ours[size_t(i)] : 0,
                  size_t(i) < ours.size() && ours[size_t(i)] != die_render[size_t(i)] ? "  *" : "");
  }
  return 0;
}

// Returns the exit status, so that main can return the call directly.
int Usage() {
  std::fprintf(stderr,
               "usage: oplcampaign DIE [--seed N] [--count N] [--kind NAME] [--jobs N] [--cache DIR]\n"
               "                   [--keep DIR] [--context N] [--stream FILE...]\n"
               "       oplcampaign DIE --fingerprint STREAM OUT\n"
               "       oplcampaign DIE --reduce STREAM OUT [--jobs N] [--context N] [--min-diff N]\n"
               "kinds:");
  for (const Kind& k : kKinds) std::fprintf(stderr, " %s", k.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string die = argv[1];
  // Without --seed each run makes new streams; the seed is printed below so that a run can be
  // repeated.
  uint64_t seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  int count = 36, jobs = 6, context = 8, min_diff = 1;
  std::string only_kind, keep;
  const char* tmp = std::getenv("TMPDIR");
  std::string cache = std::string(tmp ? tmp : "/tmp") + "/oplcampaign-cache";
  std::vector<std::string> files;
  std::string fingerprint_out, reduce_in, reduce_out;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument whatever it looks like, or an empty string if there is none.
    // --jobs is then held to at least 1, because the loops that start renders and step through
    // batches would not advance with 0.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--seed") seed = std::strtoull(next().c_str(), nullptr, 10);
    else if (a == "--count") count = std::atoi(next().c_str());
    else if (a == "--kind") only_kind = next();
    else if (a == "--jobs") jobs = std::max(1, std::atoi(next().c_str()));
    else if (a == "--cache") cache = next();
    else if (a == "--keep") keep = next();
    else if (a == "--context") context = std::atoi(next().c_str());
    else if (a == "--min-diff") min_diff = std::max(1, std::atoi(next().c_str()));
    else if (a == "--fingerprint") {
      // Replaces any files given so far, so the stream goes through the usual path as the only
      // job.
      files = {next()};
      fingerprint_out = next();
    }
    else if (a == "--reduce") {
      reduce_in = next();
      reduce_out = next();
    }
    else if (a == "--stream") {
      while (i + 1 < argc && argv[i + 1][0] != '-') files.push_back(argv[++i]);
    } else return Usage();
  }
  fs::create_directories(cache);
  if (!keep.empty()) fs::create_directories(keep);
  if (!reduce_in.empty()) {
    if (reduce_out.empty()) return Usage();
    return Reduce(die, jobs, cache, reduce_in, reduce_out, context, min_diff);
  }

  std::vector<Job> todo;
  if (!files.empty()) {
    for (const std::string& f : files) {
      std::ifstream in(f);
      std::stringstream ss;
      ss << in.rdbuf();
      todo.push_back({fs::path(f).filename().string(), ss.str(), "", ""});
    }
  } else {
    std::printf("seed %llu, %d streams\n", static_cast<unsigned long long>(seed), count);
    for (int i = 0; i < count; ++i) {
      // Without --kind the kinds take turns, so the default 36 streams give four of each.
      const Kind& k = only_kind.empty() ? kKinds[i % std::size(kKinds)] : Kind{only_kind.c_str(), ""};
      // Each stream has a seed of its own, which its name carries. With --seed 100 the sixth is
      // timers_105, and --kind timers --seed 105 --count 1 makes it again.
      const uint64_t s = seed + uint64_t(i);
      todo.push_back({std::string(k.name) + "_" + std::to_string(s), MakeStream(k.name, s), "", ""});
    }
  }
  if (!keep.empty())
    for (const Job& j : todo) std::ofstream(keep + "/" + j.name + ".txt") << j.text;
  RenderOnDie(die, jobs, todo, cache);
  if (!fingerprint_out.empty()) {
    std::vector<int16_t> die_render;
    if (!ReadWav(todo[0].die_path, &die_render) || !WriteFingerprint(files[0], die_render, fingerprint_out)) {
      std::fprintf(stderr, "oplcampaign: cannot fingerprint %s\n", files[0].c_str());
      return 1;
    }
    return 0;
  }
  int exact = 0, within = 0;
  std::vector<std::string> failing;
  for (Job& j : todo) {
    std::vector<int16_t> die_render;
    if (!ReadWav(j.die_path, &die_render)) {
      std::printf("%-28s no die render\n", j.name.c_str());
      continue;
    }
    std::istringstream in(j.text);
    std::vector<tools::OplEvent> events;
    std::string error;
    if (!tools::ParseOplStream(in, &events, &error)) {
      std::printf("%-28s bad stream: %s\n", j.name.c_str(), error.c_str());
      continue;
    }
    const Result r = CompareRenders(die_render, tools::RenderOplStream(events));
    Report(j, r, events, context);
    exact += r.exact;
    // An exact stream has an rms of 0, so it is counted here as well.
    within += r.relative_rms <= 0.001;
    if (!r.exact) failing.push_back(j.name);
  }
  std::printf("%zu streams: %d exact, %d within 0.001\n", todo.size(), exact, within);
  // A stream within 0.001 still fails the run; the tolerance is only reported.
  return failing.empty() ? 0 : 1;
}
