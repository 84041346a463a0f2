#!/usr/bin/env bash
# Prepares this Debian 12 machine for the armhf build (cmake/toolchain-armhf.cmake): the cross
# compiler, qemu-arm and the armhf builds of the platform libraries and of GoogleTest, installed
# through install-deps.sh, then p7zip's armhf 7z.so unpacked into EXTRA_DIR.
#   scripts/setup-armhf.sh [--no-install] EXTRA_DIR
# EXTRA_DIR is the toolchain's ARMHF_EXTRA_DIR: <build dir>/armhf-extra unless configured
# otherwise, so build/armhf/armhf-extra for the armhf preset. --no-install leaves the packages
# alone and needs no root; configuring a fresh build directory runs it that way.
#
# Why 7z.so by hand: the armhf libbacktrace, which libutils needs, links p7zip's 7z.so, and
# p7zip-full:armhf cannot be installed beside the amd64 p7zip-full. Its package is fetched with
# apt-get download and unpacked with dpkg -x; the linker and qemu-arm are pointed at it.
#
# Does nothing that is already done, so it is cheap to run again.
set -euo pipefail

install=1
if [ "${1:-}" = "--no-install" ]; then
    install=0
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 [--no-install] EXTRA_DIR   (the preset's: build/armhf/armhf-extra)" >&2
    exit 2
fi
extra_dir=$1

if [ $install -eq 1 ]; then
    "$(dirname "$0")/install-deps.sh" host g++-arm-linux-gnueabihf qemu-user \
        android-libutils-dev:armhf android-libcutils-dev:armhf android-liblog-dev:armhf \
        libgtest-dev:armhf libjsoncpp-dev:armhf
fi

so="$extra_dir/usr/lib/p7zip/7z.so"

# An ELF file of 32 bits for ARM: the magic, class 1, and e_machine 0x28 little-endian.
is_arm_elf() {
    [ -f "$1" ] || return 1
    local header
    header=$(od -An -tx1 -N20 "$1" | tr -d ' \n')
    [ "${header:0:10}" = 7f454c4601 ] && [ "${header:36:4}" = 2800 ]
}

is_arm_elf "$so" && exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# As root, apt-get download would hand the file to the _apt user, who cannot write here.
download_opts=()
[ "$(id -u)" -eq 0 ] && download_opts=(-o APT::Sandbox::User=root)
if ! (cd "$tmp" && apt-get download -q "${download_opts[@]}" p7zip-full:armhf); then
    echo "Cannot download p7zip-full:armhf. Is armhf a dpkg architecture, and are the package" \
         "lists current? As root: dpkg --add-architecture armhf && apt-get update" >&2
    exit 1
fi
mkdir -p "$extra_dir"
dpkg -x "$tmp"/p7zip-full_*_armhf.deb "$extra_dir"
if ! is_arm_elf "$so"; then
    echo "No ARM 7z.so at $so after unpacking p7zip-full:armhf" >&2
    exit 1
fi
echo "armhf 7z.so unpacked into $extra_dir"
