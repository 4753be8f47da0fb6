#!/bin/bash
# Starts the Firebird server on loopback for the tests that need one, and
# stops it afterwards, but only when this script started it.
#   fbserver.sh start STATEDIR | fbserver.sh stop STATEDIR
set -eu
cmd=$1
state=$2
pidfile=$state/fbserver.pid
port=3050

listening() { (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; }

case "$cmd" in
start)
  mkdir -p "$state"
  rm -f "$pidfile"
  if listening; then
    echo "Firebird server already listens on port $port: using it"
    exit 0
  fi
  if [ ! -x /usr/sbin/firebird ]; then
    echo "Firebird server is not installed (package firebird3.0-server)" >&2
    exit 1
  fi
  if [ "$(id -u)" != 0 ]; then
    echo "Firebird server is not running and only root can start it" >&2
    exit 1
  fi
  install -d -o firebird -g firebird -m 0770 /run/firebird3.0 /tmp/firebird
  start-stop-daemon --start --background --chuid firebird --make-pidfile --pidfile "$pidfile" \
    --exec /usr/sbin/firebird
  i=0
  until listening; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then
      echo "Firebird server did not start listening on port $port" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "Firebird server started"
  ;;
stop)
  if [ -f "$pidfile" ]; then
    start-stop-daemon --stop --pidfile "$pidfile" --retry 10 --oknodo >/dev/null
    rm -f "$pidfile"
    echo "Firebird server stopped"
  fi
  ;;
*)
  echo "usage: $0 start|stop STATEDIR" >&2
  exit 2
  ;;
esac
