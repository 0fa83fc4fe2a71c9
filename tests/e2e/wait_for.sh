# Sourced by the whole-program test scripts.
# wait_for SECONDS COMMAND...: polls COMMAND every 20 ms until it succeeds or
# SECONDS have passed (then returns 1).
wait_for() {
  local seconds=$1; shift
  local deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
  while true; do
    if "$@"; then return 0; fi
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
