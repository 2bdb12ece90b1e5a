#!/usr/bin/env bash
# Builds the real-DOS programs (MZ .EXE files for a 386 or later in real
# mode) from the same sources as the native ones, with Debian's g++ -m16,
# nasm and ld: scripts/build-dos.sh [output folder, default build-dos]
# Writes TAVRO.EXE, and SMOKE.EXE, TAVROT.EXE and CTRLC.COM for the tests
# (TAVROT is TAVRO with a dump of the text screen at exit; CTRLC leaves a
# Ctrl-C in the keyboard buffer). With INTRO_PICTURE set to the intro's
# picture (build/intro/picture.pcx, made by the native build) it also writes
# BBSINTRO.EXE with the picture behind its image, BBSTEST.EXE (the same with
# the test probe) and the test helpers KEYAT.COM and SCRDUMP.COM.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-dos}" && cd "${1:-$root/build-dos}" && pwd)
cd "$root"

cxxflags=(-std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib -nostdinc++
  -fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fno-threadsafe-statics -fno-use-cxa-atexit -mgeneral-regs-only -mstringop-strategy=libcall
  -ffunction-sections -fdata-sections -fno-common -Wall -Wextra -Werror=return-type
  -isystem pc/dos/include -I . -I "$out/obj/generated" -DPC_DOS=1)

# The platform layer every DOS program links.
layer=(pc/dos/start.asm pc/dos/memory.asm pc/dos/interrupts.asm pc/dos/run.cpp pc/dos/timer.cpp
  pc/dos/bios.cpp pc/dos/console.cpp pc/consolecommon.cpp pc/dos/introhw.cpp pc/dos/tick.asm pc/dos/flatmode.asm)

# stale OBJECT SOURCE: true when OBJECT is missing or older than its source,
# a header it included (its .d file) or this script.
stale() {
  local obj=$1 dep
  [[ -e $obj && $2 -ot $obj && $0 -ot $obj ]] || return 0
  [[ -e ${obj%.o}.d ]] || return 0
  for dep in $(sed -e 's/^[^:]*://' -e 's/\\$//' "${obj%.o}.d"); do
    [[ $dep -ot $obj ]] || return 0
  done
  return 1
}

# object SOURCE: compiles or assembles SOURCE into $out/obj when it is stale,
# prints the object's path.
object() {
  local src=$1 obj="$out/obj/${1%.*}.o"
  mkdir -p "$(dirname "$obj")"
  if stale "$obj" "$src"; then
    case $src in
      *.asm) nasm -f elf32 -w+all -MD "${obj%.o}.d" -o "$obj" "$src" ;;
      *.cpp) g++ "${cxxflags[@]}" -MMD -c -o "$obj" "$src" ;;
      *.hsc) cmake -DINPUT="$src" -DOUTPUT="${obj%.o}.cpp" -DSYMBOL=HscModule -DHEADER=intro/hscmodule.h \
               -P cmake/scripts/embed.cmake && g++ "${cxxflags[@]}" -c -o "$obj" "${obj%.o}.cpp" ;;
    esac
  fi
  echo "$obj"
}

# program NAME.EXE SOURCES...: links the layer and SOURCES into $out/NAME.EXE.
program() {
  local exe=$1 objects=()
  shift
  for src in "${layer[@]}" "$@"; do objects+=("$(object "$src")"); done
  ld -m elf_i386 -nostdlib --gc-sections -z noexecstack --no-warn-rwx-segments -T pc/dos/dos.ld -Map "$out/${exe%.EXE}.map" \
    -o "$out/${exe%.EXE}.elf" "${objects[@]}"
  objcopy -O binary -j .mzheader -j .image "$out/${exe%.EXE}.elf" "$out/$exe"
}

program SMOKE.EXE tests/dos/smoke.cpp

files=(pc/dosfile.cpp pc/dos/hostfile.cpp)
tavro=(collection/tavro.cpp collection/statusscreen.cpp collection/tavro_dos.cpp "${files[@]}")
program TAVRO.EXE "${tavro[@]}"
program TAVROT.EXE "${tavro[@]}" pc/dos/screendump.cpp
nasm -f bin -o "$out/CTRLC.COM" tests/dos/ctrlc.asm

# bbsintro: the intro's sources, the player kit and the module, the picture
# appended behind the image.
if [[ -n ${INTRO_PICTURE:-} ]]; then
  # The module's bytes for the board's block (intro/board.cpp).
  inc=$out/obj/generated/intro_module.inc
  if [[ ! -e $inc || intro/music/intro.hsc -nt $inc ]]; then
    mkdir -p "$(dirname "$inc")"
    cmake -DINPUT=intro/music/intro.hsc -DOUTPUT="$inc" -P cmake/scripts/embed.cmake
  fi
  intro=(intro/display.cpp intro/intro.cpp intro/musicplayer.cpp intro/scene.cpp intro/board.cpp intro/hsckit.cpp
    pc/binfile.cpp pc/dos/hostfile.cpp)
  program BBSINTRO.EXE intro/bbsintro_dos.cpp "${intro[@]}"
  program BBSTEST.EXE tests/dos/bbsintro_probe.cpp pc/dos/probe.cpp "${intro[@]}"
  # The image without the picture, for bbsintro-make to patch.
  cp "$out/BBSINTRO.EXE" "$out/BBSINTRO.IMG"
  cat "$INTRO_PICTURE" >>"$out/BBSINTRO.EXE"
  cat "$INTRO_PICTURE" >>"$out/BBSTEST.EXE"
  nasm -f bin -o "$out/KEYAT.COM" tests/dos/keyat.asm
  nasm -f bin -o "$out/SCRDUMP.COM" tests/dos/scrdump.asm
fi
