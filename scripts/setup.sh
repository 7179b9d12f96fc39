#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs what a fresh Debian 12 machine lacks,
# configures the project in build/ and builds the targets given (every target when none is).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qttools5-dev zlib1g-dev p7zip-full
          cmake g++ ninja-build xz-utils bzip2 zip unzip python3 util-linux strace
          qttranslations5-l10n xvfb xauth xdotool imagemagick xdg-utils desktop-file-utils
          iproute2 acl bindfs)
# The packages were all there when the stamp was made; as long as no package has been
# installed or removed since, they still are.
packages_stamp=build/.packages-present
if [ ! -f "$packages_stamp" ] || [ /var/lib/dpkg/status -nt "$packages_stamp" ] \
   || [ "${BASH_SOURCE[0]}" -nt "$packages_stamp" ]; then
  declare -A installed=()
  while read -r name state; do
    [ "$state" = "install ok installed" ] && installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
  missing=()
  for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
  fi
  mkdir -p build
  touch "$packages_stamp"
fi

# Once configured, the build configures itself again when a CMakeLists.txt changes or a
# folder gains or loses a file; only another build type needs it done here.
build_type="${BUILD_TYPE:-RelWithDebInfo}"
if [ ! -f build/build.ninja ] || ! grep -qx "CMAKE_BUILD_TYPE:[A-Z]*=$build_type" build/CMakeCache.txt; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
fi
# The targets given, or every target. Ninja itself: the build folder is always made for it.
cd build
ninja -j "${BUILD_JOBS:-$(nproc)}" "$@"
