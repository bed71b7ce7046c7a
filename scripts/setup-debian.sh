#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the demo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake pkg-config ninja-build ccache
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-image-formats-plugins
  libqt6opengl6-dev
  libjpeg-dev libpng-dev libtiff-dev libwebp-dev libgif-dev libmpg123-dev libtag1-dev mpg123 libx11-dev libxrandr-dev libxcb1-dev
  libxext-dev libwayland-dev wayland-protocols plasma-wayland-protocols
  libheif-dev libde265-dev libavif-dev libjxl-dev libraw-dev liblcms2-dev libexiv2-dev libbrotli-dev libgeonames-dev exiv2 libheif-examples libjxl-tools libavif-bin libraw-bin
  libglib2.0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus-daemon python3-dbusmock gsettings-desktop-schemas
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  pulseaudio pulseaudio-utils timgm6mb-soundfont
  xvfb xauth xdotool imagemagick x11-utils x11-xserver-utils
  qt6-wayland sway grim wtype
  mutter kwin-wayland dbus python3-dbusmock
  fonts-dejavu-core fontconfig
  sox lame libjpeg-turbo-progs
  xscreensaver
  fuse3 python3-fuse
  debhelper lintian appstream
)
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}"
