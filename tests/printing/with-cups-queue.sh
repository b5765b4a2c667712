#!/usr/bin/env bash
# Runs a test with a print queue of its own: a private CUPS scheduler in a
# fresh folder (a unix socket inside it, no TCP port), one queue that writes
# each job as a PDF file (printer-driver-cups-pdf), and the scheduler stopped
# and the folder removed whatever happens.
#
#   with-cups-queue.sh COMMAND...
#
# The command sees CUPS_SERVER (the socket: the print system's clients, Qt's
# among them, talk to this scheduler only), SUNBULON_TEST_PRINTER (the
# queue's name) and SUNBULON_TEST_PRINT_OUT (the folder cups-pdf writes the
# jobs of this user to). cups-pdf runs as root; without root, or without
# cupsd, the command runs without those variables and its printing tests
# skip.
set -euo pipefail

if [ "$(id -u)" != 0 ] || ! command -v cupsd >/dev/null 2>&1 || [ ! -x /usr/lib/cups/backend/cups-pdf ]; then
  exec "$@"
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/sunbulon-cups.XXXXXX")"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/spool" "$tmp/cache" "$tmp/state" "$tmp/log" "$tmp/tmp"
# The filters run as lp: they must reach the spool and the temporary folder.
chmod 755 "$tmp"
chown lp "$tmp/tmp" "$tmp/spool" 2>/dev/null || true
cat > "$tmp/cupsd.conf" <<CONF
Listen $tmp/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat > "$tmp/cups-files.conf" <<CONF
ServerRoot $tmp
RequestRoot $tmp/spool
CacheDir $tmp/cache
StateDir $tmp/state
TempDir $tmp/tmp
AccessLog $tmp/log/access_log
ErrorLog $tmp/log/error_log
PageLog $tmp/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root
CONF

cupsd -f -c "$tmp/cupsd.conf" -s "$tmp/cups-files.conf" &
pid=$!
export CUPS_SERVER="$tmp/cups.sock"
for _ in $(seq 1 100); do
  lpstat -r >/dev/null 2>&1 && break
  sleep 0.1
done
lpstat -r >/dev/null

queue=sunbulon-receipt
# lpadmin warns that drivers are deprecated; the queue works all the same.
lpadmin -p "$queue" -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd 2>/dev/null
# The job passes through PostScript on its way to cups-pdf; poppler's cairo
# renderer keeps the text readable there (ghostscript's loses the letters
# behind the glyphs), so the test can read the printed receipt back.
lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo
export SUNBULON_TEST_PRINTER="$queue"
SUNBULON_TEST_PRINT_OUT="$(getent passwd "$(id -un)" | cut -d: -f6)/PDF"
export SUNBULON_TEST_PRINT_OUT

status=0
"$@" || status=$?
exit $status
