#!/usr/bin/env bash
# The installed tree as a user gets it: the manuals render cleanly, the
# installed programs run from any directory and find their default data, also
# after the whole tree is moved, a file in the current directory wins, a file
# found nowhere is reported with every place tried, and the Debian package
# holds the expected files and dependencies in Debian's games layout and
# passes lintian and desktop-file-validate.
#
# Usage: install_test.sh manuals SOURCE_DIR
#        install_test.sh tree BUILD_DIR SPY_LIBRARY
#        install_test.sh package BUILD_DIR
set -uo pipefail

# shellcheck source=support/checks.sh
source "$(dirname "$0")/support/checks.sh"
# The compatibility layer's directory, as this system has it.
compat=$("$(dirname "$0")/../scripts/sdl-runtimes" compat)

scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/rt-install-XXXXXX")")
trap 'rm -rf "$scratch"' EXIT

# ---------------------------------------------------------------- manuals
manuals() {
  local src=$1 page err
  for page in ringspin.6 tubewarp.6 ringtube-convert.1 ringtube-bench.1 ringtube-record.1; do
    err=$(man --warnings -E UTF-8 -l "$src/docs/$page" 2>&1 >/dev/null)
    same "$page renders with man and no warning" "$err" ""
    err=$(groff -man -ww -z "$src/docs/$page" 2>&1)
    same "$page passes groff -ww" "$err" ""
  done
  # What each manual has to tell: data files and where they are looked for,
  # options, how a run ends, the report, the second SDL runtime.
  local name want
  while IFS='|' read -r name want; do
    check "$name" grep -qF -- "$want" "$src/docs/$name"
  done <<'EOF'
ringspin.6|share/ringtube/image.raw
ringspin.6|\-\-nofps
ringspin.6|SIGTERM
ringspin.6|LD_LIBRARY_PATH=$(echo /usr/lib/*/sdl12\-compat)
ringspin.6|GFX
tubewarp.6|share/ringtube/texture.data
tubewarp.6|SIGTERM
tubewarp.6|LD_LIBRARY_PATH=$(echo /usr/lib/*/sdl12\-compat)
tubewarp.6|GFX
ringtube-convert.1|to\-texture
ringtube-convert.1|defaults
ringspin.6|RINGTUBE_FRAMES=
ringspin.6|RINGTUBE_CHECKSUM=1
tubewarp.6|RINGTUBE_FRAMES=
tubewarp.6|RINGTUBE_CHECKSUM=1
ringtube-bench.1|\-\-frames=
ringtube-bench.1|\-\-runtime=
ringtube-bench.1|Xvfb
ringtube-bench.1|ringtube\-bench.schema.json
ringtube-record.1|\-\-frames
ringtube-record.1|\-\-picture
ringtube-record.1|Debian's package
ringtube-record.1|acTL
EOF
  # Dated as the release in the package's changelog, and written for every
  # architecture.
  local released dated
  released=$(sed -n 's/^ -- .*>  //p' "$src/packaging/changelog" | head -n 1)
  released=$(date -u -d "$released" +%Y-%m-%d)
  for page in ringspin.6 tubewarp.6 ringtube-convert.1 ringtube-bench.1 ringtube-record.1; do
    dated=$(awk '$1 == ".TH" { gsub(/"/, "", $4); print $4; exit }' "$src/docs/$page")
    same "$page is dated as the release in the changelog" "$dated" "$released"
    check "$page names no one architecture's directory" bash -c "! grep -q 'x86_64' '$src/docs/$page'"
  done
}

# ---------------------------------------------------------------- tree
# run_demo OUT ERR PROGRAM RUNTIME [VAR=VALUE...]: runs an installed demo
# from the current directory on the dummy driver, ended by SIGINT after two
# seconds (or sooner by the spy); prints the exit status. RUNTIME is compat,
# or system for the SDL 1.2 that programs get by default (the classic
# library on Debian 12, the compatibility layer on Debian 13).
run_demo() {
  local out=$1 err=$2 prog=$3 runtime=$4; shift 4
  local lib=""
  [ "$runtime" = compat ] && lib=$compat
  env -u DISPLAY SDL_VIDEODRIVER=dummy LD_LIBRARY_PATH="$lib" "$@" \
    timeout --preserve-status -k 10 -s INT 2 "$prog" >"$out" 2>"$err" </dev/null
  echo $?
}

