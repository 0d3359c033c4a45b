# No terminal at all (no controlling terminal, standard input and output not terminals):
# the screen lives in memory, the text goes to standard output, and the key wait returns
# at once.
source "$(dirname "$0")/lib.bash"
qm_setup "$1"

out="$QM_DIR/out"
status=0
timeout 120 setsid -w "$QM_BIN" < /dev/null > "$out" 2> "$QM_DIR/err" || status=$?
[ "$status" -ne 124 ] || echo "--- the run did not end within 120 s" >&2
qm_expect_equal "exit status" 0 "$status"
qm_expect_equal "nothing on standard error" "" "$(cat "$QM_DIR/err")"
qm_expect_equal "the banner's first line, CR LF" "Quillmere\r" "$(head -n 1 "$out" | sed 's/\r/\\r/')"
qm_expect "the result line" grep -qa "Result: " "$out"
qm_expect "no escape sequence in the text" test "$(grep -c $'\e' "$out")" -eq 0

qm_finish
