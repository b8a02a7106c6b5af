#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine, only where something is missing:
# Debian packages (apt is not called when all are present) and the page's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  # backend libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev nlohmann-json3-dev
  libsqlite3-dev libcpp-httplib-dev libfmt-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev gnome-keyring dbus xvfb xauth xdotool x11-utils
  imagemagick chromium sqlite3 libsecret-tools curl
  # the window's accessibility tree, read over AT-SPI as a screen reader does
  at-spi2-core python3-pyatspi
  # a file system that stops answering, for the slow-disk tests
  fuse3 libfuse3-dev
  # installing and packaging: icons, desktop entry and AppStream checks, the Debian package
  librsvg2-bin desktop-file-utils appstream dpkg-dev file lintian
  # fuzzing
  # (clang 16: the first Debian clang that compiles libstdc++ 12's std::expected)
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  # the page
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # A tool that is already on PATH from elsewhere (Node.js from the image) counts as present.
    case "$p" in nodejs) command -v node >/dev/null && continue ;; esac
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm projects: install from the lockfile when node_modules is missing or older than it.
for dir in frontend tests/e2e; do
  [[ -f "$dir/package-lock.json" ]] || continue
  stamp="$dir/node_modules/.package-lock.json"
  if [[ ! -f "$stamp" || "$dir/package-lock.json" -nt "$stamp" ]]; then
    echo "setup: npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