# expect_report NAME OUT PROGRAM SIZE DEPTH: the eleven lines of a run report.
expect_report() {
  local name=$1 out=$2 prog=$3 size=$4 bpp=$5
  same "$name: eleven report lines" "$(wc -l <"$out")" 11
  same "$name: report line 1" "$(sed -n 1p "$out")" "Please, mail us (ringtube-demos@example.org) this info :"
  same "$name: report names the program" "$(sed -n 2p "$out")" "   Prog   : $prog (SDL)"
  same "$name: report size" "$(sed -n 3p "$out")" "   Size   : $size"
  same "$name: report depth" "$(sed -n 4p "$out")" "   Depth  : $bpp"
  check "$name: report frame rate" grep -qE '^   FPS    : ' "$out"
}

# bench_runs LABEL PROGRAM SCHEMA: the installed benchmark from an empty
# directory with no display: both demos, each checksum the expected one,
# and its JSON as the installed schema has it.
bench_runs() {
  local label=$1 bench=$2 schema=$3 work status
  work=$(mktemp -d "$scratch/work-XXXXXX")
  (cd "$work" && env -u DISPLAY -u SDL_VIDEODRIVER "$bench" --frames=1000 --runs=2 >"$scratch/out" 2>"$scratch/err")
  status=$?
  same "$label: ringtube-bench without a display: status" "$status:$(cat "$scratch/err")" "0:"
  same "$label: ringtube-bench: both checksums the expected ones" "$(grep -c ', the expected one$' "$scratch/out")" 2
  check "$label: ringtube-bench: the figures" grep -qE '^tubewarp: [0-9.]+ FPS, the median of 2 runs$' "$scratch/out"
  (cd "$work" && env -u DISPLAY -u SDL_VIDEODRIVER "$bench" --frames=1000 --runs=1 --json >"$scratch/bench.json" 2>"$scratch/err")
  status=$?
  same "$label: ringtube-bench --json: status" "$status:$(cat "$scratch/err")" "0:"
  local errors
  errors=$(/usr/bin/python3 "$(dirname "$0")/support/validate_json.py" "$schema" "$scratch/bench.json" 2>&1)
  same "$label: ringtube-bench --json holds to the installed schema" "$?:$errors" "0:"
  same "$label: ringtube-bench leaves the directory empty" "$(ls -A "$work")" ""
}

# record_runs LABEL PROGRAM: the installed recorder from an empty directory
# with no display writes frames 1 to 180 of each demo as an animated PNG that
# loops, which Python's zlib reads back to the frames whose checksums the
# frame tests hold (tests/support/png_frames.py).
record_runs() {
  local label=$1 rec=$2 work demo status
  work=$(mktemp -d "$scratch/work-XXXXXX")
  for demo in ringspin tubewarp; do
    (cd "$work" && env -u DISPLAY -u SDL_VIDEODRIVER "$rec" "$demo" --frames 1-180 "$scratch/$demo.png" \
      >/dev/null 2>"$scratch/err")
    status=$?
    same "$label: ringtube-record $demo without a display: status" "$status:$(cat "$scratch/err")" "0:"
    same "$label: ringtube-record $demo: 180 frames that loop for ever" \
      "$(python3 "$(dirname "$0")/support/png_frames.py" info "$scratch/$demo.png" | cut -d' ' -f3,4)" "180 0"
    python3 "$(dirname "$0")/support/png_frames.py" sums "$scratch/$demo.png" 1 "$demo" \
      "$([ "$demo" = ringspin ] && echo 32 || echo 16)" 1 >"$scratch/sums"
    same "$label: ringtube-record $demo: the frames the frame tests hold" \
      "$(sed -n '1p;2p' "$scratch/sums" | tr '\n' ' ')" \
      "$([ "$demo" = ringspin ] && echo "1 0x2452e2b95d1ffd50 2 0x06bcd02df1c4576c " ||
         echo "1 0xe0a446c994c19627 2 0x7c16ccb172f4a4e4 ")"
  done
  same "$label: ringtube-record leaves the directory empty" "$(ls -A "$work")" ""
}

