#!/bin/sh
# Draws the window icon and the header logo with ImageMagick and writes them into assets/common,
# and the icon in the sizes of the desktop's icon theme into assets/hicolor.
# The generated files are committed; run this again only to change the artwork.
set -eu
cd "$(dirname "$0")/.."
out=assets/common
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

green='#27ae60'
dark='#1e6f43'
font=DejaVu-Sans-Bold

# Icon: a green clock badge with a white face and two hands at four o'clock.
convert -size 256x256 xc:none \
  -fill "$green" -stroke "$dark" -strokewidth 10 -draw 'circle 128,128 128,10' \
  -fill white -stroke none -draw 'circle 128,128 128,44' \
  -stroke "$dark" -strokewidth 14 -draw 'line 128,128 128,70' \
  -strokewidth 12 -draw 'line 128,128 172,150' \
  -fill "$dark" -stroke none -draw 'circle 128,128 128,116' \
  "$tmp/icon.png"
convert "$tmp/icon.png" -define icon:auto-resize=256,64,48,32,16 "$out/icon.ico"

# The same icon for the desktop's icon theme (installed as share/icons/hicolor/SIZE/apps/zorvik.png).
for size in 16 32 48 64 128 256; do
  mkdir -p "assets/hicolor/${size}x${size}"
  convert "$tmp/icon.png" -resize "${size}x${size}" -strip "assets/hicolor/${size}x${size}/zorvik.png"
done

# Logo: the small clock badge and the word ZORVIK on a plain white band, 600 x 100.
convert "$tmp/icon.png" -resize 84x84 "$tmp/badge.png"
convert -size 600x100 xc:white \
  "$tmp/badge.png" -geometry +12+8 -composite \
  -font "$font" -pointsize 64 -fill "$dark" -gravity West -annotate +118+2 'ZORVIK' \
  -fill "$green" -draw 'rectangle 118,84 560,90' \
  -strip -quality 92 "$out/logo.jpg"
