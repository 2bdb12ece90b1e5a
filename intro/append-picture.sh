#!/bin/sh
# append-picture.sh PICTURE PROGRAM: appends the picture to the program file
# unless its last bytes are the picture already (a stripped binary has lost it).
set -eu
picture=$1 program=$2
size=$(wc -c <"$picture")
if [ "$(wc -c <"$program")" -ge "$size" ] && tail -c "$size" "$program" | cmp -s - "$picture"; then
  exit 0
fi
cat "$picture" >>"$program"
