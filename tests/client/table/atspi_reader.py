#!/usr/bin/python3
# Reads gin's table from the AT-SPI bus as a screen reader would: finds the
# application "gin" under the registry's root, then the object "Card table",
# and prints its children's names, one a line. Exit 0 when the table was
# found with cards before the deadline, 1 otherwise. The variation dialog
# that opens first is answered with its OK button, through the bus.
import sys
import time

from gi.repository import Gio, GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"


def a11y_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    address = reply.unpack()[0]
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def call(bus, ref, method, signature):
    reply = bus.call_sync(ref[0], ref[1], ACCESSIBLE, method, None, GLib.VariantType(signature),
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def prop(bus, ref, name):
    reply = bus.call_sync(ref[0], ref[1], "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (ACCESSIBLE, name)), GLib.VariantType("(v)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def find(bus, ref, name, depth=0):
    if prop(bus, ref, "Name") == name:
        return ref
    if depth > 12:
        return None
    for child in call(bus, ref, "GetChildren", "(a(so))"):
        found = find(bus, tuple(child), name, depth + 1)
        if found:
            return found
    return None


def main():
    deadline = time.time() + float(sys.argv[1] if len(sys.argv) > 1 else 30)
    bus = a11y_bus()
    root = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    while time.time() < deadline:
        try:
            for app in call(bus, root, "GetChildren", "(a(so))"):
                ok = find(bus, tuple(app), "OK")
                if ok:
                    bus.call_sync(ok[0], ok[1], "org.a11y.atspi.Action", "DoAction", GLib.Variant("(i)", (0,)),
                                  GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000, None)
                table = find(bus, tuple(app), "Card table")
                if not table:
                    continue
                names = [prop(bus, tuple(c), "Name") for c in call(bus, table, "GetChildren", "(a(so))")]
                own = [n for n in names if n.endswith((" of hearts", " of spades", " of clubs", " of diamonds"))]
                dealt = names.count("Face-down card") >= 10 and any(n.startswith("Discard pile, ") and
                                                                    not n.endswith("empty") for n in names)
                if len(own) >= 10 and dealt:
                    print("\n".join(names))
                    return 0
        except GLib.Error:
            pass
        time.sleep(0.5)
    print("the card table was not found on the accessibility bus", file=sys.stderr)
    return 1


sys.exit(main())
