#!/usr/bin/env bash
# Installs the Debian packages that a build needs, when they are missing.
#   scripts/install-deps.sh host [extra packages...]
# An extra package may name an architecture (android-liblog-dev:armhf); it is then added to dpkg.
# As root it runs apt-get itself; otherwise through sudo when that works without a password;
# otherwise it prints the command to run and fails.
set -euo pipefail

# clang builds every preset but gcc; g++ is that one's compiler, and clang's C++ library. jsoncpp
# is for the command alone; pkg-config for the check of the installed effectpolicy.pc; patch for
# the tests that apply the diffs of fmt, check --fix and edit.
packages=(cmake make clang g++ libgtest-dev android-libutils-dev android-libcutils-dev
          android-liblog-dev libjsoncpp-dev pkg-config patch)
shift || true
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# A package of another architecture (name:arch) needs that architecture known to dpkg first.
add_archs=""
for p in "${missing[@]}"; do
    case "$p" in *:*) arch=${p##*:} ;; *) continue ;; esac
    if [ "$arch" != "$(dpkg --print-architecture)" ] &&
       ! dpkg --print-foreign-architectures | grep -qx "$arch" &&
       [[ "$add_archs" != *"--add-architecture $arch "* ]]; then
        add_archs+="dpkg --add-architecture $arch && "
    fi
done

install_cmd="${add_archs}apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sh -c "$install_cmd"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo sh -c "$install_cmd"
else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with:  sudo sh -c '$install_cmd'" >&2
    exit 1
fi
