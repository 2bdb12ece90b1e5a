// The intro's display: the off-screen frame and its copy to the screen, the
// mode switches, the retrace wait, the palette module (DAC, one Palette of
// 256 colours, fades by scaling) and the reader of the picture that travels
// appended to the program's own file.
#pragma once
#include <cstdint>

constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 200;
constexpr uint16_t kScreenBytes = 64000;

// The off-screen frame: 200 rows of 320 colour indices, allocated by the driver.
extern uint8_t* BackBuffer;

// The palette module's one table: entry i is colour i as R, G, B, 0..63 each.
struct PaletteEntry {
  uint8_t r, g, b;
};
extern PaletteEntry Palette[256];

// Display.
void SetGraphicsMode();
void SetTextMode();
void WaitRetrace();
void Present();
void PutPixel(int16_t x, int16_t y, uint8_t colour);
void ClearVideo();

// Palette module.
void SetColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void BlackPalette();
void SavePalette();
void LoadPaletteFromFile(const char* name);
void SetPaletteLevel(uint8_t level);
void FadeOut(uint8_t delay_ms);
void FadeIn(uint8_t delay_ms);

// Picture.
constexpr int32_t kPictureBytes = 13107;
void ReadPicture();
void DecodeLine(uint16_t offset);
