// Where the intro's three bitmaps lie in its picture: the 320x200 image that
// the build appends to the program, that CutSprites cuts the font sheet, the
// logo and the bar strip from, and that tools/mkpicture draws.
#pragma once
#include <cstdint>

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;

// The font sheet: rows 0-47, cells of 16x16, 20 to a row from the top left,
// one for each code from '0' (48) to 'Z' (90); the third row holds X, Y, Z.
constexpr uint8_t kFirstGlyphCode = 48;
constexpr uint8_t kLastGlyphCode = 90;
constexpr int kGlyphSize = 16;
constexpr int kGlyphsPerRow = 20;
constexpr int kFontSheetRows = 48;
constexpr int GlyphCellX(int code) { return (code - kFirstGlyphCode) % kGlyphsPerRow * kGlyphSize; }
constexpr int GlyphCellY(int code) { return (code - kFirstGlyphCode) / kGlyphsPerRow * kGlyphSize; }

// The logo: 119 columns by 36 rows, its top left pixel at (1, 49).
constexpr int kLogoColumns = 119;
constexpr int kLogoRows = 36;
constexpr int kLogoPictureX = 1;
constexpr int kLogoPictureY = 49;

// The bar strip: 4 rows of the picture's full width, from row 85.
constexpr int kBarRows = 4;
constexpr int kBarPictureY = 85;

static_assert(GlyphCellY(kLastGlyphCode) + kGlyphSize <= kFontSheetRows, "the font sheet holds every glyph");
static_assert(kFontSheetRows < kLogoPictureY && kLogoPictureY + kLogoRows == kBarPictureY,
              "font sheet, logo and bar strip lie one below the other");
static_assert(kBarPictureY + kBarRows <= kPictureHeight, "the bar strip lies inside the picture");
