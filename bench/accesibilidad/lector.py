#!/usr/bin/python3
# Reads the program's accessibility tree over AT-SPI without pause, the way an
# eager screen reader does: from the moment the program appears on the
# accessibility bus (the intro) until the time is up, node by node with no
# cache, while listening to every object, window and focus event and reading
# the source of each one as it comes. Once the shell is up it also changes
# page every few seconds through the buttons' actions.
#
# Usage: lector.py NOMBRE_APLICACION SEGUNDOS
# Prints one line per reading pass and a summary; answers 0 when the program
# was found and read, 1 when it never appeared.
import os
import random
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DESTINOS = ["Inicio", "Buscar", "Biblioteca", "Rankings", "Comunidad"]
ROLES_BOTON = {"push button", "toggle button", "check box", "page tab", "radio button"}
CAMBIO_PAGINA_S = 2.5
NODOS_MAXIMOS = 6000

nombre_app = sys.argv[1]
segundos = float(sys.argv[2])
contexto = GLib.MainContext.default()
eventos = 0
errores = 0
roles = {}


def bombear():
    # Events reach us only while the loop runs.
    while contexto.iteration(False):
        pass


def al_evento(evento):
    global eventos
    eventos += 1
    try:
        fuente = evento.source
        if fuente is not None:
            fuente.get_name()
            fuente.get_role_name()
            fuente.get_state_set()
            padre = fuente.get_parent()
            if padre is not None:
                padre.get_child_count()
    except GLib.Error:
        pass


def buscar_app():
    escritorio = Atspi.get_desktop(0)
    try:
        for i in range(escritorio.get_child_count()):
            app = escritorio.get_child_at_index(i)
            if app is not None and app.get_name() == nombre_app:
                return app
    except GLib.Error:
        pass
    return None


def recorrer(app, botones):
    """One breadth-first pass over everything; answers how many nodes it read."""
    global errores
    roles.clear()
    pendientes = [app]
    leidos = 0
    while pendientes and leidos < NODOS_MAXIMOS:
        nodo = pendientes.pop(0)
        leidos += 1
        try:
            nodo.clear_cache()
            rol = nodo.get_role_name()
            nombre = nodo.get_name()
            estados = nodo.get_state_set()
            nodo.get_description()
            if rol in ROLES_BOTON and estados.contains(Atspi.StateType.SHOWING):
                botones[nombre] = nodo
            roles[rol] = roles.get(rol, 0) + 1
            for i in range(nodo.get_child_count()):
                hijo = nodo.get_child_at_index(i)
                if hijo is not None:
                    pendientes.append(hijo)
        except GLib.Error:
            errores += 1
        if leidos % 25 == 0:
            bombear()
    return leidos


def main():
    global errores
    Atspi.init()
    Atspi.set_timeout(2000, 10000)
    oyente = Atspi.EventListener.new(al_evento)
    for tipo in ("object:", "window:", "focus:"):
        oyente.register(tipo)

    fin = time.monotonic() + segundos
    app = None
    while app is None and time.monotonic() < fin:
        bombear()
        app = buscar_app()
        if app is None:
            time.sleep(0.05)
    if app is None:
        print("lector: la aplicación %s no apareció en el bus de accesibilidad" % nombre_app)
        return 1
    try:
        app.set_cache_mask(Atspi.Cache.NONE)
    except (GLib.Error, AttributeError):
        pass

    pasadas = 0
    nodos = 0
    cambios = 0
    siguiente_cambio = time.monotonic() + CAMBIO_PAGINA_S
    while time.monotonic() < fin:
        botones = {}
        nodos += recorrer(app, botones)
        pasadas += 1
        bombear()
        if time.monotonic() >= siguiente_cambio:
            siguiente_cambio = time.monotonic() + CAMBIO_PAGINA_S
            # A tab, or a card that opens a page of covers (they come late).
            presentes = [d for d in DESTINOS if d in botones]
            if cambios % 2 == 1:
                presentes = [n for n in botones if "canci" in n and ", " in n] or presentes
            if presentes:
                destino = random.choice(presentes)
                try:
                    botones[destino].do_action(0)
                    cambios += 1
                except GLib.Error:
                    errores += 1
    if os.environ.get("LECTOR_DEPURAR"):
        print("botones:", sorted(botones))
        print("roles:", roles)
    print("lector: %d pasadas, %d nodos leídos, %d eventos, %d cambios de página, %d errores"
          % (pasadas, nodos, eventos, cambios, errores))
    return 0


sys.exit(main())
