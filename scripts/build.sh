#!/bin/bash
# Configures and builds into build/ (Release with debug information): the
# targets named, or everything (every test and benchmark) when none is.
# It prints one line per step; the compiler's output goes to
# build/build.log, named (with its errors) when the build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
log="$build/build.log"
mkdir -p "$build"
: > "$log"
fail() {
  echo "Сборка не удалась: $1. Полный журнал: $log" >&2
  grep -E -m 20 'error|Error|ошибка' "$log" >&2 || tail -n 20 "$log" >&2
  exit 1
}
echo "Настройка сборки (cmake) ..."
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >>"$log" 2>&1 || fail "настройка"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
echo "Сборка ${*:-всех целей, с тестами} на $(nproc) ядрах ..."
start=$(date +%s)
cmake --build "$build" -j"$(nproc)" "${targets[@]}" >>"$log" 2>&1 || fail "компиляция"
echo "Собрано за $(( $(date +%s) - start )) с."
