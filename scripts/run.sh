#!/bin/bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
echo
echo "Сборка готова: build/src/tervalon."
echo "Запуск пока невозможен: программе нужна база данных Tervalon, а создатель"
echo "демонстрационной базы ещё не написан."
exit 1
