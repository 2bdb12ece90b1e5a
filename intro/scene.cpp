/*
 * Animates the stars, the logo and the scroller in BackBuffer, with sprites that CutSprites copies
 * out of video memory, so the decoded picture must still be there when it runs. A star frame is
 * projected, drawn, shown and erased; the erase reuses the projected positions, which stay put
 * while the depths move on. SpawnStars and RecedeStars run whole frames of their own, while the
 * other drawing functions are steps for a caller's loop.
 */
#include "intro/scene.h"

#include <cstring>

#include "intro/display.h"
#include "pc/timer.h"
#include "pc/video.h"

uint8_t FontSheet[kLastGlyphCode - kFirstGlyphCode + 1][kGlyphSize][kGlyphSize];
uint8_t LogoSprite[kLogoRows][kLogoColumns];
uint8_t BarStrip[kBarRows][kPictureWidth];
StarFieldState StarField;
uint8_t ScrollText[256];
uint8_t ScrollIndex = 1;
uint8_t ScrollColumn = 1;
uint32_t RandSeed = 0;

namespace {

constexpr int16_t kCentreX = 160;
constexpr int16_t kCentreY = 84;
constexpr uint16_t kScrollerTop = 180;
constexpr uint8_t kGapColumn = 17;
constexpr uint16_t kLogoBandRows = 40;
// 134 plus the band's 40 rows ends at row 173, just short of the logo's limit.
constexpr uint8_t kLowestBandStart = 134;
constexpr int16_t kLogoBottomLimit = 174;  // the logo is drawn only above this row
constexpr int16_t kLogoLeft = 100;

uint8_t PicturePixel(int x, int y) { return pc::GraphicsMemory()[y * kScreenWidth + x]; }

void SpawnStar(int i) {
  StarPosition& s = Star(i);
  do {
    s.x = static_cast<int16_t>(Random(320) - 160);
    // A star with a zero coordinate would never leave the centre line on that axis, so it is drawn
    // again.
    s.y = static_cast<int16_t>(Random(168) - 84);
  } while (s.x == 0 || s.y == 0);
  s.z = kFarPlane;
}

void PlotIfInside(int i, uint8_t colour) {
  const StarScreenPosition& p = StarScreenPos(i);
  if (InsideStarWindow(p)) PutPixel(p.sx, p.sy, colour);
}

uint8_t ScrollFeed(int row) {
  // The gap column, or an index beyond the text as with an empty one, feeds background.
  if (ScrollColumn == kGapColumn || ScrollIndex > ScrollText[0]) return 0;
  const uint8_t c = ScrollText[ScrollIndex];
  if (c < kFirstGlyphCode || c > kLastGlyphCode) return 0;  // a space, or a code without a glyph
  return Glyph(c, row, ScrollColumn);
}

}  // namespace

void Randomize() {
  uint8_t hour, minute, second, hundredths;
  pc::GetTimeOfDay(hour, minute, second, hundredths);
  RandSeed = static_cast<uint32_t>(hundredths | second << 8 | minute << 16 | hour << 24);
}

uint16_t Random(uint16_t range) {
  RandSeed = RandSeed * 134775813u + 1;
  // Takes the high half of the product, which gives 0 to range - 1: a seed of 80000000h with range
  // 320 gives 160.
  return static_cast<uint16_t>((static_cast<uint64_t>(RandSeed) * range) >> 32);
}

uint8_t DepthColour(int16_t z) {
  if (z > 325) return 14;
  if (z > 250) return 13;
  if (z > 175) return 12;
  if (z > 100) return 11;
  return 10;
}

StarScreenPosition Project(int16_t x, int16_t y, int16_t z) {
  // Spawned coordinates lie within -160 to 159, so the product fits 16 bits. With x = 40 and z =
  // 64 the column is 5120 / 64 + 160 = 240. z must not be 0.
  const int16_t px = static_cast<int16_t>(x * 128);
  const int16_t py = static_cast<int16_t>(y * 128);
  return {static_cast<int16_t>(px / z + kCentreX), static_cast<int16_t>(py / z + kCentreY)};
}

// Rows 6 to 172 lie between the upper two bars, so drawing and erasing stars leaves the bars
// whole.
bool InsideStarWindow(const StarScreenPosition& p) { return p.sx > 0 && p.sx < 320 && p.sy > 5 && p.sy < 173; }