# A run of each installed demo from an empty directory: ringspin on the
# compatibility layer (its dummy driver gives the 32 bits ringspin needs,
# the classic one 8), tubewarp on the system's SDL 1.2 (16 bits).
runs_from_elsewhere() {
  local prefix=$1 label=$2 work status
  work=$(mktemp -d "$scratch/work-XXXXXX")
  cd "$work" || return
  local demo runtime size bpp
  while read -r demo runtime size bpp; do
    status=$(run_demo "$scratch/out" "$scratch/err" "$prefix/bin/$demo" "$runtime")
    same "$label: $demo ends with status 0" "$status" 0
    same "$label: $demo says nothing on stderr" "$(cat "$scratch/err")" ""
    expect_report "$label: $demo" "$scratch/out" "$prefix/bin/$demo" "$size" "$bpp"
  done <<'EOF'
ringspin compat 320x200 32
tubewarp system 256x257 16
EOF
  same "$label: the runs leave the directory empty" "$(ls -A "$work")" ""
}

# The menu entries start the installed demos whatever the PATH: each one's
# command, run as a desktop runs it, from an empty directory, with a PATH
# that does not hold the programs' directory (as root's, or some desktops'
# PATH lacks /usr/games). No terminal shows what a demo started from the
# menu prints: its report goes to a file in the user's state directory,
# which keeps the last ten runs of each demo.
menu_entries_run() {
  local prefix=$1 work home state demo runtime log n
  work=$(mktemp -d "$scratch/work-XXXXXX")
  home=$(mktemp -d "$scratch/home-XXXXXX")
  state=$(mktemp -d "$scratch/state-XXXXXX")
  while read -r demo runtime; do
    log=$home/.local/state/ringtube/$demo.log
    menu_run "$prefix" "$demo" "$runtime" "$work" HOME="$home"
    same "menu entry $demo: status, and nothing where a desktop would not show it" \
      "$(cat "$scratch/status"):$(cat "$scratch/out" "$scratch/err")" "0:"
    same "menu entry $demo: one run in $log" "$(grep -c '^== ' "$log" 2>/dev/null)" 1
    check "menu entry $demo: the run starts with the demo's name and the time" \
      grep -qE "^== $demo, [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\$" "$log"
    same "menu entry $demo: the eleven report lines kept" "$(sed 1d "$log" | wc -l)" 11
    same "menu entry $demo starts the installed $demo" \
      "$(sed -n 3p "$log")" "   Prog   : $prefix/bin/$demo (SDL)"

    # Twelve older runs: the last ten are kept, this one the last of them.
    for n in $(seq 1 12); do printf '== %s, old run %d\nsome report\n' "$demo" "$n"; done >"$log"
    menu_run "$prefix" "$demo" "$runtime" "$work" HOME="$home"
    same "menu entry $demo: ten runs kept" "$(grep -c '^== ' "$log")" 10
    same "menu entry $demo: the oldest dropped" "$(sed -n 1p "$log")" "== $demo, old run 4"
    same "menu entry $demo: this run last" "$(tail -n 12 "$log" | sed -n '1s/, .*//p;3p')" \
      "== $demo
   Prog   : $prefix/bin/$demo (SDL)"

    # XDG_STATE_HOME names the state directory; without it or HOME, the
    # report goes where it would from a terminal.
    menu_run "$prefix" "$demo" "$runtime" "$work" HOME="$home" XDG_STATE_HOME="$state"
    same "menu entry $demo: the run in \$XDG_STATE_HOME/ringtube/$demo.log" \
      "$(grep -c '^== ' "$state/ringtube/$demo.log" 2>/dev/null):$(sed -n 3p "$state/ringtube/$demo.log")" \
      "1:   Prog   : $prefix/bin/$demo (SDL)"
    menu_run "$prefix" "$demo" "$runtime" "$work"
    same "menu entry $demo with no HOME: the report on standard output" \
      "$(cat "$scratch/status"):$(sed -n 2p "$scratch/out")" "0:   Prog   : $prefix/bin/$demo (SDL)"
  done <<'EOF'
ringspin compat
tubewarp system
EOF
  same "the menu runs leave the current directory empty" "$(ls -A "$work")" ""
}

