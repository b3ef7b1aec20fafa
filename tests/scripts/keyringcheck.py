#!/usr/bin/python3
"""What a client finds in the keyring on the session bus, on one line: the
default collection's path ("/" for none) and what writing a secret to it
asks for: "/" for nothing, a prompt's path, "locked", or "-" without a
default."""
import dbus

BUS_NAME = "org.freedesktop.secrets"
bus = dbus.SessionBus()
root = bus.get_object(BUS_NAME, "/org/freedesktop/secrets")
secrets = dbus.Interface(root, "org.freedesktop.Secret.Service")
default = str(secrets.ReadAlias("default"))
prompt = "-"
if default != "/":
    _, session = secrets.OpenSession("plain", dbus.String("", variant_level=1))
    collection = dbus.Interface(bus.get_object(BUS_NAME, default), "org.freedesktop.Secret.Collection")
    properties = {
        "org.freedesktop.Secret.Item.Label": dbus.String("check", variant_level=1),
        "org.freedesktop.Secret.Item.Attributes": dbus.Dictionary({"ky": "check"}, signature="ss", variant_level=1),
    }
    secret = dbus.Struct((session, dbus.ByteArray(b""), dbus.ByteArray(b"secret"), "text/plain"))
    try:
        prompt = str(collection.CreateItem(properties, secret, True)[1])
    except dbus.DBusException as error:
        if error.get_dbus_name() != "org.freedesktop.Secret.Error.IsLocked":
            raise
        prompt = "locked"
print(default, prompt)
