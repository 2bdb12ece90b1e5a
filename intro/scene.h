// The intro's scene: the font sheet, logo and bar strip cut from the picture,
// the star field with its spawn and recession phases, the scroller, the logo
// with its band clear, and the bar strips. All drawing goes to the BackBuffer.
#pragma once
#include <cstdint>

#include "intro/picturelayout.h"

constexpr int kStarCount = 400;
constexpr int16_t kFarPlane = 400;

// Bitmaps, indexed from 1 through the accessors below.
extern uint8_t FontSheet[kLastGlyphCode - kFirstGlyphCode + 1][kGlyphSize][kGlyphSize];
extern uint8_t LogoSprite[kLogoRows][kLogoColumns];
extern uint8_t BarStrip[kBarRows][kPictureWidth];
inline uint8_t& Glyph(uint8_t code, int row, int column) {
  return FontSheet[code - kFirstGlyphCode][row - 1][column - 1];
}
inline uint8_t& Logo(int row, int column) { return LogoSprite[row - 1][column - 1]; }
inline uint8_t& Bar(int row, int column) { return BarStrip[row - 1][column - 1]; }

struct StarPosition {
  int16_t x, y, z;
};
struct StarScreenPosition {
  int16_t sx, sy;
};
struct StarFieldState {
  StarPosition Star[kStarCount];
  StarScreenPosition StarScreenPos[kStarCount];
};
extern StarFieldState StarField;
inline StarPosition& Star(int i) { return StarField.Star[i - 1]; }
inline StarScreenPosition& StarScreenPos(int i) { return StarField.StarScreenPos[i - 1]; }

// The scroller's message (length in byte 0, characters from byte 1) and its
// read position; the driver fills the text and sets both counters to 1.
extern uint8_t ScrollText[256];
extern uint8_t ScrollIndex;
extern uint8_t ScrollColumn;

void CutSprites();
void DrawBar(uint8_t base);
void SpawnStars();
void ProjectStars();
void DrawStars();
void AdvanceStars();
void EraseStars();
void ClearLogoBand(uint8_t y);
void DrawLogo(uint8_t y);
void ScrollStep();
void RecedeStars();

// The colour of a star at depth z: near stars bright (10), far ones dark (14).
uint8_t DepthColour(int16_t z);
// The screen position of a point at (x, y) and depth z.
StarScreenPosition Project(int16_t x, int16_t y, int16_t z);
bool InsideStarWindow(const StarScreenPosition& p);

// The star spawn's pseudo-random generator.
void Randomize();
uint16_t Random(uint16_t range);
extern uint32_t RandSeed;
