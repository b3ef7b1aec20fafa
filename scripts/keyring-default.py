#!/usr/bin/python3
"""Gives the gnome-keyring on the session bus a default collection when it
has none, without a prompt.

A keyring daemon started with an empty password (`--unlock` reads nothing)
makes no "login" collection, and the first secret written to the default
collection then asks for a new keyring's password in a prompt over the
window, which the client waits on. Secret Service's CreateCollection always
answers with that prompt in gnome-keyring, so the collection is made through
the daemon's own password-taking call instead, with the password read from
standard input (empty: kept without one, as the prompt would keep it), and
named as the default. A default that is there already is left as it is; a
"login" collection that is there becomes the default. A default that is
locked is unlocked with the same password.

Usage: printf %s "$password" | /usr/bin/python3 scripts/keyring-default.py
Prints the default collection's path; exits 1 saying why when it cannot.
"""
import sys

import dbus

BUS_NAME = "org.freedesktop.secrets"
SERVICE_PATH = "/org/freedesktop/secrets"
SERVICE = "org.freedesktop.Secret.Service"
COLLECTION = "org.freedesktop.Secret.Collection"
GNOME_KEYRING = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"
LOGIN = SERVICE_PATH + "/collection/login"
NONE = "/"


def main():
    password = sys.stdin.buffer.read()
    try:
        root = dbus.SessionBus().get_object(BUS_NAME, SERVICE_PATH)
        secrets = dbus.Interface(root, SERVICE)
        default = str(secrets.ReadAlias("default"))
        if default == NONE:
            collections = root.Get(SERVICE, "Collections", dbus_interface=dbus.PROPERTIES_IFACE)
            if LOGIN in [str(path) for path in collections]:
                default = LOGIN
            else:
                _, session = secrets.OpenSession("plain", dbus.String("", variant_level=1))
                default = str(dbus.Interface(root, GNOME_KEYRING).CreateWithMasterPassword(
                    {"org.freedesktop.Secret.Collection.Label": dbus.String("Login", variant_level=1)},
                    dbus.Struct((session, dbus.ByteArray(b""), dbus.ByteArray(password), "text/plain"))))
            secrets.SetAlias("default", dbus.ObjectPath(default))
    except dbus.DBusException as error:
        print("keyring-default.py: the keyring has no default collection and none could be made: "
              + error.get_dbus_message(), file=sys.stderr)
        return 1
    try:
        # One kept without a password is locked again at the next start, and
        # the daemon's --unlock takes no empty password.
        collection = dbus.SessionBus().get_object(BUS_NAME, default)
        if collection.Get(COLLECTION, "Locked", dbus_interface=dbus.PROPERTIES_IFACE):
            _, session = secrets.OpenSession("plain", dbus.String("", variant_level=1))
            dbus.Interface(root, GNOME_KEYRING).UnlockWithMasterPassword(
                dbus.ObjectPath(default),
                dbus.Struct((session, dbus.ByteArray(b""), dbus.ByteArray(password), "text/plain")))
    except dbus.DBusException as error:
        print("keyring-default.py: the default collection did not unlock: " + error.get_dbus_message(),
              file=sys.stderr)
        return 1
    print(default)
    return 0


if __name__ == "__main__":
    sys.exit(main())
