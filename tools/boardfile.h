// A board file: the plain text a sysop edits to make the intro their own
// (intro/board.txt is the shipped board's). It gives the scroll text in
// plain words, the three closing lines, and optionally a picture and a tune:
//
//   scroll "DEEP ORBIT BBS - (555) 813-3356 ... @ "
//   closing "deep orbit bbs - (555) 813-3356 / (555) 813-3358"
//   picture "art"            (an art folder, or a 320x200 PNG sheet)
//   logo "logo.png"  and  font "font.png"   (instead of a whole sheet)
//   music "tune.hsc"
//
// Paths are relative to the board file's folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/boardblock.h"

namespace board {

struct MadeBoard {
  BoardData data;
  std::vector<uint8_t> picture;       // the 13107-byte picture file
  std::vector<std::string> warnings;  // one line each
};

// Reads and checks the board file at `path`. `base_picture` is the build's
// picture (its star colours and bar strip stay where the board gives only a
// logo and a font, and it is the picture when the board names none);
// `base_module` is the build's module, used when the board names none.
// False, with one line "FILE:LINE[:COLUMN]: what" in `error`, on any fault.
bool ReadBoardFile(const std::string& path, const std::vector<uint8_t>& base_picture,
                   const std::vector<uint8_t>& base_module, MadeBoard& made, std::string& error);

// The scroller's code for a character a sysop writes: upper case for lower,
// '=' for '-', '<' '>' for '(' ')', ';' for '/', '?' for '.'; 0 when the
// font has no cell for it.
uint8_t ScrollerCode(char32_t ch);

// How many patterns `bytes` of module hold (after the instruments and the
// order list).
int PatternsIn(std::size_t bytes);

// Checks an HSC module the way the player kit reads it: it must hold the
// instruments, the order list and every pattern the order list plays.
bool CheckModule(const std::vector<uint8_t>& module, std::string& error);

}  // namespace board
