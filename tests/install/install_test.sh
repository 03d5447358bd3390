#!/usr/bin/env bash
# The install as a user and the desktop meet it: "cmake --install" into a
# prefix of its own lays the files out as a Debian system expects them, the
# installed programs run from there, the desktop entry is valid and its Exec
# line shows a real graph on a display (Xvfb), the thumbnailer's own Exec
# line makes a thumbnail of a real graph, the MIME type knows a graph by its
# content, the manual pages render cleanly, pictool's completion completes,
# and "cpack -G DEB" makes a package that depends on what the programs link.
#
# usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
data=$source/tests/data

missing=()
for tool in desktop-file-validate update-mime-database gio man groff file cpack dpkg-deb dpkg-shlibdeps Xvfb xdotool \
  import identify convert lintian appstreamcli mkfs.fat mcopy readelf; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ -f /usr/share/bash-completion/bash_completion ] || missing+=(bash-completion)
if [ ${#missing[@]} -gt 0 ]; then
  echo "install_test: ${missing[*]} missing (scripts/setup.sh test installs them)" >&2
  # Where the tests must run, a missing tool is a failure, not a skip.
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi

work=$(mktemp -d /tmp/korvelt-install-XXXXXX)
started=""
display_server=""
cleanup() {
  [ -n "$started" ] && kill "$started" 2>/dev/null || true
  [ -n "$display_server" ] && kill "$display_server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/some/prefix
status=0
fail() {
  echo "install_test: $*" >&2
  status=1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  exit 1
}

# ---- Layout ----------------------------------------------------------------
expected="bin/korvelt
bin/pictool
lib/korvelt/label
lib/korvelt/notepad
lib/korvelt/pictool-draw
lib/korvelt/pictool-print
lib/korvelt/write
share/applications/korvelt.desktop
share/bash-completion/completions/pictool
share/doc/korvelt/changelog.gz
share/doc/korvelt/copyright
share/icons/hicolor/128x128/apps/korvelt.png
share/icons/hicolor/128x128/mimetypes/application-x-korvelt-pic.png
share/icons/hicolor/16x16/apps/korvelt.png
share/icons/hicolor/16x16/mimetypes/application-x-korvelt-pic.png
share/icons/hicolor/24x24/apps/korvelt.png
share/icons/hicolor/24x24/mimetypes/application-x-korvelt-pic.png
share/icons/hicolor/256x256/apps/korvelt.png
share/icons/hicolor/256x256/mimetypes/application-x-korvelt-pic.png
share/icons/hicolor/32x32/apps/korvelt.png
share/icons/hicolor/32x32/mimetypes/application-x-korvelt-pic.png
share/icons/hicolor/48x48/apps/korvelt.png
share/icons/hicolor/48x48/mimetypes/application-x-korvelt-pic.png
share/icons/hicolor/64x64/apps/korvelt.png
share/icons/hicolor/64x64/mimetypes/application-x-korvelt-pic.png
share/icons/hicolor/scalable/apps/korvelt.svg
share/icons/hicolor/scalable/mimetypes/application-x-korvelt-pic.svg
share/man/man1/korvelt.1.gz
share/man/man1/pictool.1.gz
share/metainfo/invalid.korvelt.korvelt.metainfo.xml
share/mime/packages/korvelt.xml
share/thumbnailers/korvelt.thumbnailer"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
# Everything expected, and nothing else: no test, benchmark or fuzz target,
# and none of the accessories on PATH, where "write" is another program.
if [ "$actual" != "$expected" ]; then
  fail "installed files differ from the layout:"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
for program in bin/korvelt bin/pictool lib/korvelt/write lib/korvelt/notepad lib/korvelt/label lib/korvelt/pictool-draw \
  lib/korvelt/pictool-print; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done
# Each icon stands on a transparent ground (a corner shows the panel through
# it, the middle does not), and the large ones are drawn at their size, not
# enlarged from a 16-colour picture.
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/korvelt.png
  file -b "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "the ${size}x${size} icon is not an RGBA PNG of that size: $(file -b "$icon")"
  alpha=$(convert "$icon" -format '%[fx:p{0,0}.a] %[fx:p{w/2,h/2}.a]' info:)
  [ "$alpha" = "0 1" ] || fail "the ${size}x${size} icon's corner and middle have the opacities $alpha, not 0 1"
  if [ "$size" -ge 128 ]; then
    colours=$(identify -format '%k' "$icon")
    [ "$colours" -gt 64 ] || fail "the ${size}x${size} icon has $colours colours: an enlargement, not a drawing"
  fi
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/korvelt.svg" || fail "the scalable icon is not SVG"

# ---- AppStream: what software centres list ---------------------------------
metainfo=$prefix/share/metainfo/invalid.korvelt.korvelt.metainfo.xml
appstreamcli validate --no-net --explain "$metainfo" >"$work/appstream.log" 2>&1 || {
  cat "$work/appstream.log" >&2
  fail "appstreamcli refuses the metainfo"
}
# With the desktop entry and the icons beside it, as a software centre
# gathers them; nothing more than notes.
appstreamcli validate-tree --no-net "$prefix" >"$work/appstream-tree.log" 2>&1 || {
  cat "$work/appstream-tree.log" >&2
  fail "appstreamcli refuses the installed tree"
}
grep -E '^ *[EW]: ' "$work/appstream.log" "$work/appstream-tree.log" >&2 && fail "appstreamcli has warnings"
grep -qx '  <launchable type="desktop-id">korvelt.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch korvelt.desktop"
grep -qx '    <mediatype>application/x-korvelt-pic</mediatype>' "$metainfo" ||
  fail "the metainfo does not name the PIC type"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo shows no screenshot"

# ---- The installed programs run from there ----------------------------------
export PATH=$prefix/bin:$PATH
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
[ "$(pictool --version)" = "pictool (Korvelt) $version" ] || fail "pictool --version: $(pictool --version)"
[ "$(korvelt --version)" = "korvelt $version" ] || fail "korvelt --version: $(korvelt --version)"
pictool --help | grep -q -- "--fit N" || fail "pictool --help does not tell of --fit"
korvelt --help | grep -q -- "--desktop" || fail "korvelt --help does not tell of --desktop"
# pictool hands drawing and printing to its programs in lib/korvelt, found
# from its own folder: the dump needs no Qt, the drawing no widgets.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
needed "$prefix/bin/pictool" | grep -q -e Qt -e archive && fail "pictool loads Qt or libarchive: $(needed "$prefix/bin/pictool")"
needed "$prefix/lib/korvelt/pictool-draw" | grep -q -e Widgets -e PrintSupport -e Svg &&
  fail "pictool-draw loads more of Qt than its GUI module: $(needed "$prefix/lib/korvelt/pictool-draw")"
mkdir -p "$work/pictures"
for kind in png svg pdf; do
  pictool render "$data/realpic/DISK1988_LINEAR.PIC" "$work/pictures/linear.$kind" 2>"$work/pictool.log" ||
    fail "the installed pictool cannot render a $kind file: $(cat "$work/pictool.log")"
done
pictool sheet "$work/pictures/sheet.pdf" "$data/realpic/DISK1988_LINEAR.PIC" --label DISK 2>"$work/pictool.log" ||
  fail "the installed pictool cannot print a sheet: $(cat "$work/pictool.log")"
# The installation moved as a whole still finds its drawing programs; one
# without them says what is missing, and fails, but still dumps.
moved=$work/moved
mv "$prefix" "$moved"
"$moved/bin/pictool" render "$data/realpic/DISK1988_LINEAR.PIC" "$work/pictures/moved.png" 2>"$work/pictool.log" ||
  fail "the moved pictool cannot render: $(cat "$work/pictool.log")"
mv "$moved/lib/korvelt/pictool-draw" "$work/pictool-draw"
code=0
"$moved/bin/pictool" render "$data/realpic/DISK1988_LINEAR.PIC" "$work/pictures/none.png" 2>"$work/pictool.log" ||
  code=$?
[ $code -eq 1 ] || fail "pictool without pictool-draw ended with $code, not 1"
[ "$(cat "$work/pictool.log")" = "pictool: render needs $(realpath "$moved")/lib/korvelt/pictool-draw, which cannot be run: No such file or directory" ] ||
  fail "pictool without pictool-draw says: $(cat "$work/pictool.log")"
"$moved/bin/pictool" dump "$data/realpic/DISK1988_LINEAR.PIC" "$work/pictures/linear.prn" ||
  fail "pictool without pictool-draw cannot dump"
mv "$work/pictool-draw" "$moved/lib/korvelt/pictool-draw"
mv "$moved" "$prefix"
code=0
korvelt --no-such-option >/dev/null 2>&1 || code=$?
# Without a display the program says so before it reads its arguments.
[ $code -ne 0 ] || fail "korvelt without a display ran"

# ---- Desktop entry -------------------------------------------------------------
entry=$prefix/share/applications/korvelt.desktop
desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || {
  cat "$work/validate.log" >&2
  fail "desktop-file-validate refuses the entry"
}
[ -s "$work/validate.log" ] && { cat "$work/validate.log" >&2; fail "desktop-file-validate has remarks"; }
grep -qx 'Exec=korvelt --desktop %F' "$entry" || fail "the entry does not start korvelt --desktop %F"
grep -qx 'MimeType=application/x-korvelt-pic;application/x-raw-disk-image;application/zip;' "$entry" ||
  fail "the entry does not name the PIC type, diskette images and ZIP archives"
# Korvelt is offered for diskette images and archives beside the programs
# that own them, never made their default: nothing installed lists defaults.
find "$prefix" -name '*mimeapps.list' -o -name '*defaults.list' | grep -q . &&
  fail "the package installs a list of default applications"
grep -qx 'Icon=korvelt' "$entry" || fail "the entry's icon is not the installed one"

# ---- MIME type by content -------------------------------------------------------
export XDG_DATA_HOME=$work/data
export XDG_DATA_DIRS=/usr/share
mkdir -p "$XDG_DATA_HOME/mime/packages"
cp "$prefix/share/mime/packages/korvelt.xml" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime" 2>"$work/mime.log" || {
  cat "$work/mime.log" >&2
  fail "update-mime-database refuses korvelt.xml"
}
grep -v -e "is not in the search path" -e "set by the XDG_DATA_HOME" -e "environment variables" \
  -e "be able to find it" -e "directories currently searched" -e "^- " -e "^$" "$work/mime.log" >&2 &&
  fail "update-mime-database has remarks on korvelt.xml"
mkdir -p "$work/files"
cp "$data/realpic/DISK0588_DEMI.PIC" "$work/files/graph.dat"
cp "$data/realpic/DISK1988_LINEAR.PIC" "$work/files/LINEAR.PIC"
cp "$source/samples/BARS.PRN" "$work/files/PIC.PRN"
printf 'no graph at all\n' >"$work/files/notes.dat"
# A diskette image with a graph in a folder, as mtools makes one.
mkfs.fat -C "$work/files/DISK.IMG" 360 >/dev/null
MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mmd -i "$work/files/DISK.IMG" ::SUB
MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mcopy -i "$work/files/DISK.IMG" "$work/files/LINEAR.PIC" ::SUB
content_type() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
for check in "graph.dat application/x-korvelt-pic" "LINEAR.PIC application/x-korvelt-pic" "PIC.PRN text/plain" \
  "notes.dat text/plain"; do
  name=${check% *}
  type=${check#* }
  got=$(content_type "$work/files/$name")
  [ "$got" = "$type" ] || fail "$name is taken for $got, not $type"
done
grep -q 'type="application/x-korvelt-pic"' /usr/share/mime/packages/freedesktop.org.xml &&
  fail "the system's MIME types hold application/x-korvelt-pic already"

# ---- The entry's Exec line on a display, as a double-click runs it -----------
# The installed korvelt, started by the entry's own Exec line with a real
# graph for %F in a folder of the desktop's choosing, shows the graph at
# once, titled with its name, and keeps its settings in the user's
# configuration folder, not in the folder it was started in.
# shellcheck source=tests/xwindow/xvfb.sh
source "$source/tests/xwindow/xvfb.sh"
if ! start_xvfb "$work"; then
  display_server=${xvfb_pid:-}
  echo "install_test: no X server" >&2
  exit 1
fi
display_server=$xvfb_pid
display=$xvfb_display
entry_exec=$(sed -n 's/^Exec=//p' "$entry")
mkdir -p "$work/desktop-start" "$work/config"
read -r -a entry_words <<<"$entry_exec"
entry_arguments=()
for word in "${entry_words[@]}"; do
  [ "$word" = "%F" ] && word=$work/files/LINEAR.PIC
  entry_arguments+=("$word")
done
(cd "$work/desktop-start" && DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$work/config \
  exec "${entry_arguments[@]}" >"$work/desktop.log" 2>&1) &
started=$!
viewer=""
for _ in $(seq 100); do
  viewer=$(DISPLAY=$display xdotool search --onlyvisible --name '^LINEAR\.PIC$' 2>/dev/null | tail -n 1 || true)
  [ -n "$viewer" ] && break
  sleep 0.1
done
if [ -z "$viewer" ]; then
  cat "$work/desktop.log" >&2
  # Whether the display was still there, and what it said, for a start that
  # could not connect.
  kill -0 "$display_server" 2>/dev/null || echo "install_test: the X server on $display has ended" >&2
  cat "$work/xvfb.log" >&2
  fail "the installed korvelt started from the entry shows no window LINEAR.PIC"
else
  sleep 0.5
  if DISPLAY=$display import -window "$viewer" "$work/viewer.png" 2>/dev/null; then
    colours=$(identify -format '%k' "$work/viewer.png")
    [ "$colours" -gt 1 ] || fail "the viewer of LINEAR.PIC shows $colours colour: no graph"
  else
    fail "the viewer cannot be photographed"
  fi
fi
kill "$started" 2>/dev/null || true
wait "$started" 2>/dev/null || true
started=""
kill "$display_server" 2>/dev/null || true
display_server=""
[ -e "$work/desktop-start/KORVELT.SET" ] && fail "a start from the entry left KORVELT.SET in its start folder"
[ -f "$work/config/korvelt/KORVELT.SET" ] || fail "a start from the entry kept no settings in the configuration folder"

# ---- Thumbnailer, run as a file manager runs it -------------------------------
thumbnailer=$prefix/share/thumbnailers/korvelt.thumbnailer
grep -qx 'MimeType=application/x-korvelt-pic;' "$thumbnailer" || fail "the thumbnailer does not name the PIC type"
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
mkdir -p "$work/thumbnails" "$work/with blank"
cp "$data/realpic/DISK0588_DEMO.PIC" "$work/with blank/demo graph.pic"
for check in "128 128 92 $work/files/graph.dat" "256 256 184 $work/with blank/demo graph.pic" \
  "48 48 34 $work/files/LINEAR.PIC"; do
  read -r size width height input <<<"$check"
  output=$work/thumbnails/gnome-thumbnail-$size  # no ending of its own, as the file manager names it
  read -r -a words <<<"$exec_line"
  arguments=()
  for word in "${words[@]}"; do
    case $word in
      %i) arguments+=("$input") ;;
      %o) arguments+=("$output") ;;
      %s) arguments+=("$size") ;;
      *) arguments+=("$word") ;;
    esac
  done
  "${arguments[@]}" 2>"$work/thumbnailer.log" || { cat "$work/thumbnailer.log" >&2; fail "the thumbnailer failed on $input"; }
  description=$(file -b "$output")
  [[ $description == "PNG image data, $width x $height,"* ]] ||
    fail "the thumbnail of size $size of $input is $description, not a PNG of $width x $height"
