#!/bin/bash
# Takes docs/formula-editor.png: the formula editor over a field card, on a
# display of its own under openbox. Until the configurator opens the field
# card, a small tool of the tests (tervalon-formulashot) opens both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$root/build" --target tervalon-formulashot tervalon-initdb >/dev/null
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
"$root/build/db/tervalon-initdb" "$work/demo.fdb" --demo >/dev/null
cp "$root/build/tests/tervalon-formulashot" "$work/"
printf '[DataBase]\nDataBaseName=%s\n' "$work/demo.fdb" > "$work/client.ini"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" &
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
sleep 1
(cd "$work" && exec ./tervalon-formulashot) &
xdotool search --sync --name '^Формула$' >/dev/null
sleep 1
xdotool key Down
sleep 0.5
# The field card and the editor over its formula control.
card=$(xdotool search --name '^Поле$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$card")"
import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 50))+$((X - 10))+$((Y - 40))" "$root/docs/formula-editor.png"
xdotool key Escape
sleep 0.5
xdotool key Escape
echo "docs/formula-editor.png"