# menu_run PREFIX DEMO RUNTIME DIR [VAR=VALUE...]: the command of DEMO's
# installed menu entry, as a desktop runs it (no shell, a bare environment
# with the variables given), from DIR, ended by SIGINT after two seconds;
# its status goes to $scratch/status, what it prints to $scratch/out and
# $scratch/err.
menu_run() {
  local prefix=$1 demo=$2 runtime=$3 dir=$4 line lib=""; shift 4
  line=$(grep '^Exec=' "$prefix/share/applications/$demo.desktop")
  local -a command
  read -ra command <<<"${line#Exec=}"
  [ "$runtime" = compat ] && lib=$compat
  (cd "$dir" && env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy LD_LIBRARY_PATH="$lib" "$@" \
    timeout --preserve-status -k 10 -s INT 2 "${command[@]}" >"$scratch/out" 2>"$scratch/err" </dev/null)
  echo $? >"$scratch/status"
}

# The first frame that ringspin presents, captured by the spy, with
# whatever image.raw the current directory holds.
first_frame() {
  local prefix=$1 spy=$2 into=$3 status
  status=$(run_demo "$scratch/out" "$scratch/err" "$prefix/bin/ringspin" compat \
    LD_PRELOAD="$spy" SPY_QUIT_AFTER=1 SPY_CAPTURE_FRAMES=1 SPY_CAPTURE_DIR="$scratch/capture")
  [ "$status" = 0 ] || { echo "  ringspin status $status: $(cat "$scratch/err")"; return 1; }
  mv "$scratch/capture/frame-1.raw" "$into"
}

users_file_wins() {
  local prefix=$1 spy=$2 work status
  work=$(mktemp -d "$scratch/work-XXXXXX")
  mkdir -p "$scratch/capture"
  cd "$work" || return
  check "ringspin runs with the installed picture" first_frame "$prefix" "$spy" "$scratch/installed.raw"
  cp "$prefix/share/ringtube/image.raw" image.raw
  check "ringspin runs with a copy of it here" first_frame "$prefix" "$spy" "$scratch/copy.raw"
  : >image.raw
  check "ringspin runs with an empty image.raw here" first_frame "$prefix" "$spy" "$scratch/empty.raw"
  check "the copy here shows the same screen as the installed picture" \
    cmp -s "$scratch/installed.raw" "$scratch/copy.raw"
  check "the empty image.raw here is the one shown, not the installed picture" \
    bash -c "! cmp -s '$scratch/installed.raw' '$scratch/empty.raw'"
  rm -f image.raw

  head -c 100 "$prefix/share/ringtube/texture.data" >texture.data
  status=$(run_demo "$scratch/out" "$scratch/err" "$prefix/bin/tubewarp" system)
  same "a short texture.data here is refused, not passed over: status" "$status" 1
  same "a short texture.data here is refused, not passed over: message" "$(cat "$scratch/err")" \
    "Error: cannot read the tube texture './texture.data' (it holds 100 bytes, 32768 expected)"
}

missing_everywhere() {
  local prefix=$1 work status
  rm -f "$prefix/share/ringtube/image.raw" "$prefix/share/ringtube/texture.data"
  work=$(mktemp -d "$scratch/work-XXXXXX")
  cd "$work" || return
  local demo runtime message
  while IFS='|' read -r demo runtime message; do
    status=$(run_demo "$scratch/out" "$scratch/err" "$prefix/bin/$demo" "$runtime")
    same "$demo with its data nowhere: status" "$status" 1
    same "$demo with its data nowhere: every place tried" "$(cat "$scratch/err")" "${message//@/$prefix}"
    same "$demo with its data nowhere: no report" "$(cat "$scratch/out")" ""
  done <<'EOF'
ringspin|compat|Error: cannot find the background picture 'image.raw' (tried ./image.raw, @/bin/image.raw, @/share/ringtube/image.raw)
tubewarp|system|Error: cannot find the tube texture 'texture.data' (tried ./texture.data, @/bin/texture.data, @/share/ringtube/texture.data)
EOF
}

