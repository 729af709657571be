#!/usr/bin/env bash
# What a Linux desktop gets from the build: `cmake --install` into a temporary
# prefix and `cpack -G DEB`, with the program started from the prefix.
#   - the installed files are where desktops look, and the validators accept them;
#   - the program in the prefix finds its library there and starts, on a
#     private X display and session bus, with its window carrying the class
#     the menu entry names and its media player the same desktop entry;
#   - the package holds the same files, nothing else, and names what it needs.
# Usage: instalacion.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
xvfb=""
programa=""
terminar() {
  [ -n "$programa" ] && kill "$programa" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap terminar EXIT
fallo() { echo "FALLO: $*" >&2; exit 1; }

id=app.lunavox.Music
prefijo="$tmp/prefijo"
cmake --install "$build" --prefix "$prefijo" >/dev/null

# --- The installed files
instalados=(
  bin/Lunavox_Music
  lib/lunavox-music/libApp.so.1
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
)
for lado in 48 128 256; do
  instalados+=("share/icons/hicolor/${lado}x${lado}/apps/$id.png")
  file -L "$prefijo/share/icons/hicolor/${lado}x${lado}/apps/$id.png" | grep -q "PNG image data, $lado x $lado" ||
    fallo "el icono de $lado px no mide $lado×$lado"
done
for f in "${instalados[@]}"; do [ -e "$prefijo/$f" ] || fallo "falta $f"; done
# Its library is the program's own: no development link beside it.
[ ! -e "$prefijo/lib/lunavox-music/libApp.so" ] || fallo "se instaló el enlace de desarrollo libApp.so"

desktop-file-validate "$prefijo/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefijo/share/metainfo/$id.metainfo.xml"

entrada() { sed -n "s/^$1=//p" "$prefijo/share/applications/$id.desktop"; }
[ "$(entrada Icon)" = "$id" ] || fallo "la entrada del menú no usa el icono $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefijo/share/metainfo/$id.metainfo.xml" ||
  fallo "la descripción no nombra la entrada del menú"

# The library comes from the prefix, through the run path, not from the build.
cargada=$(ldd "$prefijo/bin/Lunavox_Music" | awk '/libApp\.so\.1 =>/ {print $3}')
[ -n "$cargada" ] && [ "$(realpath "$cargada")" = "$(realpath "$prefijo/lib/lunavox-music/libApp.so.1")" ] ||
  fallo "el programa instalado no carga libApp del prefijo: «$cargada»"

# --- The installed program, started as the menu would, on a display and bus of its own
mkdir -p "$tmp"/{home,config,data,cache,runtime,bus}
chmod 700 "$tmp/runtime"
cat >"$tmp/bus/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/pantalla" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/pantalla" ] && break; sleep 0.1; done
[ -s "$tmp/pantalla" ] || fallo "Xvfb no arrancó"
pantalla=":$(head -n1 "$tmp/pantalla")"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
       XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" \
       XDG_DATA_DIRS="$prefijo/share:/usr/share" DISPLAY="$pantalla" QT_QPA_PLATFORM=xcb
unset GNOME_KEYRING_CONTROL
export PREFIJO="$prefijo" CLASE="$(entrada StartupWMClass)" ID="$id"
dbus-run-session --config-file="$tmp/bus/bus.conf" -- bash -euo pipefail -c '
  fallo() { echo "FALLO: $*" >&2; exit 1; }
  mpris=org.mpris.MediaPlayer2.LunavoxMusic
  "$PREFIJO/bin/Lunavox_Music" &
  pid=$!
  for _ in $(seq 300); do
    playerctl -l 2>/dev/null | grep -qx LunavoxMusic && break
    kill -0 $pid 2>/dev/null || fallo "el programa instalado terminó al arrancar"
    sleep 0.1
  done
  playerctl -l 2>/dev/null | grep -qx LunavoxMusic || fallo "el programa instalado no publicó su reproductor"
  entrada=$(dbus-send --session --print-reply=literal --dest=$mpris /org/mpris/MediaPlayer2 \
    org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 string:DesktopEntry)
  [ "$(echo $entrada | sed "s/^variant *//")" = "$ID" ] || fallo "DesktopEntry es «$entrada»"
  for _ in $(seq 100); do xwininfo -root -tree | grep -q "\"Lunavox Music\"" && break; sleep 0.1; done
  ventana=$(xwininfo -root -tree | grep "\"Lunavox Music\"" | head -n1)
  echo "$ventana" | grep -q "(\"[^\"]*\" \"$CLASE\")" || fallo "la ventana «$ventana» no es de la clase $CLASE"
  dbus-send --session --print-reply --dest=$mpris /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit >/dev/null
  wait $pid || fallo "el programa terminó con $? tras Quit"
'

# --- The Debian package
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/paquete" >/dev/null
deb=$(ls "$tmp"/paquete/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = "lunavox-music" ] || fallo "nombre del paquete"
contenido=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./usr/||' | sort)
esperado=$(printf '%s\n' "${instalados[@]}" "lib/lunavox-music/libApp.so.$(dpkg-deb -f "$deb" Version)" | sort)
[ "$contenido" = "$esperado" ] || fallo "el paquete no lleva lo instalado:
$(diff <(echo "$esperado") <(echo "$contenido"))"
depende=$(dpkg-deb -f "$deb" Depends)
for d in libmpv2 fonts-inter fonts-material-design-icons-iconfont libqt6widgets6 libqt6dbus6 libqt6svg6 \
         libqt6keychain1 libqcoro6network0; do
  echo "$depende" | grep -Eq "(^|, )$d( |,|$)" || fallo "el paquete no depende de $d: $depende"
done
mkdir "$tmp/extraido"
dpkg-deb -x "$deb" "$tmp/extraido"
readelf -d "$tmp/extraido/usr/bin/Lunavox_Music" | grep -q 'RUNPATH.*\[\$ORIGIN/\.\./lib/lunavox-music\]' ||
  fallo "el programa del paquete no busca su biblioteca junto a él"
echo "instalación y paquete: bien"
