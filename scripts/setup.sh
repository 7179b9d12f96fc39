#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs what a fresh Debian 12 machine lacks,
# then configures and builds the project in build/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qttools5-dev zlib1g-dev p7zip-full
          cmake g++ ninja-build xz-utils bzip2 zip unzip python3 util-linux strace
          qttranslations5-l10n xvfb xauth xdotool imagemagick xdg-utils desktop-file-utils
          iproute2)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
# The automoc step keeps a time stamp that a header added since the last build does not
# touch; without it a new QObject class would link without its moc code.
rm -f build/*_autogen/timestamp build/tests/*/*_autogen/timestamp
cmake --build build -j "${BUILD_JOBS:-$(nproc)}"
