#!/usr/bin/env bash
# Printing to a real printer: a CUPS server of the test's own (its own
# configuration, spool and socket under a temporary folder, no network port)
# with one queue on the cups-pdf backend, which writes each job as a PDF file
# into the test's folder. The program prints to that queue through its print
# dialog (cups_print_test), and the PDF that CUPS made is compared with the
# program's own PDF-file route. The system's CUPS and its queues are not
# touched; the queue's cups-pdf settings file, which cups-pdf reads from
# /etc/cups only, gets a name of its own and goes at the end.
#
# usage: cups_print_test.sh TEST_PROGRAM
set -euo pipefail
. "$(dirname "$0")/private_cupsd.sh"

program=$(realpath "$1")

# Outside CI a machine without what the test needs skips it; in CI that is
# a failure.
skip() {
  echo "cups_print_test: $*; skipped" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the cups-pdf backend runs only for a CUPS server started as root (run as root)"
missing=()
for tool in cupsd lpadmin lpstat pdftoppm pdfinfo; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || missing+=("$tool")
done
[ -x /usr/lib/cups/backend/cups-pdf ] || missing+=(cups-pdf)
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] || missing+=("$ppd")
[ ${#missing[@]} -eq 0 ] ||
  skip "${missing[*]} missing (scripts/setup.sh test installs cups, printer-driver-cups-pdf and poppler-utils)"
# Where AppArmor confines cupsd, cups-pdf may write only into home folders
# and the system's spool.
if grep -qs "/usr/sbin/cupsd (enforce)" /sys/kernel/security/apparmor/profiles; then
  skip "AppArmor confines cupsd here, and a private CUPS server cannot write where the test looks"
fi
PATH=$PATH:/usr/sbin

work=$(mktemp -d /tmp/korvelt-cups-XXXXXX)
chmod 0755 "$work"  # the filters run as the user lp
queue=korvelt-test-$$-$RANDOM
instance_conf=/etc/cups/cups-pdf-$queue.conf
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -f "$instance_conf"
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{root,spool,cache,state,log,output,cups-pdf-spool}
chmod 1777 "$work/spool" "$work/cups-pdf-spool"
mkdir -m 1777 "$work/tmp"
private_cupsd_config "$work" "root"
cat >"$instance_conf" <<EOF
Out $work/output
AnonDirName $work/output
Spool $work/cups-pdf-spool
Log $work/log
LogType 3
Grp root
EOF
chmod 0644 "$work/root"/*.conf "$instance_conf"

show_logs() {
  for log in "$work"/log/*; do
    [ -f "$log" ] || continue
    echo "== $log" >&2
    tail -n 40 "$log" >&2
  done
}

cupsd -f -c "$work/root/cupsd.conf" -s "$work/root/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
server=$!
export CUPS_SERVER=$work/cups.sock
for _ in $(seq 100); do
  [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
  sleep 0.1
done
if ! lpstat -r >/dev/null 2>&1; then
  show_logs
  cat "$work/log/cupsd.out" >&2
  echo "cups_print_test: the private CUPS server did not start" >&2
  exit 1
fi
# lpadmin warns that PPD drivers are deprecated; cups-pdf has nothing else.
if ! lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" -o PageSize=A4 2>"$work/log/lpadmin.out"; then
  cat "$work/log/lpadmin.out" >&2
  exit 1
fi

status=0
KORVELT_CUPS_QUEUE=$queue KORVELT_CUPS_OUTPUT=$work/output QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
  "$program" || status=$?
if [ $status -ne 0 ]; then
  lpstat -W all -o "$queue" >&2 || true
  show_logs
fi
exit $status
