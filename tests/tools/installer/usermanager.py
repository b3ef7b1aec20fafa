'''A user's service manager (systemd --user) for python3-dbusmock, as the
session launcher's tests need it on the user's bus.

StartTransientUnit appends each request to the file the parameter "record"
names, as one JSON line with the user id of the connection that sent it, and
then starts the unit's command in its working folder with the manager's own
environment, as the real manager does. While the JSON file the parameter
"control" names holds {"refuse": "<error name>"}, every request is refused
with that error instead. Prints "ready" once the manager's name is taken.
'''

import json
import subprocess

import dbus

BUS_NAME = 'org.freedesktop.systemd1'
MAIN_OBJ = '/org/freedesktop/systemd1'
MAIN_IFACE = 'org.freedesktop.systemd1.Manager'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.record_path = parameters['record']
    mock.control_path = parameters.get('control', '')
    mock.next_job = 1
    mock.children = []
    mock.AddProperties(MAIN_IFACE, {'Version': '252'})
    print('ready', flush=True)


def refusal(path):
    try:
        with open(path, encoding='utf-8') as control:
            return str(json.load(control).get('refuse', ''))
    except (OSError, ValueError):
        return ''


@dbus.service.method(MAIN_IFACE, in_signature='ssa(sv)a(sa(sv))', out_signature='o', sender_keyword='sender')
def StartTransientUnit(self, name, mode, properties, auxiliary, sender=None):
    refused = refusal(self.control_path)
    if refused:
        raise dbus.exceptions.DBusException('the test refuses every start', name=refused)

    values = {str(key): value for key, value in properties}
    commands = [[str(path), [str(argument) for argument in argv], bool(ignore)]
                for path, argv, ignore in values.get('ExecStart', [])]
    folder = str(values.get('WorkingDirectory', ''))
    record = {
        'name': str(name),
        'mode': str(mode),
        'caller': int(self.connection.get_unix_user(sender)),
        'properties': sorted(values),
        'execStart': commands,
        'workingDirectory': folder,
        'collectMode': str(values.get('CollectMode', '')),
        'auxiliary': len(auxiliary),
    }
    with open(self.record_path, 'a', encoding='utf-8') as out:
        out.write(json.dumps(record) + '\n')

    for path, argv, _ in commands:
        self.children.append(subprocess.Popen(argv, executable=path, cwd=folder or None,
                                              stdin=subprocess.DEVNULL))
    job = self.next_job
    self.next_job += 1
    return dbus.ObjectPath(f'{MAIN_OBJ}/job/{job}')
