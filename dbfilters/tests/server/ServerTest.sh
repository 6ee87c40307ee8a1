#!/bin/sh
# Zembra in a real Firebird 3 server: starts a server of its own (own
# configuration, security database copy, lock folder and loopback port, all in
# WORK), declares the two filters and the search function through SQL, sends a
# 200,000-byte text blob through the compressing filter and back through the
# expanding one, searches two HTML documents, checks that a damaged stored
# stream fails only its own read, and stops the server by the PIDs it started.
#   ServerTest.sh ZEMBRA_SO BLOB_CLIENT WORK
# Needs root and Debian's firebird3.0-server and firebird3.0-utils (as CI has);
# elsewhere it reports itself skipped (exit 77). The server's log lines that
# the run adds to Debian's log are moved into WORK, and the guardian's run-time
# folder is removed again when the run had to create it, so nothing outside
# WORK is left changed.
set -eu
plugin=$(readlink -f "$1")
client=$(readlink -f "$2")
work=$3
python=/usr/bin/python3
etc=/etc/firebird/3.0
logdir=/var/log/firebird

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" = 0 ] || skip "the server test runs as root (the server's security database and SYSDBA password are root's)"
fbroot=
for dir in /usr/lib/*/firebird/3.0; do
    [ -f "$dir/firebird.msg" ] && fbroot=$dir
done
for need in /usr/sbin/fbguard /usr/sbin/firebird /usr/bin/isql-fb "$etc/SYSDBA.password" \
            /var/lib/firebird/3.0/system/security3.fdb "$python"; do
    [ -e "$need" ] || skip "$need is missing: install firebird3.0-server and firebird3.0-utils (scripts/setup.sh)"
done
[ -n "$fbroot" ] || skip "Firebird 3.0's library folder is missing: install firebird3.0-server (scripts/setup.sh)"

rm -rf "$work"
mkdir -p "$work/root" "$work/lock" "$work/tmp" "$work/data"
work=$(readlink -f "$work")

# The server's log is Debian's, at a fixed place: remember how long each log is, to move what the run adds into
# WORK at the end.
logsizes=$work/log-sizes
: > "$logsizes"
if [ -d "$logdir" ]; then
    for log in "$logdir"/*; do
        [ -f "$log" ] && echo "$(stat -c %s "$log") $log" >> "$logsizes"
    done
fi

server=
guardian=
rundir=/run/firebird3.0
made_rundir=
# Whether a PID is still a running process of this run's server (a PID may be reused once its process is gone).
ours() {
    [ -r "/proc/$1/environ" ] && [ "$(ps -o stat= -p "$1" | cut -c1)" != Z ] &&
        tr '\0' '\n' 2>/dev/null < "/proc/$1/environ" | grep -qxF "FIREBIRD=$work/root"
}
stop() {
    for pid in "$@"; do
        ! ours "$pid" || kill "$pid"
    done
    for pid in "$@"; do
        tries=0
        while ours "$pid" && [ $tries -lt 100 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        ! ours "$pid" || kill -9 "$pid"
    done
}
cleanup() {
    status=$?
    trap - EXIT INT TERM
    stop $server $guardian
    [ -z "$made_rundir" ] || rm -rf "$rundir"
    if [ -d "$logdir" ]; then
        for log in "$logdir"/*; do
            [ -f "$log" ] || continue
            before=$(awk -v f="$log" '$2 == f { print $1 }' "$logsizes")
            after=$(stat -c %s "$log")
            if [ -z "$before" ]; then
                cat "$log" >> "$work/server.log"
                rm -f "$log"
            elif [ "$after" -gt "$before" ]; then
                tail -c +"$((before + 1))" "$log" >> "$work/server.log"
                truncate -s "$before" "$log"
            fi
        done
    fi
    if [ $status -ne 0 ] && [ $status -ne 77 ] && [ -f "$work/server.log" ]; then
        echo "--- the server's log:" >&2
        tail -40 "$work/server.log" >&2
    fi
    exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The server's own folder: its configuration, the rest of Debian's files by link.
port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
UdfAccess = Restrict $(dirname "$plugin")
SecurityDatabase = $work/root/security3.fdb
CONF
cat > "$work/root/databases.conf" <<CONF
$work/root/security3.fdb = $work/root/security3.fdb
{
    RemoteAccess = false
}
CONF
cp /var/lib/firebird/3.0/system/security3.fdb "$work/root/"
ln -s "$fbroot/firebird.msg" "$fbroot/intl" "$fbroot/plugins" "$work/root/"
ln -s "$etc/plugins.conf" "$work/root/plugins.conf"
export FIREBIRD="$work/root" FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work/tmp"
ISC_USER=SYSDBA
ISC_PASSWORD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$etc/SYSDBA.password")
export ISC_USER ISC_PASSWORD
[ -n "$ISC_PASSWORD" ] || fail "no SYSDBA password in $etc/SYSDBA.password"

# The guardian keeps a lock file in Debian's run-time folder, which only a service manager or the package's
# installation creates; one made here goes again at the end.
if [ ! -d "$rundir" ]; then
    mkdir -p "$rundir"
    made_rundir=1
fi
/usr/sbin/fbguard -onetime -daemon -pidfile "$work/server.pid" || fail "the server's guardian did not start"
"$python" - "$port" "$work/server.pid" <<'PY' || fail "the server did not listen on port $port within 30 seconds"
import socket, sys, time, os
port, pidfile = int(sys.argv[1]), sys.argv[2]
deadline = time.time() + 30
while time.time() < deadline:
    if os.path.exists(pidfile):
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            sys.exit(0)
        except OSError:
            pass
    time.sleep(0.1)
sys.exit(1)
PY
server=$(cat "$work/server.pid")
guardian=$(ps -o ppid= -p "$server" | tr -d ' ')
[ "$guardian" != 1 ] || guardian=
echo "server $server (guardian ${guardian:-gone}) on port $port"

database="127.0.0.1/$port:$work/data/zembra.fdb"
isql() {
    /usr/bin/isql-fb -q -i "$1" < /dev/null
}

cat > "$work/create.sql" <<SQL
CREATE DATABASE '$database' DEFAULT CHARACTER SET NONE;
DECLARE FILTER ZIPZEMBRA INPUT_TYPE 1 OUTPUT_TYPE -5
    ENTRY_POINT 'ZipZembra' MODULE_NAME 'Zembra';
DECLARE FILTER UNZIPZEMBRA INPUT_TYPE -5 OUTPUT_TYPE 1
    ENTRY_POINT 'UnZipZembra' MODULE_NAME 'Zembra';
DECLARE EXTERNAL FUNCTION BLOBFIND VARCHAR(1024), BLOB
    RETURNS INTEGER BY VALUE ENTRY_POINT 'BlobFind' MODULE_NAME 'Zembra';
CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, DOC BLOB SUB_TYPE TEXT, PACKED BLOB SUB_TYPE -5);
COMMIT;
exit;
SQL
isql "$work/create.sql"

# The round trip: text -> ZipZembra -> a zlib stream that another zlib expands -> stored as sub-type -5 ->
# UnZipZembra (by CAST and by the blob parameter block) -> the text again.
"$python" - "$work/text.bin" <<'PY'
import sys
words = ["Сварка", "труб", "монтаж", "бетон", "опалубки", "на", "отметке", "+12.600", "\r\n"]
text, length, state = [], 0, 7
while length <= 200000:
    state = (state * 1103515245 + 12345) % 2**31
    text.append(words[(state >> 16) % len(words)])
    length += len(text[-1]) + 1
open(sys.argv[1], "wb").write(" ".join(text).encode("cp1251")[:200000])
PY
"$client" put "$database" 1 "$work/text.bin" "INSERT INTO DOCS (ID, DOC) VALUES (1, ?)"
"$client" get "$database" 1 -5 "SELECT DOC FROM DOCS WHERE ID = 1" "$work/packed.bin"
"$python" - "$work/packed.bin" "$work/text.bin" <<'PY' || fail "the compressed blob is not the text's zlib stream"
import sys, zlib
packed, text = (open(p, "rb").read() for p in sys.argv[1:3])
print("compressed %d bytes into %d" % (len(text), len(packed)))
sys.exit(0 if zlib.decompress(packed) == text and len(packed) < len(text) else 1)
PY
"$client" put "$database" -5 "$work/packed.bin" "UPDATE DOCS SET PACKED = ? WHERE ID = 1"
"$client" get "$database" 1 1 "SELECT CAST(PACKED AS BLOB SUB_TYPE TEXT) FROM DOCS WHERE ID = 1" "$work/cast.bin"
cmp "$work/text.bin" "$work/cast.bin" || fail "CAST through UnZipZembra did not give the text back"
"$client" get "$database" -5 1 "SELECT PACKED FROM DOCS WHERE ID = 1" "$work/expanded.bin"
cmp "$work/text.bin" "$work/expanded.bin" || fail "reading through UnZipZembra did not give the text back"

# A damaged stored stream fails its own read; the server goes on serving.
printf 'not a zlib stream' > "$work/damaged.bin"
"$client" put "$database" -5 "$work/damaged.bin" "INSERT INTO DOCS (ID, PACKED) VALUES (4, ?)"
if "$client" get "$database" -5 1 "SELECT PACKED FROM DOCS WHERE ID = 4" "$work/damaged-out.bin" 2> "$work/damaged.err"; then
    fail "a damaged stream was expanded"
fi
echo "damaged stream refused: $(cat "$work/damaged.err")"
ours "$server" || fail "the server stopped after a damaged stream"

# The search, in code page 1251 like the documents; the last one is read in several segments.
"$python" - "$work/search.sql" "$database" "$work/long.html" <<'PY'
import sys
script = """CONNECT '%s';
INSERT INTO DOCS (ID, DOC) VALUES (2, '<html><body>Сварка труб</body></html>');
INSERT INTO DOCS (ID, DOC) VALUES (3, '<HTML><BODY>Сварка труб</BODY></HTML>');
COMMIT;
SELECT 'FOUND', ID, BLOBFIND('СВАРКА ТРУБ', DOC) FROM DOCS WHERE ID IN (1, 2, 3, 5) ORDER BY ID;
exit;
""" % sys.argv[2]
open(sys.argv[1], "wb").write(script.encode("cp1251"))
open(sys.argv[3], "wb").write(("<html><body>" + "x" * 100000 + " Сварка труб</body></html>").encode("cp1251"))
PY
"$client" put "$database" 1 "$work/long.html" "INSERT INTO DOCS (ID, DOC) VALUES (5, ?)"
isql "$work/search.sql" > "$work/search.out"
found=$(awk '$1 == "FOUND" { printf "%s=%s ", $2, $3 }' "$work/search.out")
echo "search: $found"
[ "$found" = "1=0 2=1 3=0 5=1 " ] || fail "BLOBFIND answered '$found', not '1=0 2=1 3=0 5=1 '"

# Stop the server by its PID; the guardian (-onetime) leaves with it. On a
# busy machine its shutdown takes many seconds, and on a single core it may
# not end at all: wait up to 30 seconds by the clock (each look at the process
# starts programs, so counting looks would wait far longer on a loaded
# machine), then end it and its guardian for good. Only a server that
# outlives that fails the run.
wait_gone() {
    deadline=$(($(date +%s) + $2))
    while ours "$1" && [ "$(date +%s)" -lt "$deadline" ]; do
        sleep 0.1
    done
    ! ours "$1"
}
kill "$server"
if ! wait_gone "$server" 30; then
    echo "the server had not stopped 30 seconds after it was asked: ended"
    # The server first, so that its guardian is still there to reap it.
    ! ours "$server" || kill -9 "$server"
    wait_gone "$server" 10 || fail "the server did not stop"
    if [ -n "$guardian" ] && ! wait_gone "$guardian" 10; then
        kill -9 "$guardian"
    fi
fi
echo "1 passed, 0 failed"
