# Shared by the error-report tests: the failure fixture, checks, and a real terminal in tmux.
# Source it, then call errors_setup with the build directory of quillmere.

errors_setup() {  # build_dir
  fault="$1/tests/quillmere_fault"
  fixture_source="$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)/quillmere_fault.cpp"
  work="$(mktemp -d)"
  tmux_socket="quillmere-errors-$$"
  failures=0
  trap errors_cleanup EXIT
  if [[ ! -x "$fault" ]]; then
    echo "FAILED: no fixture program at $fault"
    exit 1
  fi
}

errors_cleanup() {
  tmux -L "$tmux_socket" kill-server 2>/dev/null
  rm -rf "$work"
}

check() {  # name, expected, actual
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "  expected: $(printf '%q' "$2")"
    echo "  actual:   $(printf '%q' "$3")"
    failures=$((failures + 1))
  fi
}

check_match() {  # name, extended regex, actual
  if [[ "$3" =~ $2 ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "  expected to match: $(printf '%q' "$2")"
    echo "  actual:            $(printf '%q' "$3")"
    failures=$((failures + 1))
  fi
}

errors_finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}

# The place in a report, "SSSS:OOOO", as the address addr2line takes.
place_address() {  # report text
  local place
  place=$(grep -o 'at address [0-9A-F]\{4\}:[0-9A-F]\{4\}' <<<"$1" | head -n 1 | tr -d ':')
  echo "0x${place#at address }"
}

# The fixture's source line that a place names, as file:line.
place_line() {  # address
  local line
  line=$(addr2line -e "$fault" "$1")
  line=${line%% (discriminator*}
  echo "$(basename "${line%%:*}"):${line##*:}"
}

# The fixture's line that carries the comment "fault: NAME".
fault_line() {  # name
  echo "quillmere_fault.cpp:$(grep -n "// fault: $1\$" "$fixture_source" | cut -d: -f1)"
}

# ---- A real terminal: one tmux window running a plain shell.

term_start() {  # columns rows
  tmux -L "$tmux_socket" kill-server 2>/dev/null
  tmux -L "$tmux_socket" -f /dev/null new-session -d -s errors -x "$1" -y "$2" \
    "env -i PATH=/usr/bin:/bin TERM=xterm-256color HOME=$work PS1='$ ' bash --norc --noprofile"
  tmux -L "$tmux_socket" set-option -t errors status off >/dev/null
  wait_for_text '^\$' 10
}

term_keys() { tmux -L "$tmux_socket" send-keys -t errors "$@"; }

term_capture() { tmux -L "$tmux_socket" capture-pane -p -t errors; }

# Whether the terminal shows its alternate screen: 1 or 0.
term_alternate() { tmux -L "$tmux_socket" display-message -p -t errors '#{alternate_on}'; }

# Types a command line that records the terminal's settings before and after the command
# and then its exit status on a line of its own.
term_run() {  # command
  term_keys "stty -g > $work/stty.before; $1; echo \"status=\$?\"; stty -g > $work/stty.after" Enter
}

wait_for_text() {  # extended regex, seconds
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    term_capture | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  echo "  (timed out waiting for $(printf '%q' "$1"); the screen:)"
  term_capture | sed 's/^/  | /'
  return 1
}

# The 1-based row of the first screen line matching the regex, or 0.
row_of() {  # screen text, extended regex
  local row
  row=$(grep -nE -- "$2" <<<"$1" | head -n 1 | cut -d: -f1)
  echo "${row:-0}"
}

row_text() {  # screen text, row
  sed -n "$2p" <<<"$1"
}

# The exit status that term_run printed, once it is there.
term_status() {
  wait_for_text '^status=[0-9]+$' 10 >/dev/null || { echo "none"; return; }
  term_capture | grep -Eo '^status=[0-9]+$' | head -n 1 | cut -d= -f2
}

# Waits until the command's "after" settings are written, then compares them.
term_settings_kept() {
  local deadline=$((SECONDS + 10))
  while [[ ! -s "$work/stty.after" ]] && ((SECONDS < deadline)); do sleep 0.1; done
  if cmp -s "$work/stty.before" "$work/stty.after"; then echo same; else echo changed; fi
  rm -f "$work/stty.before" "$work/stty.after"
}
