# Shared by ./run and ./test: install what is missing, then configure and build incrementally.
set -euo pipefail

MORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MORVANE_BUILD_DIR=${MORVANE_BUILD_DIR:-$MORVANE_ROOT/build}
# Parallel jobs for the build and the tests; lower it when several checkouts build at once.
MORVANE_JOBS=${MORVANE_JOBS:-$(nproc)}

morvane_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

morvane_ensure_packages() {
    local missing=() pkg
    while read -r pkg; do
        case "$pkg" in ''|'#'*) continue ;; esac
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < "$MORVANE_ROOT/scripts/debian-packages.txt"
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing missing Debian packages: ${missing[*]}"
        morvane_as_root apt-get update -qq
        morvane_as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

morvane_build() {
    if [ ! -f "$MORVANE_BUILD_DIR/build.ninja" ]; then
        cmake -S "$MORVANE_ROOT" -B "$MORVANE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$MORVANE_BUILD_DIR" -j "$MORVANE_JOBS"
}
