#!/usr/bin/env bash
# Start-up latency of `vyrn hook-check`, the host's wait before every tool
# call, measured side by side with /bin/true:
#   - steady state: the sentinel is present, a small payload on stdin;
#   - first install: the sentinel is removed before each run (--prepare).
# Both sides of each comparison run through the same `sh -c` wrapper with
# the same stdin redirection, so the wrapper's cost is common to both.
#
#   bench/vyrn_latency.sh [path/to/vyrn]     (default: build/bin/vyrn)
#   RUNS=500 bench/vyrn_latency.sh ...       (timed runs per command)
set -euo pipefail

vyrn=${1:-build/bin/vyrn}
runs=${RUNS:-300}
if [ ! -x "$vyrn" ]; then
  echo "vyrn_latency: no executable at $vyrn (build first, or pass its path)" >&2
  exit 2
fi
command -v hyperfine >/dev/null || { echo "vyrn_latency: hyperfine is missing (apt-get install hyperfine)" >&2; exit 2; }
vyrn=$(realpath "$vyrn")

work=$(mktemp -d "${TMPDIR:-/tmp}/vyrn-latency.XXXXXX")
trap 'rm -rf "$work"' EXIT
payload=$work/payload.json
printf '%s' '{"session_id":"bench","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"ls -la"}}' >"$payload"
primed=$work/primed
fresh=$work/fresh
mkdir -p "$primed" "$fresh"
printf '%s' '{"version":"9.9.9"}' >"$primed/last-seen-version.json"
unset VYRN_ECHO_COMMUNE
export KVX_OVERRIDE_PKG_VERSION=9.9.9

# Sanity first: a benchmark of a run that fails or prints is meaningless.
if [ -n "$(KVX_HOME=$primed "$vyrn" hook-check <"$payload" 2>&1)" ]; then
  echo "vyrn_latency: the steady-state run is not silent" >&2
  exit 1
fi

# Times, through one `sh -c` wrapper each: vyrn, /bin/true, and the wrapper
# alone (the shell opening the payload and exiting). Prints each figure with
# its reference and the ratio, both as measured and net of the wrapper: the
# net ratio is what the host pays for vyrn compared with the cheapest
# possible program. Medians are the headline; on a busy machine the means
# carry outliers.
compare() {
  local label=$1 csv=$work/$2.csv
  shift 2
  hyperfine -N --style basic --warmup 30 --runs "$runs" --export-csv "$csv" "$@" \
    "sh -c 'exec $vyrn hook-check <$payload'" \
    "sh -c 'exec /bin/true hook-check <$payload'" \
    "sh -c 'exec <$payload'" >&2
  awk -F, -v label="$label" '
    NR == 2 { vmean = $2; vmed = $4 }
    NR == 3 { tmean = $2; tmed = $4 }
    NR == 4 { wmean = $2; wmed = $4 }
    function ms(x) { return sprintf("%7.3f ms", x * 1000) }
    function ratio(a, b) { return b > 0 ? sprintf("%.2fx", a / b) : "n/a (below noise)" }
    END {
      printf "%s\n", label
      printf "                      median      mean\n"
      printf "  vyrn hook-check   %s  %s\n", ms(vmed), ms(vmean)
      printf "  /bin/true         %s  %s\n", ms(tmed), ms(tmean)
      printf "  sh wrapper alone  %s  %s\n", ms(wmed), ms(wmean)
      printf "  ratio as measured         median %s  mean %s\n", ratio(vmed, tmed), ratio(vmean, tmean)
      printf "  ratio net of the wrapper  median %s  mean %s   (vyrn %s vs /bin/true %s)\n",
        ratio(vmed - wmed, tmed - wmed), ratio(vmean - wmean, tmean - wmean), ms(vmed - wmed), ms(tmed - wmed)
    }' "$csv"
}

export KVX_HOME=$primed
compare "steady state (sentinel present)" steady

export KVX_HOME=$fresh
compare "first install (sentinel removed before each run)" first --prepare "rm -f $fresh/last-seen-version.json"
