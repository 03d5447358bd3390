#!/usr/bin/env bash
# Installs the Debian 12 packages that Korvelt needs and are missing.
# With "test" it also installs what the tests need, with "bench" what the
# benchmarks need. Where everything is present nothing is installed; a user
# who is not root gets sudo, or the list of missing packages when sudo is
# not there.
set -euo pipefail

# The build draws the icon theme's sizes with rsvg-convert (librsvg2-bin),
# which the benchmarks also compare pictool with, and takes Debian's
# hardening flags from dpkg-buildflags (dpkg-dev). The benchmark of the
# viewer's first frame reads the screen through Xlib's damage reports and
# shared memory (libx11-dev, libxext-dev, libxdamage-dev).
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev libfontconfig-dev libdeflate-dev fonts-liberation libblkid-dev
          libarchive-dev
          libgtest-dev libbenchmark-dev dpkg-dev file librsvg2-bin libx11-dev libxext-dev libxdamage-dev)
# With "bench" also what the catalogue benchmark makes its diskette images
# with: Debian's own tools; and the X server and the picture viewer that the
# viewer's first frame is measured on and against (xvfb, feh).
if [ "${1:-}" = "bench" ]; then
  packages+=(mtools dosfstools zip xvfb feh)
fi
if [ "${1:-}" = "test" ]; then
  # The install's checks (desktop entry, MIME type, manual pages, completion),
  # diskette images for the labels of FAT media (mkfs.fat, mtools),
  # a print to a real CUPS queue that writes PDF files, and the real-window
  # tests under a window manager (openbox, xprop to read the frames' hints),
  # the fonts of a minimal desktop for the font mapper's fallback, the
  # checkers of the package (lintian) and of its software-centre entry, and
  # xmllint, a second XML parser of pictool's SVG files (rsvg-convert, which
  # the tests draw them with, is among the packages above), and the file
  # managers' thumbnail services: tumbler on a session bus of the test's own
  # (dbus-x11 for dbus-launch, gdbus), GNOME's sandbox (bubblewrap), python3
  # to read the thumbnails' text chunks.
  packages+=(xvfb xdotool imagemagick desktop-file-utils shared-mime-info libglib2.0-bin man-db bash-completion
             cups printer-driver-cups-pdf poppler-utils openbox x11-utils fonts-urw-base35 lintian appstream
             libxml2-utils tumbler dbus-x11 bubblewrap python3 at-spi2-core python3-pyatspi)
  # Diskette images, ZIP archives and ISO 9660 images for the tests, made
  # with the tools that make real ones.
  packages+=(mtools dosfstools zip xorriso)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Please install these Debian packages first: ${missing[*]}" >&2
  exit 1
fi
