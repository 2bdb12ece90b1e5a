// The board's texts: the scroller's message in two halves and the three
// lines left on the screen at the end. Change them here to advertise your
// own board in texts.cpp (see docs/MAKING-YOUR-OWN-INTRO.md).
#pragma once

// Scroller texts hold only the characters the picture's font draws: space,
// the digits, A-Z and : ; < = > ? @, shown as colon, slash, "(", dash, ")",
// full stop and the board's emblem. The texts keep clear of 0, 7, J and W,
// whose cells the original font left empty.
extern const char ScrollTextBoard[];    // 78 characters
extern const char ScrollTextCredits[];  // 105 characters
// Lower case, each shorter than a screen line.
extern const char* const ClosingLines[3];