tree() {
  local build=$1 spy=$2 prefix=$scratch/prefix moved=$scratch/elsewhere/games
  cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1
  same "cmake --install succeeds" "$?" 0

  local path
  while read -r path; do
    check "installed: $path" test -f "$prefix/$path"
  done <<'EOF'
bin/ringspin
bin/tubewarp
bin/ringtube-convert
bin/ringtube-bench
bin/ringtube-record
share/ringtube/image.raw
share/ringtube/texture.data
share/man/man6/ringspin.6
share/man/man6/tubewarp.6
share/man/man1/ringtube-convert.1
share/man/man1/ringtube-bench.1
share/man/man1/ringtube-record.1
share/doc/ringtube/ringtube-bench.schema.json
share/applications/ringspin.desktop
share/applications/tubewarp.desktop
libexec/ringtube/menu-run
share/icons/hicolor/64x64/apps/ringspin.png
share/icons/hicolor/64x64/apps/tubewarp.png
share/doc/ringtube/copyright
EOF
  check "installed image.raw is the build's default" cmp -s "$prefix/share/ringtube/image.raw" "$build/bin/image.raw"
  check "installed texture.data is the build's default" cmp -s "$prefix/share/ringtube/texture.data" "$build/bin/texture.data"
  check "man finds the installed ringspin(6)" \
    bash -c "man -M '$prefix/share/man' -w 6 ringspin | grep -qx '$prefix/share/man/man6/ringspin.6'"
  check "man finds the installed ringtube-convert(1)" \
    bash -c "man -M '$prefix/share/man' -w 1 ringtube-convert | grep -qx '$prefix/share/man/man1/ringtube-convert.1'"

  runs_from_elsewhere "$prefix" "installed"
  bench_runs "installed" "$prefix/bin/ringtube-bench" "$prefix/share/doc/ringtube/ringtube-bench.schema.json"
  record_runs "installed" "$prefix/bin/ringtube-record"
  menu_entries_run "$prefix"
  mkdir -p "$(dirname "$moved")" && mv "$prefix" "$moved"
  runs_from_elsewhere "$moved" "moved"
  bench_runs "moved" "$moved/bin/ringtube-bench" "$moved/share/doc/ringtube/ringtube-bench.schema.json"
  users_file_wins "$moved" "$spy"
  missing_everywhere "$moved"
}

# ---------------------------------------------------------------- package
package() {
  local build=$1 deb
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1)
  same "cpack -G DEB succeeds" "$?" 0 || cat "$scratch/cpack.log"
  deb=$(ls "$scratch"/pkg/ringtube_1.0.0_*.deb 2>/dev/null | head -1)
  check "the package is ringtube_1.0.0_<arch>.deb" test -n "$deb"
  [ -n "$deb" ] || return

  dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/contents"
  local path
  while read -r path; do
    check "package holds $path" grep -qx "$path" "$scratch/contents"
  done <<'EOF'
./usr/games/ringspin
./usr/games/tubewarp
./usr/games/ringtube-convert
./usr/games/ringtube-bench
./usr/games/ringtube-record
./usr/share/games/ringtube/image.raw
./usr/share/games/ringtube/texture.data
./usr/share/man/man6/ringspin.6.gz
./usr/share/man/man6/tubewarp.6.gz
./usr/share/man/man1/ringtube-convert.1.gz
./usr/share/man/man1/ringtube-bench.1.gz
./usr/share/man/man1/ringtube-record.1.gz
./usr/share/doc/ringtube/ringtube-bench.schema.json
./usr/share/applications/ringspin.desktop
./usr/share/applications/tubewarp.desktop
./usr/libexec/ringtube/menu-run
./usr/share/icons/hicolor/64x64/apps/ringspin.png
./usr/share/icons/hicolor/64x64/apps/tubewarp.png
./usr/share/doc/ringtube/copyright
./usr/share/doc/ringtube/changelog.gz
EOF
  check "package holds nothing outside /usr" bash -c "! grep -v '^\./usr/' '$scratch/contents' | grep -qv '^\./$'"
  check "package holds nothing in /usr/bin" bash -c "! grep -q '^\./usr/bin/' '$scratch/contents'"

  local field want
  while IFS='|' read -r field want; do
    check "package $field: $want" bash -c "dpkg-deb -f '$deb' '$field' | grep -qE -- '$want'"
  done <<'EOF'
