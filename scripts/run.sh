#!/bin/bash
# Installs what is missing, builds, creates the demo database beside the
# program on the first run and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
# Only what this command runs; the tests and benchmarks are built by
# scripts/test.sh.
"$root/scripts/build.sh" tervalon tervalon-initdb tervalon-passwd
bin="$root/build/src"
db="$bin/tervalon-demo.fdb"
if [ ! -f "$bin/client.ini" ]; then
  if [ ! -f "$db" ]; then
    echo "Создаётся демонстрационная база $db ..."
    "$root/build/db/tervalon-initdb" "$db" --demo
  fi
  printf '[DataBase]\nDataBaseName=%s\n' "$db" > "$bin/client.ini"
  echo "Записан $bin/client.ini"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Нет графического дисплея (DISPLAY не задан): программу можно запустить как $bin/tervalon" >&2
  exit 1
fi
echo "Вход: логин telmar, пароль telmar."
exec "$bin/tervalon"
