// The board's texts as the build puts them into the program: the scroller's
// message and the three lines left on the screen at the end. bbsintro-make
// replaces them in a built program without a compiler (see
// docs/MAKING-YOUR-OWN-INTRO.md); to change them in the source, edit them here.
#pragma once

// The scroller's message runs as one text of 1 to 255 characters, the board
// part first, then the credits, then from the start again. It holds only
// what the picture's font draws: space, the digits, A-Z and : ; < = > ? @,
// shown as colon, slash, "(", dash, ")", full stop and the board's emblem.
constexpr char ScrollTextBoard[] = "DEEP ORBIT BBS = <555> 813=3356;813=3358 = 2?4 GIGS = OPS: HALCYON; MORDANT @ ";
constexpr char ScrollTextCredits[] =
    "CODE;GFX BY ZEPHYRUS <NOCTURNE> = SONG IN HSC=TRACKER = GREETS: VORTEX;QUASAR;LUMEN;KRYPTIC;SOLACE;NYX @ ";

// Code page 437 text, each at most 79 characters.
constexpr const char* ClosingLines[3] = {
    "deep orbit bbs - (555) 813-3356 / (555) 813-3358",
    "ops - halcyon/mordant",
    "coding/gfx by zephyrus [nocturne]",
};
