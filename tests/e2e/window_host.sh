# The window back-end and the host: its SDL2 half is a module loaded only for --window (a
# terminal run maps no graphics library), a program without its module says so before the
# run, and with --window the terminal the program was started from has its signal keys
# off for the run (its other modes untouched) and back afterwards. Skipped only by a build
# without window support.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

if ! [ -e "$(dirname "$QM_BIN")/lib/quillmere/quillmere-window.so" ]; then
  qm_expect "without window support: the program says so" \
    bash -c '! "$1" --window < /dev/null > /dev/null 2> "$2"; grep -q "built without window support" "$2"' \
    _ "$QM_BIN" "$QM_DIR/err"
  echo "skipped: this build has no window support"
  qm_finish
  exit
fi

# A terminal run: no graphics library and no window module in its memory.
qm_start 80 25
qm_require "terminal run: the result shown" qm_wait_for "Result:" 120
maps=$(cat "/proc/$(qm_pid)/maps" 2> /dev/null)
qm_expect "terminal run: the program's memory was read" test -n "$maps"
qm_expect_equal "terminal run: no SDL2 loaded" 0 "$(grep -c -i 'libSDL2' <<< "$maps")"
qm_expect_equal "terminal run: no window module loaded" 0 "$(grep -c 'quillmere-window' <<< "$maps")"
qm_send x
qm_expect "terminal run: a key ends it" qm_wait_exit 30

# The program without its module beside it: the reason, status 1, no run.
mkdir -p "$QM_DIR/alone"
cp "$QM_BIN" "$QM_DIR/alone/quillmere"
alone_status=0
DISPLAY=:0 "$QM_DIR/alone/quillmere" --window < /dev/null > "$QM_DIR/alone.out" \
  2> "$QM_DIR/alone.err" || alone_status=$?
qm_expect_equal "no module: exit status" 1 "$alone_status"
qm_expect "no module: the program's own message" \
  grep -q "^quillmere: cannot open a window: no window module beside the program" "$QM_DIR/alone.err"
qm_expect_equal "no module: no run" "" "$(cat "$QM_DIR/alone.out")"

for tool in Xvfb xdotool; do
  if ! command -v "$tool" > /dev/null; then
    echo "these tests need $tool" >&2
    exit 1
  fi
done

source "$(dirname "$0")/xvfb.bash"
trap 'xvfb_stop; qm_cleanup' EXIT
qm_require "the virtual X server tells its display" xvfb_start "$QM_DIR" 1024x768x24

# window_shown LIMIT: waits until the program's window is there.
window_shown() {
  local limit=$1 start=$SECONDS
  until xdotool search --name '^Quillmere$' > /dev/null 2>&1; do
    if qm_has_exited || [ $((SECONDS - start)) -ge "$limit" ]; then
      echo "--- no window after $((SECONDS - start)) s; the terminal:" >&2
      qm_capture >&2
      return 1
    fi
    sleep 0.1
  done
}

# stty -g's fields: input, output, control and local flags, then the characters.
lflag_of() { cut -d: -f4 <<< "$1"; }
without_lflag() { cut -d: -f1-3,5- <<< "$1"; }

# The window run from a terminal: the signal keys typed there do nothing.
qm_start 80 25 'echo $$ > "$QM_RUN/pid"; exec "$QUILLMERE" --window'
qm_require "window run: the window opens" window_shown 120
before=$(cat "$QM_RUN/stty.before")
during=$(stty -F "$(qm_tty)" -g)
qm_expect "window run: the terminal's signal keys off" \
  grep -qe '-isig\b' <<< "$(stty -F "$(qm_tty)" -a)"
qm_expect_equal "window run: the terminal's other modes untouched" "$(without_lflag "$before")" \
  "$(without_lflag "$during")"
qm_expect_equal "window run: of the local modes only ISIG off" \
  "$(printf '%x' $((0x$(lflag_of "$before") & ~1)))" "$(lflag_of "$during")"
for key in C-c 'C-\' C-z; do
  qm_send "$key"
done
sleep 0.5
qm_expect "window run: Ctrl+C, Ctrl+\\ and Ctrl+Z typed in the terminal do nothing" \
  test ! -e "$QM_RUN/status"
qm_expect_equal "window run: still running, not stopped" S \
  "$(ps -o stat= -p "$(qm_pid)" 2> /dev/null | cut -c1 | tr R S)"

# The same signal sent with kill still ends it, and the terminal's mode is given back.
kill -INT "$(qm_pid)"
qm_expect "window run: SIGINT sent with kill ends it" qm_wait_exit 30
qm_expect_equal "window run: the status of SIGINT" 130 "$(qm_status)"
qm_expect_terminal_given_back keep

qm_finish
