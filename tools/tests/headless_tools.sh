#!/bin/bash
# The headless tools run as processes without a display: every command of qendb, the
# store commands of qenstore and a serving net_peer. None may create a window (Qt aborts
# a program that makes a widget without an application of widgets) and each must end
# with the exit code it promises.
#   headless_tools.sh BIN_DIR SOURCE_DIR
set -u
BIN=$1
SRC=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
FAILED=0

fail() {
  echo "FAILED: $*" >&2
  FAILED=1
}

# expect CODE TOOL ARGS...: runs the tool, keeps its output in out.txt / err.txt.
expect() {
  local want=$1
  shift
  "$@" >out.txt 2>err.txt </dev/null
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "$* ended with $got, not $want"
    sed 's/^/    /' err.txt >&2
  fi
}

# A program folder as installed: the language texts and data of the tree, and the default
# picture the build draws, with which a new database's picture library starts.
PROG=$WORK/program
mkdir -p "$PROG/Quenmain"
for d in Texts data parsers icons; do [ -e "$SRC/$d" ] && ln -s "$SRC/$d" "$PROG/$d"; done
cp "$BIN/Quenmain/simple.jpg" "$PROG/Quenmain/" || fail "no installed default picture in $BIN/Quenmain"
QENDB_BIN=$BIN/qendb
QENDB() { "$QENDB_BIN" --program-folder "$PROG" "$@"; }
QENDB=QENDB

# The tools carry none of the program's windows: no dialog of the commands (every one is a
# ProtocolDialog), no main window, no form window of run time.
for tool in qendb net_peer; do
  windows=$(nm -C "$BIN/$tool" | grep -E ' qen::(ProtocolDialog|MainForm|runforms::RecordForm|plotvane::Xq_ChartCtl)::' | head -n3)
  [ -z "$windows" ] || fail "$tool carries windows: $windows"
done

# With no command, qendb lists every command it carries out.
expect 2 "$QENDB_BIN"
commands=$(grep -o 'command == "[a-z-]*"' "$SRC/tools/qendb/main.cpp" | sed 's/.*"\(.*\)"/\1/' | sort -u)
commands="$commands $(grep -o '{"[a-z-]*", [0-9]}' "$SRC/tools/qendb/main.cpp" | sed 's/{"\([a-z-]*\)".*/\1/')"
for c in $commands; do
  grep -q -- " $c " err.txt || fail "qendb's list of commands lacks \"$c\""
done
grep -q ' print ' err.txt || fail "qendb's list of commands lacks \"print\""

# A new database, opened the way the program opens one (the picture library is filled).
expect 0 "$QENDB" create n.qen
expect 0 "$QENDB" open n.qen
grep -q '^opened ' out.txt || fail "open said: $(cat out.txt)"
expect 0 "$QENDB" dump n.qen head
grep -q '^pictures: 1$' out.txt || fail "open did not add the default picture: $(grep -A1 '^pictures' out.txt)"
grep -Eq '^  picture 0: [0-9]+ "Pic 0" key "pp0[0-9]' out.txt || fail "the default picture's key: $(grep -A1 '^pictures' out.txt)"
# The full tool opens a database the same way.
expect 0 "$QENDB" create f.qen
expect 0 "$BIN/qendb-full" --program-folder "$PROG" open f.qen
expect 0 "$QENDB" dump f.qen head
grep -q '^pictures: 1$' out.txt || fail "qendb-full open did not add the default picture"
expect 1 "$QENDB" create n.qen
expect 0 "$QENDB" dump n.qen head
expect 0 "$QENDB" dump n.qen forms
expect 0 "$QENDB" dump n.qen folders
expect 0 "$QENDB" new-folder n.qen 3 "Second"
folder=$(head -n1 out.txt)
expect 0 "$QENDB" new-folder n.qen 3 "Third"
other=$(head -n1 out.txt)
expect 0 "$QENDB" new-record n.qen "$folder"
record=$(head -n1 out.txt)
expect 0 "$QENDB" dump n.qen records "$folder"
field=$(sed -n 's/^  \([0-9]*\) = .*/\1/p' out.txt | head -n1)
if [ -n "$field" ]; then
  expect 0 "$QENDB" set n.qen "$record" "$field" "Ann"
  expect 0 "$QENDB" dump n.qen records "$folder"
  grep -q '"Ann"' out.txt || fail "set did not store the value: $(cat out.txt)"
