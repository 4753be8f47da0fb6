#!/bin/bash
# Takes screenshots of the real program under Xvfb into docs/:
#   main-window.png  the main window after a log-in as telmar
#   deal-card.png    a deal's card with its detail tabs
#   payment-card.png a new payment of that deal, spread over its products
#   shipment-card.png a new shipment of it, with what is left to ship
#   data-window.png  the deals' data window
# Needs a built program (scripts/build.sh); installs Xvfb, xdotool and
# ImageMagick when missing; makes the demo database when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/src"
missing=()
for p in xvfb xdotool imagemagick x11-utils fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
[ -x "$bin/tervalon" ] || "$root/scripts/build.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
# A fresh demo database of our own, so that the pictures do not depend on
# what somebody did in theirs.
"$root/build/db/tervalon-initdb" "$work/demo.fdb" --demo >/dev/null
cp "$bin/tervalon" "$work/"
printf '[DataBase]\nDataBaseName=%s\n' "$work/demo.fdb" > "$work/client.ini"

# A display of our own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" &
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM
# Window places of this run stay in its own folder.
export XDG_CONFIG_HOME="$work/config"
# exec: the job is the program itself, so that the trap ends it.
(cd "$work" && exec ./tervalon) &

# Log in: the dialog opens over the main window with the login filled in.
dlg=$(xdotool search --sync --name '^Авторизация$' | head -n1)
xdotool windowfocus --sync "$dlg"
xdotool key --window "$dlg" Tab
xdotool type --window "$dlg" --delay 20 telmar
xdotool key --window "$dlg" Return
sleep 3
main=$(xdotool search --name '^Платформа Tervalon$' | head -n1)
xdotool windowmove "$main" 0 0 windowsize "$main" 1000 640
sleep 1
# The "Данные" menu open, listing the objects of the demo business.
xdotool mousemove 83 8 click 1
sleep 1
import -window root -crop 1000x640+0+0 "$root/docs/main-window.png"
xdotool key Escape
echo "docs/main-window.png"

# A deal's card with its detail tabs: "Сделки" from "Данные", the first
# deal clicked in the grid, F2.
sleep 1
xdotool mousemove 83 8 click 1
sleep 1
xdotool key Down Return
sleep 2
xdotool mousemove 200 132 click 1
sleep 1
xdotool key F2
xdotool search --sync --name '^Сделка$' >/dev/null
sleep 2
import -window root -crop 1000x640+0+0 "$root/docs/deal-card.png"
echo "docs/deal-card.png"

# Its "Платежи" tab, "Добавить": the payment card over the deal's products,
# the unpaid ones marked. Esc closes it unchanged.
xdotool mousemove 230 257 click 1
sleep 1
xdotool mousemove 98 284 click 1
timeout 20 xdotool search --sync --name '^Платёж$' >/dev/null
sleep 2
import -window root -crop 1000x640+0+0 "$root/docs/payment-card.png"
xdotool key Escape
echo "docs/payment-card.png"
sleep 1
# The "Отгрузки" tab, "Добавить": the quantities start with what is left.
xdotool mousemove 312 257 click 1
sleep 1
xdotool mousemove 98 284 click 1
timeout 20 xdotool search --sync --name '^Отгрузка$' >/dev/null
sleep 2
import -window root -crop 1000x640+0+0 "$root/docs/shipment-card.png"
xdotool key Escape
echo "docs/shipment-card.png"
sleep 1
xdotool key Escape

# The deals' grid behind it: whole dates, sums with their decimals aligned
# to the right, every tool button.
sleep 1
import -window root -crop 1000x640+0+0 "$root/docs/data-window.png"
echo "docs/data-window.png"
