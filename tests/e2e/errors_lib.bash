# Shared by the error-report tests: the terminal helpers of lib.bash, run on the failure
# fixture instead of quillmere, and what a report's place and the fixture's lines are.
#
#   source "$(dirname "$0")/errors_lib.bash"
#   errors_setup "$1"                 # $1: the directory of the built quillmere
#   qm_start 80 25 'exec "$QUILLMERE" log0'

source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"

errors_setup() {  # build_dir
  fault="$1/tests/quillmere_fault"
  fixture_source="$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)/quillmere_fault.cpp"
  QUILLMERE_E2E_PROGRAM="$fault" qm_setup "$1"
}

# qm_expect_match DESCRIPTION EXTENDED_REGEX ACTUAL
qm_expect_match() {
  if [[ "$3" =~ $2 ]]; then
    qm_pass "$1"
  else
    qm_fail "$1: expected to match [$(printf '%q' "$2")], got [$(printf '%q' "$3")]"
  fi
}

# The place in a report, "SSSS:OOOO", as the address addr2line takes.
place_address() {  # report text
  local place
  place=$(grep -o 'at address [0-9A-F]\{4\}:[0-9A-F]\{4\}' <<< "$1" | head -n 1 | tr -d ':')
  echo "0x${place#at address }"
}

# The fixture's source line that an address names, as file:line.
place_line() {  # address
  local line
  line=$(addr2line -e "$fault" "$1")
  line=${line%% (discriminator*}
  echo "$(basename "${line%%:*}"):${line##*:}"
}

# The fixture's line that carries the comment "fault: NAME", as file:line.
fault_line() {  # name
  echo "quillmere_fault.cpp:$(grep -n "// fault: $1\$" "$fixture_source" | cut -d: -f1)"
}

# The 1-based row of the first line of TEXT that matches the extended regex, or 0.
row_of() {  # text, extended regex
  local row
  row=$(grep -nE -- "$2" <<< "$1" | head -n 1 | cut -d: -f1)
  echo "${row:-0}"
}

row_text() {  # text, row
  sed -n "$2p" <<< "$1"
}