fi
# A record's id where a folder's is asked for: the mistake is named, and the file is not
# called damaged.
expect 1 "$QENDB" dump n.qen records "$record"
grep -q "$record is not a folder" err.txt || fail "dump of a record's id said: $(cat err.txt)"
grep -q 'damaged' err.txt out.txt && fail "dump of a record's id called the file damaged: $(cat err.txt)"
expect 0 "$QENDB" clone n.qen "$folder" "$record"
copy=$(head -n1 out.txt)
expect 0 "$QENDB" move n.qen "$folder" "$other" "$copy"
expect 0 "$QENDB" delete n.qen "$copy"
expect 0 "$QENDB" move-folder n.qen "$other" "$folder"
expect 0 "$QENDB" delete-folder n.qen "$other"
expect 0 "$QENDB" query n.qen ""
expect 0 "$QENDB" run n.qen "beep"
expect 0 "$QENDB" generate g.qen --records 20 --folders 2 --fields 3
expect 0 "$QENDB" create-sample s.qen
expect 0 "$QENDB" open s.qen
expect 0 "$QENDB" print s.qen --template "Guests by room type" --pdf s.pdf
[ -s s.pdf ] || fail "print wrote no PDF"
expect 0 "$QENDB" import-db n.qen s.qen --what forms
expect 0 "$QENDB" create-lodging l.qen
expect 0 "$QENDB" open l.qen
expect 0 "$QENDB" create-templates t.qen
expect 0 "$QENDB" dump t.qen forms
# A table file into a folder of its own: the new database's first form has the field "Name".
expect 0 "$QENDB" new-folder n.qen 3 "Table"
table=$(head -n1 out.txt)
printf 'Name\r\nAnn\r\nBo\r\n' >in.csv
expect 0 "$QENDB" import-table n.qen --folder "$table" --form 1 in.csv
grep -q '2 records imported' out.txt err.txt || fail "import-table said: $(cat out.txt err.txt)"
expect 0 "$QENDB" dump n.qen records "$table"
grep -q '"Bo"' out.txt || fail "import-table stored no record: $(cat out.txt)"
# No template of that name: a plain failure, not a crash.
expect 1 "$QENDB" export n.qen --template "None such" --out o.txt
grep -q 'no text-output template named' err.txt || fail "export said: $(cat err.txt)"
# The database password from standard input (a database without one takes any line).
echo "secret" | "$QENDB_BIN" --program-folder "$PROG" --password-stdin open n.qen >out.txt 2>err.txt ||
  fail "open --password-stdin: $(cat err.txt)"
expect 2 "$QENDB" no-such-command n.qen

# The store's own tool.
QENSTORE=$BIN/qenstore
echo "some bytes" >in.txt
expect 0 "$QENSTORE" create st.vlt
"$QENSTORE" put st.vlt <in.txt >out.txt 2>err.txt || fail "qenstore put: $(cat err.txt)"
id=$(grep -o '[0-9][0-9]*' out.txt | tail -n1)
expect 0 "$QENSTORE" get st.vlt "$id"
cmp -s in.txt out.txt || fail "qenstore get gave other bytes: $(cat out.txt)"
expect 0 "$QENSTORE" info st.vlt
expect 0 "$QENSTORE" check st.vlt
expect 0 "$QENSTORE" defrag st.vlt st2.vlt
expect 0 "$QENSTORE" copy st.vlt st3.vlt
expect 0 "$QENSTORE" del st.vlt "$id"

# A serving copy of the program without windows answers and ends on "quit".
if [ -x "$BIN/net_peer" ]; then
  printf 'folder 3\nlocks\nclients\nquit\n' | "$BIN/net_peer" --program-folder "$PROG" serve p.qen >out.txt 2>err.txt
  [ $? = 0 ] || fail "net_peer serve failed: $(cat err.txt)"
  grep -q '^PORT [1-9]' out.txt || fail "net_peer gave no port"
  grep -q '^FOLDER 3 ' out.txt || fail "net_peer did not answer: $(cat out.txt)"
else
  fail "no net_peer in $BIN"
fi

[ "$FAILED" = 0 ] && echo "the headless tools ran without a display"
exit $FAILED
