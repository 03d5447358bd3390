#!/usr/bin/env bash
# The file managers' thumbnail services make thumbnails of graphs with the
# installed thumbnailer: tumbler (Thunar's), started on a session bus of the
# test's own and asked over D-Bus as a file manager asks it, writes each
# thumbnail into its cache with the graph's URI; and the Exec line run the
# way GNOME's thumbnail factory runs it, inside a bubblewrap sandbox that
# shows only the system's folders, the graph and the output folder, leaves
# a PNG at %o and nothing else in that folder.
#
# usage: thumbnail_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
data=$source/tests/data
tumblerd=""
for candidate in /usr/lib/*/tumbler-1/tumblerd /usr/lib/tumbler-1/tumblerd; do
  [ -x "$candidate" ] && tumblerd=$candidate && break
done

missing=()
[ -n "$tumblerd" ] || missing+=(tumbler)
for tool in dbus-launch gdbus update-mime-database bwrap file md5sum python3; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "thumbnail_test: ${missing[*]} missing (scripts/setup.sh test installs them)" >&2
  # Where the tests must run, a missing tool is a failure, not a skip.
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi

work=$(mktemp -d /tmp/korvelt-thumbnail-XXXXXX)
bus_pid=""
service=""
cleanup() {
  [ -n "$service" ] && kill "$service" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
  echo "thumbnail_test: $*" >&2
  status=1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  exit 1
}
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database refuses the install"

# A PNG's width, height and text chunks, one "key=value" a line.
png_facts() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("not a PNG")
at = 8
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b"IHDR":
        print("size=%dx%d" % struct.unpack(">II", body[:8]))
    elif kind == b"tEXt":
        key, _, value = body.partition(b"\0")
        print("%s=%s" % (key.decode("latin-1"), value.decode("latin-1")))
    at += 12 + length
EOF
}

# The file: URI of a path as tumbler and the cache spell it: every byte
# outside the unreserved ones and "/" escaped.
file_uri() {
  python3 -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1], safe="/"))' "$1"
}

# ---- tumbler, asked over D-Bus ------------------------------------------------
mkdir -p "$work/home" "$work/cache" "$work/config" "$work/data" "$work/tmp" "$work/graphs/with blank"
cp "$data/realpic/DISK1988_LINEAR.PIC" "$work/graphs/LINEAR.PIC"
cp "$data/realpic/DISK0588_DEMO.PIC" "$work/graphs/with blank/demo graph.pic"
(
  export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
  export XDG_DATA_DIRS=$prefix/share:/usr/share PATH=$prefix/bin:$PATH TMPDIR=$work/tmp
  unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR QT_QPA_PLATFORM
  dbus-launch --sh-syntax >"$work/bus.env"
)
# shellcheck disable=SC1091
source "$work/bus.env"
bus_pid=$DBUS_SESSION_BUS_PID
export DBUS_SESSION_BUS_ADDRESS
(
  export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
  export XDG_DATA_DIRS=$prefix/share:/usr/share PATH=$prefix/bin:$PATH TMPDIR=$work/tmp
  unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR QT_QPA_PLATFORM
  G_MESSAGES_DEBUG=all exec "$tumblerd" -v >"$work/tumbler.log" 2>&1
) &
service=$!
for _ in $(seq 300); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.thumbnails.Thumbnailer1 2>/dev/null |
    grep -q true && break
  sleep 0.1
done

for check in "normal 128x92 $work/graphs/LINEAR.PIC" "large 256x184 $work/graphs/with blank/demo graph.pic"; do
  read -r flavour size graph <<<"$check"
  uri=$(file_uri "$graph")
  thumbnail=$work/cache/thumbnails/$flavour/$(printf '%s' "$uri" | md5sum | cut -d' ' -f1).png
  errors=$(grep -c "Error signal" "$work/tumbler.log" || true)
  gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
    --object-path /org/freedesktop/thumbnails/Thumbnailer1 --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
    "['$uri']" "['application/x-korvelt-pic']" "$flavour" default 0 >/dev/null ||
    fail "tumbler takes no request for $uri"
  # The service says in its log when a job has ended, well or not.
  for _ in $(seq 600); do
    [ -s "$thumbnail" ] && break
    [ "$(grep -c "Error signal" "$work/tumbler.log" || true)" -gt "$errors" ] && break
    sleep 0.1
  done
  if [ ! -s "$thumbnail" ]; then
    grep -e "Error signal" -e "Exec=" "$work/tumbler.log" >&2 || true
    fail "tumbler made no $flavour thumbnail of $uri"
    continue
  fi
  facts=$(png_facts "$thumbnail") || fail "the $flavour thumbnail of $uri is no PNG"
  grep -qx "size=$size" <<<"$facts" || fail "the $flavour thumbnail of $uri is not $size: $facts"
  grep -qxF "Thumb::URI=$uri" <<<"$facts" || fail "the $flavour thumbnail does not carry its URI $uri: $facts"
done
kill "$service" 2>/dev/null || true
wait "$service" 2>/dev/null || true
service=""
kill "$bus_pid" 2>/dev/null || true
bus_pid=""
# The temporary folder of the service holds nothing that the thumbnailer
# made (a runtime folder, a half-written picture).
leftovers=$(find "$work/tmp" -mindepth 1 -not -name 'tumbler-*' | head -5)
[ -z "$leftovers" ] || fail "the thumbnailer left files in the service's temporary folder: $leftovers"

# ---- GNOME's thumbnail factory: the Exec line in a bubblewrap sandbox --------
# The system's folders read-only, the output folder as /tmp, the graph in it
# under the factory's own name, no network, no other namespace shared; %o
# does not exist before and is read after the thumbnailer has ended. The
# installed programs are seen where an install to /usr/local puts them.
if ! bwrap --ro-bind / / --unshare-all true 2>"$work/bwrap.log"; then
  cat "$work/bwrap.log" >&2
  fail "bubblewrap cannot make a sandbox here"
else
  sandbox=(bwrap --ro-bind /usr /usr --ro-bind-try /etc/ld.so.cache /etc/ld.so.cache)
  for dir in /bin /lib64 /lib /sbin; do
    [ -e "$dir" ] || continue
    if [ -L "$dir" ]; then
      sandbox+=(--symlink "$(readlink "$dir")" "$dir")
    else
      sandbox+=(--ro-bind "$dir" "$dir")
    fi
  done
  sandbox+=(--proc /proc --dev /dev --chdir / --setenv GIO_USE_VFS local --unshare-all --die-with-parent
    --ro-bind "$prefix" /usr/local)
  exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/korvelt.thumbnailer")
  for check in "128 128x92 $work/graphs/LINEAR.PIC" "256 256x184 $work/graphs/with blank/demo graph.pic"; do
    read -r size expected graph <<<"$check"
    outdir=$(mktemp -d "$work/gnome-desktop-thumbnailer-XXXXXX")
    inside_input=/tmp/gnome-desktop-file-to-thumbnail.${graph##*.}
    inside_output=/tmp/gnome-desktop-thumbnailer.png
    read -r -a words <<<"$exec_line"
    arguments=()
    for word in "${words[@]}"; do
      case $word in
        %i) arguments+=("$inside_input") ;;
        %o) arguments+=("$inside_output") ;;
        %s) arguments+=("$size") ;;
        %u) arguments+=("file://$inside_input") ;;
        *) arguments+=("$word") ;;
      esac
    done
    # The session's home and runtime folder are not in the sandbox.
    if ! env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/home/thumbnail-user XDG_RUNTIME_DIR=/run/user/$(id -u) \
      "${sandbox[@]}" --bind "$outdir" /tmp --ro-bind "$graph" "$inside_input" "${arguments[@]}" \
      >"$work/sandbox.log" 2>&1; then
      cat "$work/sandbox.log" >&2
      fail "the thumbnailer failed in the sandbox on $graph"
      continue
    fi
    output=$outdir/${inside_output#/tmp/}
    if [ ! -s "$output" ]; then
      fail "the thumbnailer in the sandbox left no picture at %o for $graph"
      continue
    fi
    facts=$(png_facts "$output") || fail "the sandbox's thumbnail of $graph is no PNG"
    grep -qx "size=$expected" <<<"$facts" || fail "the sandbox's thumbnail of $graph is not $expected: $facts"
    # The factory removes its two files and then the folder, and complains
    # of anything else the thumbnailer left there.
    rm -f "$output" "$outdir/${inside_input#/tmp/}"
    rmdir "$outdir" 2>/dev/null || fail "the thumbnailer left files in the sandbox's folder: $(ls -A "$outdir")"
  done
fi

[ $status -eq 0 ] && echo "thumbnail_test: tumbler and the sandboxed Exec line make thumbnails of graphs"
exit $status
