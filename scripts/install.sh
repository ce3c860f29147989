#!/usr/bin/env bash
# Installs what building and serving need and is not there yet; with --tests
# also what the tests, the fuzz targets and the benchmarks add.
#
#   scripts/install.sh [--tests]
#
# Quick when everything is installed: apt is only asked when a package is missing.
set -euo pipefail

tests=false
case "${1:-}" in
  --tests) tests=true ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

# The compiler and build tools, the libraries that vrn links, and node with
# npm, which fetch Bootstrap for the pages (copied into static/vendor/).
packages=(
  g++ cmake ninja-build pkg-config ccache
  libboost1.81-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev
  libcrypt-dev libhpdf-dev libpng-dev libgif-dev libsqlitecpp-dev libsqlite3-dev
  libinih-dev libspdlog-dev libfmt-dev nlohmann-json3-dev libssl-dev
  libjemalloc-dev  # vrn's allocator, which gives freed memory back to the system by itself
  tzdata nodejs npm
)
if $tests; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    wrk  # drives the load benchmarks in bench/
    libjpeg-dev  # the PDF tests write JPEG images to place in protocols
    poppler-utils  # pdftotext, pdfimages and pdftoppm read back the protocol PDFs in the tests
    curl  # the server tests report builds to the continuous-integration endpoint as a build script does
    clang libclang-rt-14-dev  # the fuzz targets: clang with the libFuzzer runtime of Debian 12's clang
    chromium  # the browser that the browser tests drive through playwright-core
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

# The machine may bring node and npm from elsewhere than Debian's packages.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    case "$p" in nodejs|npm) ;; *) filtered+=("$p") ;; esac
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The pages need Bootstrap; the browser tests add playwright-core (package.json
# keeps it among the development packages).
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if $tests; then
  [ -d "$repo/node_modules/playwright-core" ] || (cd "$repo" && npm ci --no-audit --no-fund)
else
  [ -d "$repo/node_modules/bootstrap" ] || (cd "$repo" && npm ci --omit=dev --no-audit --no-fund)
fi
