# A terminal smaller than 80x24 cannot show the 640x200 mode, and neither can one that says
# it is dumb (TERM=dumb): the mode switch fails with "Illegal function call", reported as
# text on the terminal, and after the prompt's key the program ends with status 1, the
# terminal in its own mode, and one line on standard error says what was found and what
# the screen needs. 80x24 is enough.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

# The pane's text with its wrapped lines joined, as the program wrote them.
joined_screen() { tmux -L "$QM_SOCKET" capture-pane -p -J -t qm; }

# The size, then the line on standard error for it.
declare -A said=(
  [60x20]="quillmere: the terminal is 60x20; the screen needs 80x24 or more: enlarge it"
  [79x24]="quillmere: the terminal is 79x24; the screen needs 80x24 or more: widen it"
  [80x23]="quillmere: the terminal is 80x23; the screen needs 80x24 or more: make it taller"
  [80x25,dumb]="quillmere: the terminal cannot place characters (TERM=dumb); the screen needs one that can: set TERM to its type"
)
if [ "$("$(dirname "$QM_BIN")/quillmere" --version | sed -n 's/^window: //p')" = yes ]; then
  for size in "${!said[@]}"; do said[$size]+=", or use --display window"; done
fi

for size in 60x20 79x24 80x23 80x25,dumb; do
  line=${said[$size]}
  if [ "${size#*,}" = dumb ]; then
    size=${size%,*}
    qm_start "${size%x*}" "${size#*x}" 'TERM=dumb exec "$QUILLMERE"'
    size="$size TERM=dumb"
  else
    qm_start "${size%x*}" "${size#*x}"
  fi
  if qm_wait_for "Illegal function call" 30; then
    qm_pass "$size: Illegal function call"
  else
    qm_fail "$size: Illegal function call"
  fi
  qm_expect_equal "$size: the screen never switched" 0 "$(qm_format '#{alternate_on}')"
  if qm_wait_for "Hit any key to return to system" 30; then
    qm_pass "$size: key prompt"
  else
    qm_fail "$size: key prompt"
  fi
  qm_send x
  if qm_wait_exit 30; then qm_pass "$size: ends after the key"; else qm_fail "$size: ends after the key"; fi
  qm_expect_equal "$size: exit status" 1 "$(qm_status)"
  # The report stays readable: the screen was never switched, so it is not cleared.
  qm_expect_terminal_given_back keep
  qm_expect "$size: the report is still on the screen" qm_wait_for "Illegal function call" 1
  qm_expect_equal "$size: the prompt's key was taken" "" "$(qm_typeahead_hex)"
  qm_expect_equal "$size: what to change, once, after the report and the prompt" \
    "Hit any key to return to system|$line" \
    "$(joined_screen | grep -F -e 'Hit any key' -e 'quillmere:' | paste -sd '|')"
done

qm_start 80 24
qm_require "80x24: the run starts" qm_wait_for "Quillmere" 60
qm_expect_equal "80x24: alternate screen" 1 "$(qm_format '#{alternate_on}')"
qm_require "80x24: result shown" qm_wait_for "Result:" 120
qm_send x
qm_require "80x24: a key ends the wait" qm_wait_exit 30
qm_expect_equal "80x24: exit status" 0 "$(qm_status)"
qm_expect_terminal_given_back

qm_finish
