/*
 * Holds the scroller's two text halves and the closing lines, and has the compiler test each
 * half's length, characters and ending, so a text that breaks a rule stops the build.
 */
#include "intro/texts.h"

constexpr char ScrollTextBoard[] = "DEEP ORBIT BBS = <555> 813=3356;813=3358 = 2?4 GIGS = OPS: HALCYON; MORDANT @ ";
constexpr char ScrollTextCredits[] =
    "CODE;GFX BY ZEPHYRUS <NOCTURNE> = SONG IN HSC=TRACKER = GREETS: VORTEX;QUASAR;LUMEN;KRYPTIC;SOLACE;NYX @ ";

const char* const ClosingLines[3] = {
    "deep orbit bbs - (555) 813-3356 / (555) 813-3358",
    "ops - halcyon/mordant",
    "coding/gfx by zephyrus [nocturne]",
};

namespace {

constexpr bool ScrollerCharacters(const char* s) {
  for (; *s; ++s) {
    const char c = *s;
    // 0 sorts before '1' and so fails; 7, J and W lie inside the range and are excluded singly.
    const bool drawn = c >= '1' && c <= 'Z' && c != '7' && c != 'J' && c != 'W';
    if (!drawn && c != ' ') return false;
  }
  return true;
}

template <unsigned N>
constexpr bool EndsWithEmblem(const char (&s)[N]) {
  // N counts the terminating zero: for ScrollTextBoard it is 79, so indexes 75 to 77 are tested.
  return s[N - 4] == ' ' && s[N - 3] == '@' && s[N - 2] == ' ';
}

static_assert(sizeof ScrollTextBoard == 78 + 1, "ScrollTextBoard must be exactly 78 characters");
static_assert(sizeof ScrollTextCredits == 105 + 1, "ScrollTextCredits must be exactly 105 characters");
static_assert(ScrollerCharacters(ScrollTextBoard) && ScrollerCharacters(ScrollTextCredits),
              "the scroller texts keep to space, 1-6, 8, 9, A-Z without J and W, and : ; < = > ? @");
static_assert(EndsWithEmblem(ScrollTextBoard) && EndsWithEmblem(ScrollTextCredits),
              "each half of the scroller ends with \" @ \"");

}  // namespace