done

# ---- Manual pages ------------------------------------------------------------------
for page in korvelt pictool; do
  man=$prefix/share/man/man1/$page.1.gz
  warnings=$(MANWIDTH=80 man -l -Tutf8 "$man" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $page.1: $warnings"
  warnings=$(gzip -dc "$man" | groff -ww -man -z 2>&1)
  [ -z "$warnings" ] || fail "groff -ww $page.1: $warnings"
  MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q "^NAME" || fail "$page.1 shows no NAME section"
done
# Every option that pictool's help names is in its manual page.
for option in $(pictool --help | grep -o -e '--[a-z][a-z-]*' | sort -u); do
  MANWIDTH=200 man -l "$prefix/share/man/man1/pictool.1.gz" 2>/dev/null | grep -q -- "$option" ||
    fail "pictool.1 does not tell of $option"
done

# ---- Completion ------------------------------------------------------------------
completion=$(
  cd "$work/files"
  # shellcheck disable=SC1091
  source /usr/share/bash-completion/bash_completion
  # shellcheck disable=SC1091
  source "$prefix/share/bash-completion/completions/pictool"
  complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _pictool pictool "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    echo "${COMPREPLY[*]}"
  }
  complete_words pictool re
  complete_words pictool render LINEAR.PIC out.png --fo
  complete_words pictool render LINEAR.PIC out.png --format ""
  complete_words pictool sheet --l
  complete_words pictool dump ""
  # After "--" a word that begins with "--" is a file name.
  complete_words pictool render -- --fo
  complete_words pictool dump -- ""
  complete_words pictool li
  complete_words pictool list ""
  # Bash completes only the part after the last colon, where it breaks words.
  complete_words pictool trace DISK.IMG::S
)
expected_completion="render
--font-height --font-weight --font-face --format
png svg pdf
--line --landscape --label
DISK.IMG LINEAR.PIC

