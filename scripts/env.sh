# Sourced by the scripts: the Wine prefix, a quiet Wine, and the display tests draw on.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$top/.cache/wineprefix}" WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export DISPLAY="${DISPLAY:-:97}"
build="${BUILD_DIR:-$top/build}"

build_project() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i686-mingw.cmake" -DCMAKE_BUILD_TYPE=Release
  fi
  cmake --build "$build" -j "$(nproc)"
}

# Xvfb for windows and one wineserver kept alive for the run, so each program starts fast.
start_display() {
  local n=${DISPLAY#:}
  if ! python3 -c "import socket,sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])" "/tmp/.X11-unix/X$n" 2>/dev/null; then
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      python3 -c "import socket,sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])" "/tmp/.X11-unix/X$n" 2>/dev/null && break
      sleep 0.1
    done
  fi
  wineserver -p >/dev/null 2>&1 || true
  # Start Wine's background services now, detached from any output pipe that CTest would wait on.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
stop_display() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
