# Shared install and build steps for scripts/run, scripts/test and scripts/bench.
# Every step is idempotent: it does work only when something is missing or changed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WEB="$ROOT/web"
DESKTOP="$ROOT/desktop"
export NEXT_TELEMETRY_DISABLED=1
# Node 20 lacks Map.groupBy, which the test runner needs to print a failure.
export NODE_OPTIONS="--require $WEB/test/node-polyfills.cjs ${NODE_OPTIONS:-}"
export CI="${CI:-}"

log() { printf '\033[1m[vellanorda]\033[0m %s\n' "$*" >&2; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev webkit2gtk-driver libgtk-3-dev libnotify-dev libsecret-1-dev
  libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev
  xvfb xauth xdotool imagemagick dbus dbus-x11 notification-daemon
  chromium minisign openssl curl ca-certificates strace
  postgresql-15
  libreoffice-calc-nogui libreoffice-writer-nogui libxml2-utils unzip poppler-utils
)

ensure_debian_packages() {
  local missing=()
  local p
  for p in "${DEBIAN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    log "installing Debian packages: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

ensure_node() {
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    log "installing Node.js and npm"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
  fi
}

ensure_node_modules() {
  ensure_node
  local want have=""
  want="$(sha256sum "$WEB/package-lock.json" | cut -d' ' -f1)"
  [ -f "$WEB/node_modules/.vn-lock-sha256" ] && have="$(cat "$WEB/node_modules/.vn-lock-sha256")"
  if [ "$want" != "$have" ]; then
    log "npm ci"
    (cd "$WEB" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    echo "$want" > "$WEB/node_modules/.vn-lock-sha256"
  fi
}

# Hash of everything the static export is built from: the sources, the build settings in web/.env*
# files and those in the environment.
web_source_hash() {
  {
    (cd "$WEB" && find src public tools next.config.mjs package-lock.json tsconfig.json -type f 2>/dev/null \
      | LC_ALL=C sort | xargs sha256sum)
    (cd "$WEB" && find . -maxdepth 1 -type f -name '.env*' | LC_ALL=C sort | xargs -r sha256sum)
    env | { grep -E '^(NEXT_PUBLIC_[A-Z0-9_]*|VN_QUOTE_HOST)=' || true; } | LC_ALL=C sort
  } | sha256sum | cut -d' ' -f1
}

build_web() {
  ensure_node_modules
  local want have=""
  want="$(web_source_hash)"
  [ -f "$WEB/out/.vn-source-sha256" ] && have="$(cat "$WEB/out/.vn-source-sha256")"
  if [ "$want" != "$have" ] || [ ! -f "$WEB/out/index.html" ]; then
    log "building the static export"
    (cd "$WEB" && npx --no-install next build && node tools/copy-reader-assets.mjs out && node tools/web-edition.mjs out) >"$ROOT/.cache/next-build.log" 2>&1 || {
      cat "$ROOT/.cache/next-build.log" >&2; return 1; }
    echo "$want" > "$WEB/out/.vn-source-sha256"
  fi
}

# Folder of the browser tests' second export, built with cloud-sync settings of a test project whose
# host the tests route to the fake cloud service.
WEB_CLOUD_OUT="$WEB/out-cloud"
export VN_E2E_CLOUD_URL="https://vn-e2e-test.supabase.co"
export VN_E2E_CLOUD_KEY="sb_publishable_vne2etestvne2etestvne2etestvne2"

build_web_cloud() {
  ensure_node_modules
  local want have=""
  want="$(web_source_hash)"
  [ -f "$WEB_CLOUD_OUT/.vn-source-sha256" ] && have="$(cat "$WEB_CLOUD_OUT/.vn-source-sha256")"
  if [ "$want" != "$have" ] || [ ! -f "$WEB_CLOUD_OUT/index.html" ]; then
    log "building the export with test cloud settings"
    # Exported for every step: the header rules allow the project host that the bundle calls.
    (cd "$WEB" && export VN_NEXT_DIST_DIR="out-cloud" NEXT_PUBLIC_SUPABASE_URL="$VN_E2E_CLOUD_URL" \
      NEXT_PUBLIC_SUPABASE_ANON_KEY="$VN_E2E_CLOUD_KEY" && npx --no-install next build \
      && node tools/copy-reader-assets.mjs out-cloud && node tools/web-edition.mjs out-cloud) \
      >"$ROOT/.cache/next-build-cloud.log" 2>&1 || {
      cat "$ROOT/.cache/next-build-cloud.log" >&2; return 1; }
    echo "$want" > "$WEB_CLOUD_OUT/.vn-source-sha256"
  fi
}

build_desktop() {
  local type="${1:-Release}"
  local dir="$DESKTOP/build/$type"
  if [ ! -f "$DESKTOP/CMakeLists.txt" ]; then return 0; fi
  mkdir -p "$dir"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$DESKTOP" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DVN_WEB_OUT="$WEB/out" >/dev/null
  fi
  cmake --build "$dir" -j"$(nproc)" >"$ROOT/.cache/desktop-build.log" 2>&1 || {
    tail -80 "$ROOT/.cache/desktop-build.log" >&2; return 1; }
}

mkdir -p "$ROOT/.cache"
