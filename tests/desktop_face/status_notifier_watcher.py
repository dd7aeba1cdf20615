#!/usr/bin/python3
"""A status-notifier watcher for tests, and a client of the tray items that register with it.

Owns org.kde.StatusNotifierWatcher on the session bus (with a host registered, so that tray
icons use it), prints `registered <bus name>` when an item registers, then answers commands
read line by line on standard input, one JSON line each on standard output:
  layout            the item's menu: [{"id", "label", "type", "enabled", "toggle-state"}, ...]
  activate          a primary click on the item
  click <label>     the menu entry with that label chosen
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
TIMEOUT = 5  # seconds for each call to the item
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""


def say(value):
    print(value if isinstance(value, str) else json.dumps(value), flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        self.items.append((name, path))
        self.StatusNotifierItemRegistered(name + path)
        say("registered " + name)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    # dbus-python lists no properties when introspected; tray icons read them from there.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([n + p for n, p in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


def menu_of(bus, name, path):
    item = bus.get_object(name, path)
    menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE, timeout=TIMEOUT)
    return bus.get_object(name, menu_path)


def layout(bus, name, path):
    menu = menu_of(bus, name, path)
    _, (_, _, children) = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU, timeout=TIMEOUT)
    entries = []
    for child in children:
        ident, props, _ = child
        entries.append({
            "id": int(ident),
            "label": str(props.get("label", "")),
            "type": str(props.get("type", "standard")),
            "enabled": bool(props.get("enabled", True)),
            "visible": bool(props.get("visible", True)),
            "toggle-state": int(props.get("toggle-state", -1)),
        })
    return entries


def command(bus, watcher, line):
    words = line.strip().split(" ", 1)
    if not watcher.items:
        return {"error": "no item registered"}
    name, path = watcher.items[-1]
    if words[0] == "layout":
        return layout(bus, name, path)
    if words[0] == "activate":
        bus.get_object(name, path).Activate(0, 0, dbus_interface=ITEM, timeout=TIMEOUT)
        return {"ok": True}
    if words[0] == "click" and len(words) == 2:
        for entry in layout(bus, name, path):
            if entry["label"] == words[1]:
                menu_of(bus, name, path).Event(entry["id"], "clicked", dbus.String("", variant_level=1),
                                               dbus.UInt32(0), dbus_interface=MENU, timeout=TIMEOUT)
                return {"ok": True}
        return {"error": "no entry " + words[1]}
    return {"error": "unknown command"}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus)  # owned while referenced
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        try:
            say(command(bus, watcher, line))
        except dbus.DBusException as e:
            say({"error": str(e)})
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say("ready")
    loop.run()


if __name__ == "__main__":
    main()
