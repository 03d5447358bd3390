#!/usr/bin/env bash
# Runs a test program on a machine as a desktop has it: a print server with
# one queue, the default (as installing printer-driver-cups-pdf makes one).
# The server is the test's own (its own configuration, spool and socket
# under a temporary folder, no network port), so that the machine's own
# printers are never seen; its queue is stopped, so that a job sent to it
# is kept and counted, never printed. The run fails when the program fails
# and when any job reached the queue: no test may print by mistake.
#
# usage: with_print_server.sh PROGRAM [ARGUMENT...]
set -euo pipefail
. "$(dirname "$0")/private_cupsd.sh"

name=$(basename "$1")
# Outside CI a machine without a print server skips the run; in CI that is
# a failure.
skip() {
  echo "$name (with a print server): $*; skipped" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
}
PATH=$PATH:/usr/sbin
missing=()
for tool in cupsd lpadmin lpstat cupsdisable; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] || missing+=("$ppd")
[ ${#missing[@]} -eq 0 ] || skip "${missing[*]} missing (scripts/setup.sh test installs cups and printer-driver-cups-pdf)"

work=$(mktemp -d /tmp/korvelt-print-server-XXXXXX)
queue=PDF
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work"/{root,spool,cache,state,log,tmp,client}
chmod 0755 "$work"
chmod 1777 "$work/spool" "$work/tmp"
private_cupsd_config "$work" "$(id -gn)" "FileDevice Yes"
chmod 0644 "$work/root"/*.conf

fail_with_logs() {
  echo "$name (with a print server): $*" >&2
  for log in "$work"/log/*; do
    [ -f "$log" ] || continue
    echo "== $log" >&2
    tail -n 40 "$log" >&2
  done
  exit 1
}

cupsd -f -c "$work/root/cupsd.conf" -s "$work/root/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
server=$!
# The clients (lpadmin, lpstat, and the program's print dialog) ask this
# server alone: no client.conf, lpoptions or default printer of the
# machine's or the user's takes part.
export CUPS_SERVER=$work/cups.sock CUPS_SERVERROOT=$work/client
unset PRINTER LPDEST
for _ in $(seq 100); do
  [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
  sleep 0.1
done
lpstat -r >/dev/null 2>&1 || fail_with_logs "the private print server did not start"
# The queue is cups-pdf's as the program sees it (its PPD, so its options);
# its jobs would go nowhere (the cups-pdf backend runs for root alone), and
# none goes anywhere while the queue is stopped. lpadmin warns that PPD
# drivers are deprecated; cups-pdf has nothing else.
lpadmin -p "$queue" -E -v file:///dev/null -P "$ppd" 2>"$work/log/lpadmin.out" ||
  fail_with_logs "lpadmin refused the queue"
lpadmin -d "$queue" 2>>"$work/log/lpadmin.out" || fail_with_logs "lpadmin refused the default"
cupsdisable "$queue" || fail_with_logs "the queue cannot be stopped"
[ "$(lpstat -d)" = "system default destination: $queue" ] || fail_with_logs "no default queue: $(lpstat -d)"

status=0
"$@" || status=$?

jobs=$(lpstat -W all -o "$queue" 2>&1) || fail_with_logs "lpstat cannot list the jobs"
if [ -n "$jobs" ]; then
  echo "$name (with a print server): the run sent jobs to the default queue:" >&2
  echo "$jobs" >&2
  status=1
fi
exit $status
