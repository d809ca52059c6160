# Sourced by scripts/editor_screenshot and scripts/editor_timing: builds what
# the editor needs in build/shots (release) and makes a session of its own in
# a temporary directory: the Windows directory with the object servers'
# registrations, a cover page made by vcpmake, and the editor's profile with
# the grid shown. Sets build, session and cover.
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/shots"
editor_build() {
  "$top/scripts/setup"
  mkdir -p "$top/build"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DVELMIRA_BENCHMARKS=ON >"$top/build/shots.cmake.log" 2>&1 \
    || { cat "$top/build/shots.cmake.log" >&2; exit 1; }
  cmake --build "$build" -j "${SHOTS_JOBS:-6}" --target pagedesk_program pagenote pageslot vcpmake win16desk "$@" \
    >"$top/build/shots.build.log" 2>&1 || { tail -40 "$top/build/shots.build.log" >&2; exit 1; }
}
# Inside the X server: the session directory and its cover page.
editor_session() {
  session=$(mktemp -d /tmp/pagedesk-XXXXXX)
  trap 'rm -rf "$session"' EXIT
  export WIN16_WINDIR=$session WIN16_DESK=$session/desk.sock WIN16_LOG=$session/win16.log DOS_PATH=$build/bin
  printf '[windows]\ndevice=Velmira,VELMIRA,FAX:\n[devices]\nVelmira=VELMIRA,FAX:\n' >"$session/WIN.INI"
  printf '[user]\nGrid=%s\nCAS=0\nSnapToGrid=0\n' "${1:-1}" >"$session/PAGEDESK.INI"
  # The servers register themselves (their message answered on the null display).
  WIN16_DISPLAY=null WIN16_DESK=none "$build/bin/pagenote" >/dev/null 2>&1 || true
  WIN16_DISPLAY=null WIN16_DESK=none "$build/bin/pageslot" >/dev/null 2>&1 || true
  cover=$session/WELCOME.VCP
  "$build/bin/vcpmake" "$cover" -t 60,40,"FAX COVER PAGE" -t 60,110,"To:" -f 160,110,@To \
    -t 60,150,"Company:" -f 160,150,@Company -t 60,190,"Fax:" -f 160,190,@FaxNumber \
    -t 60,230,"Pages:" -f 160,230,@Pages -t 60,300,"Please call us if a page is missing." >/dev/null
  # Started maximised, as from a program item set to run so.
  export WIN16_DISPLAY=x11 WIN16_CMDSHOW=3
}
