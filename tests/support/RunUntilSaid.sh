# Sourced by the scripts that start a real program which runs on until it is stopped:
#
#   run_until_said FOLDER OUT TEXT COMMAND...
#
# runs COMMAND in FOLDER in the background, with its output and errors in OUT, until OUT
# holds TEXT, the program ends or a minute has passed (a program that waits for good), and
# then stops it. Status 0 when OUT holds TEXT.
run_until_said() {
  local folder=$1 out=$2 text=$3 pid i
  shift 3
  (cd "$folder" && exec "$@") >"$out" 2>&1 &
  pid=$!
  for ((i = 0; i < 600; i++)); do
    grep -qF -- "$text" "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -qF -- "$text" "$out"
}