Package|^ringtube$
Version|^1\.0\.0$
Section|^games$
Maintainer|<ringtube-demos@example\.org>
Homepage|^https://ringtube\.example\.org/$
Description|SDL
Depends|(^|, )libsdl1\.2debian( |,|$)
Depends|(^|, )libsdl-image1\.2( |,|$)
Depends|(^|, )libpng16-16(t64)?( |,|$)
Depends|(^|, )libc6( |,|$)
Suggests|libsdl1\.2-compat
EOF
  local copyright=$scratch/unpacked/usr/share/doc/ringtube/copyright
  dpkg-deb -x "$deb" "$scratch/unpacked"
  check "the copyright file: Expat, The ringtube authors, with the licence's text" bash -c \
    "grep -qx 'License: Expat' '$copyright' && grep -qx 'Copyright: 2026 The ringtube authors' '$copyright' &&
     grep -qx ' Permission is hereby granted, free of charge, to any person obtaining a copy' '$copyright'"
  check "dpkg-deb -I shows the package's control data" bash -c "dpkg-deb -I '$deb' | grep -q 'Package: ringtube'"

  # What Debian asks of a package and of a menu entry: any error or warning
  # fails (an override needs its reason written beside it).
  local report
  report=$(lintian --fail-on error,warning "$deb" 2>&1)
  same "lintian finds no error and no warning" "$?" 0 || printf '%s\n' "$report"
  check "each group of lintian overrides has its reason above it" awk \
    '/^#/ { reason = 1; next } !NF { reason = 0; next } !reason { exit 1 }' \
    "$scratch/unpacked/usr/share/lintian/overrides/ringtube"

  # The packaged tree, unpacked anywhere, runs and finds its data.
  local apps=$scratch/unpacked/usr/share/applications demo
  for demo in ringspin tubewarp; do
    report=$(desktop-file-validate "$apps/$demo.desktop" 2>&1)
    same "desktop-file-validate: $demo.desktop" "$?:$report" "0:"
    check "$demo.desktop starts /usr/games/$demo, whatever the PATH, paced, scaled, its report kept, with its icon" \
      bash -c "grep -qx 'Exec=env RINGTUBE_FPS=60 RINGTUBE_SCALE=auto /usr/libexec/ringtube/menu-run /usr/games/$demo' \
               '$apps/$demo.desktop' &&
       grep -qx 'Icon=$demo' '$apps/$demo.desktop'"
  done
  check "the manuals are compressed and read" bash -c \
    "man -l '$scratch/unpacked/usr/share/man/man6/ringspin.6.gz' 2>/dev/null | grep -q RINGSPIN"

  local work status games=$scratch/unpacked/usr/games
  work=$(mktemp -d "$scratch/work-XXXXXX")
  cd "$work" || return
  status=$(run_demo "$scratch/out" "$scratch/err" "$games/tubewarp" system)
  same "unpacked package: tubewarp ends with status 0" "$status" 0
  expect_report "unpacked package: tubewarp" "$scratch/out" "$games/tubewarp" 256x257 16
  bench_runs "unpacked package" "$games/ringtube-bench" "$scratch/unpacked/usr/share/doc/ringtube/ringtube-bench.schema.json"
  record_runs "unpacked package" "$games/ringtube-record"
  # From /usr/games the data is looked for in /usr/share/games/ringtube.
  rm "$scratch/unpacked/usr/share/games/ringtube/texture.data"
  status=$(run_demo "$scratch/out" "$scratch/err" "$games/tubewarp" system)
  same "unpacked package without its texture: the places tried" "$status:$(cat "$scratch/err")" \
    "1:Error: cannot find the tube texture 'texture.data' (tried ./texture.data, $games/texture.data, $scratch/unpacked/usr/share/games/ringtube/texture.data)"
}

case "${1:-}" in
  manuals) manuals "$2" ;;
  tree) tree "$2" "$3" ;;
  package) package "$2" ;;
  *) echo "usage: $0 manuals SOURCE_DIR | tree BUILD_DIR SPY_LIBRARY | package BUILD_DIR" >&2; exit 2 ;;
esac
finish
