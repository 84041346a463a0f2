#!/usr/bin/env bash
# Prepare a Debian 12 (amd64) machine for cross-building for armhf and running
# the armhf test binaries under qemu-arm (see cmake/toolchain-armhf.cmake).
#
# Usage: cmake/setup-armhf.sh EXTRA_DIR
#   EXTRA_DIR  where p7zip-full:armhf gets unpacked (7z.so ends up in
#              EXTRA_DIR/usr/lib/p7zip). Use <build-dir>/armhf-extra to match
#              the toolchain file's default, or pass the same directory to
#              CMake as -DARMHF_EXTRA_DIR=... (or in the ARMHF_EXTRA_DIR
#              environment variable). If omitted, $ARMHF_EXTRA_DIR is used.
#
# Safe to run repeatedly: it only adds the armhf architecture, refreshes the
# package lists and installs packages when something is missing, and only
# unpacks p7zip when EXTRA_DIR has no armhf 7z.so yet.
#
# Why p7zip is unpacked by hand: the armhf libbacktrace (needed by the armhf
# libutils) links against p7zip's 7z.so, but p7zip-full:armhf cannot be
# installed next to the amd64 p7zip-full (the amd64 one satisfies the package
# dependency, but its 7z.so is the wrong architecture).
set -euo pipefail

ARCH=armhf
TRIPLET=arm-linux-gnueabihf

extra_dir="${1:-${ARMHF_EXTRA_DIR:-}}"
if [[ -z "$extra_dir" ]]; then
  echo "usage: $0 EXTRA_DIR   (e.g. $0 build/armhf-extra)" >&2
  exit 2
fi

# Host tools (native architecture) and target libraries (armhf).
host_pkgs=(cmake make "g++-$TRIPLET" qemu-user)
target_pkgs=(
  "android-libutils-dev:$ARCH"
  "android-libcutils-dev:$ARCH"
  "android-liblog-dev:$ARCH"
  "libgtest-dev:$ARCH"
)

log() { echo "setup-armhf: $*" >&2; }

# --- privilege handling -----------------------------------------------------
SUDO=()
can_admin=1
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO=(sudo -n)
  else
    can_admin=0
  fi
fi

as_root() { "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive "$@"; }

is_installed() {
  [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) == ii* ]]
}

# --- 1. armhf architecture + packages ---------------------------------------
need_arch=0
if ! dpkg --print-foreign-architectures | grep -qx "$ARCH"; then
  need_arch=1
fi

missing=()
for p in "${host_pkgs[@]}" "${target_pkgs[@]}"; do
  is_installed "$p" || missing+=("$p")
done

if (( need_arch )) || (( ${#missing[@]} )); then
  if (( ! can_admin )); then
    log "root is needed to install the cross environment. Run as root:"
    (( need_arch )) && echo "  dpkg --add-architecture $ARCH"
    echo "  apt-get update"
    echo "  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
    echo "  then re-run: $0 $extra_dir"
    exit 1
  fi
  if (( need_arch )); then
    log "adding dpkg architecture $ARCH"
    as_root dpkg --add-architecture "$ARCH"
  fi
  log "apt-get update"
  as_root apt-get update -q
  log "installing: ${missing[*]}"
  # Note: libc6:armhf must match the host libc6 version, so apt may upgrade
  # the host libc6 to the latest point release at this step.
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  log "cross packages already installed"
fi

# --- 2. p7zip-full:armhf unpacked into EXTRA_DIR ----------------------------
so="$extra_dir/usr/lib/p7zip/7z.so"

is_arm_elf() {
  # ELF magic, 32-bit class, e_machine == 0x28 (ARM), little endian.
  [[ -f "$1" ]] || return 1
  local hdr
  hdr=$(od -An -tx1 -N20 "$1" | tr -d ' \n')
  [[ ${hdr:0:10} == 7f454c4601 && ${hdr:36:4} == 2800 ]]
}

if is_arm_elf "$so"; then
  log "armhf 7z.so already present: $so"
else
  mkdir -p "$extra_dir"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  dl_opts=()
  # As root, apt drops to the _apt user for downloads, which cannot write
  # into a root-owned temp dir.
  [[ $(id -u) -eq 0 ]] && dl_opts=(-o APT::Sandbox::User=root)
  download() { (cd "$tmp" && apt-get download -q "${dl_opts[@]}" "p7zip-full:$ARCH"); }
  if ! download; then
    # Package lists may be stale (e.g. after a point release).
    if (( can_admin )); then
      log "download failed; refreshing package lists and retrying"
      as_root apt-get update -q
      download
    else
      log "could not download p7zip-full:$ARCH; run 'apt-get update' as root and retry"
      exit 1
    fi
  fi
  deb=$(ls "$tmp"/p7zip-full_*_"$ARCH".deb)
  log "unpacking $(basename "$deb") into $extra_dir"
  dpkg -x "$deb" "$extra_dir"
  if ! is_arm_elf "$so"; then
    log "error: $so missing or not an ARM binary after unpacking"
    exit 1
  fi
fi

echo "armhf environment ready; p7zip: $extra_dir/usr/lib/p7zip"
