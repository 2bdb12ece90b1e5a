// bbsintro's driver: the order of the whole show, from the DOS screen's
// fade-out to the closing lines.
#pragma once
#include <cstdint>

#include "intro/musicplayer.h"

constexpr uint8_t kLogoHidden = 173;
constexpr uint8_t kLogoAtRest = 71;
constexpr char kEscape = 27;

extern MusicPlayer Music;
extern uint8_t LogoY;
extern bool ExitFlag;
extern char LastKey;

// The program entry: run it with pc::RunProgram.
void BbsIntroMain();
void StartMusic();
void OpeningSequence();
void ExitAnimation();
void Shutdown();