void CutSprites() {
  for (int code = kFirstGlyphCode; code <= kLastGlyphCode; ++code)
    for (int row = 1; row <= kGlyphSize; ++row)
      for (int column = 1; column <= kGlyphSize; ++column)
        Glyph(static_cast<uint8_t>(code), row, column) =
            PicturePixel(GlyphCellX(code) + column - 1, GlyphCellY(code) + row - 1);
  for (int row = 1; row <= kLogoRows; ++row)
    for (int column = 1; column <= kLogoColumns; ++column)
      Logo(row, column) = PicturePixel(kLogoPictureX - 1 + column, kLogoPictureY - 1 + row);
  for (int row = 1; row <= kBarRows; ++row)
    for (int column = 1; column <= kPictureWidth; ++column)
      Bar(row, column) = PicturePixel(column - 1, kBarPictureY - 1 + row);
}

void DrawBar(uint8_t base) {
  // Rows count from 1, so base is the row above the bar: base 174 fills rows 175 to 178.
  for (int r = 1; r <= kBarRows; ++r)
    for (int c = 1; c <= kPictureWidth; ++c)
      PutPixel(static_cast<int16_t>(c - 1), static_cast<int16_t>(base + r), Bar(r, c));
}

void ProjectStars() {
  for (int i = 1; i <= kStarCount; ++i) StarScreenPos(i) = Project(Star(i).x, Star(i).y, Star(i).z);
}

void DrawStars() {
  for (int i = 1; i <= kStarCount; ++i) PlotIfInside(i, DepthColour(Star(i).z));
}

void AdvanceStars() {
  for (int i = 1; i <= kStarCount; ++i) {
    int16_t& z = Star(i).z;
    // Wrapping below 1 keeps 0 from ever reaching the division in Project.
    if (--z < 1) z = kFarPlane;
  }
}

void EraseStars() {
  for (int i = 1; i <= kStarCount; ++i) PlotIfInside(i, 0);
}

void SpawnStars() {
  Randomize();
  // Each pass is one frame and adds one star, so the stars start a depth step apart.
  for (int f = 1; f <= kStarCount; ++f) {
    SpawnStar(f);
    for (int i = 1; i <= f; ++i) StarScreenPos(i) = Project(Star(i).x, Star(i).y, Star(i).z);
    for (int i = 1; i <= f; ++i) PlotIfInside(i, DepthColour(Star(i).z));
    for (int i = 1; i <= f; ++i) {
      int16_t& z = Star(i).z;
      if (--z < 1) z = kFarPlane;
    }
    WaitRetrace();
    Present();
    for (int i = 1; i <= f; ++i) PlotIfInside(i, 0);
  }
}

void RecedeStars() {
  for (int frame = 1; frame <= kStarCount; ++frame) {
    for (int i = kStarCount; i >= 1; --i) StarScreenPos(i) = Project(Star(i).x, Star(i).y, Star(i).z);
    // A star that has reached the far plane is no longer drawn, so the field empties as the stars
    // recede.
    for (int i = kStarCount; i >= 1; --i)
      if (Star(i).z < kFarPlane) PlotIfInside(i, DepthColour(Star(i).z));
    for (int i = kStarCount; i >= 1; --i) {
      int16_t& z = Star(i).z;
      if (++z > kFarPlane) z = kFarPlane;
    }
    ScrollStep();
    WaitRetrace();
    Present();
    for (int i = kStarCount; i >= 1; --i) PlotIfInside(i, 0);
  }
}

void ClearLogoBand(uint8_t y) {
  const uint16_t top = y <= 132 ? y : kLowestBandStart;
  std::memset(BackBuffer + top * kScreenWidth, 0, kLogoBandRows * kScreenWidth);
}

void DrawLogo(uint8_t y) {
  for (int r = 1; r <= kLogoRows; ++r) {
    const int16_t row = static_cast<int16_t>(y + r);
    // The logo is cut off here as if it slid behind the bar; at y = 173 its first row is already
    // 174, so nothing shows.
    if (row >= kLogoBottomLimit) break;
    for (int c = 1; c <= kLogoColumns; ++c)
      if (Logo(r, c) != 0) PutPixel(static_cast<int16_t>(kLogoLeft + c), row, Logo(r, c));
  }
}

void ScrollStep() {
  for (int r = 1; r <= kGlyphSize; ++r) {
    uint8_t* row = BackBuffer + (kScrollerTop - 1 + r) * kScreenWidth;
    // The source and the target overlap, which memmove allows. The freed last pixel takes the next
    // glyph column.
    std::memmove(row, row + 1, 319);
    row[319] = ScrollFeed(r);
  }
  if (++ScrollColumn > kGapColumn) {
    ScrollColumn = 1;
    // Computed as an int because an index of 255 plus 1 would wrap in a byte and pass the length
    // test as 0.
    const int next = ScrollIndex + 1;
    ScrollIndex = static_cast<uint8_t>(next > ScrollText[0] ? 1 : next);
  }
}