DISK.IMG LINEAR.PIC
list
DISK.IMG
SUB/LINEAR.PIC"
[ "$completion" = "$expected_completion" ] || {
  fail "pictool's completion:"
  diff <(echo "$expected_completion") <(echo "$completion") >&2 || true
}

# ---- Debian package -------------------------------------------------------------
mkdir -p "$work/deb"
if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1; then
  deb=$(ls "$work/deb"/korvelt_"$version"_*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    fail "cpack made no korvelt_${version}_ARCH.deb"
  else
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in fonts-liberation shared-mime-info libqt6gui6 libqt6printsupport6 libqt6widgets6 libc6 libarchive13; do
      [[ ", $depends," == *", $package"[\ ,]* ]] || fail "the package does not depend on $package: $depends"
    done
    contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for path in ./usr/bin/korvelt ./usr/bin/pictool ./usr/lib/korvelt/write ./usr/lib/korvelt/pictool-draw \
      ./usr/lib/korvelt/pictool-print ./usr/share/mime/packages/korvelt.xml \
      ./usr/share/thumbnailers/korvelt.thumbnailer ./usr/share/applications/korvelt.desktop; do
      grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
    done
    grep -q -e '^./usr/bin/write$' -e '^./usr/bin/label$' -e '^./usr/bin/notepad$' <<<"$contents" &&
      fail "the package puts an accessory on PATH"
    # Debian's checker finds neither errors nor warnings: the copyright file,
    # the changelog, packed manual pages, and binaries built with Debian's
    # hardening flags. The changelog's latest entry is this version.
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || fail "lintian fails the package"
    grep -E '^[EW]: ' "$work/lintian.log" >&2 && fail "lintian has errors or warnings"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/korvelt/changelog.gz | gzip -dc | head -n 1 |
      grep -q "^korvelt ($version) " || fail "the package's changelog does not begin with version $version"
  fi
else
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi

[ $status -eq 0 ] && echo "install_test: the install, the desktop files and the package are as they should be"
exit $status
