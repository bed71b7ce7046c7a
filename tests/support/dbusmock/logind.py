'''Stand-in for logind (org.freedesktop.login1) as the idle watcher uses it:
the manager's BlockInhibited and ListInhibitors, GetSession, and one session
with LockedHint, the Lock/Unlock signals and the Lock method (it sends the
Lock signal, as logind does, for the session's locker to answer). On the mock
interface, AddInhibitor(what, who, why, mode) and RemoveInhibitors() play
programs taking and dropping locks, SetLockedHint(b) the lock screen coming
and going. Parameter "locker_sets_hint": a locker that answers the Lock signal
and sets LockedHint (as gnome-shell and light-locker do; swaylock and i3lock
do not).
'''

import dbus

from dbusmock import MOCK_IFACE
from dbusmock.mockobject import get_object

BUS_NAME = 'org.freedesktop.login1'
MAIN_OBJ = '/org/freedesktop/login1'
MAIN_IFACE = 'org.freedesktop.login1.Manager'
SESSION_OBJ = '/org/freedesktop/login1/session/c1'
SESSION_IFACE = 'org.freedesktop.login1.Session'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.inhibitors = []
    mock.AddProperties(MAIN_IFACE, {'BlockInhibited': dbus.String('')})
    mock.AddMethods(MAIN_IFACE, [
        ('ListInhibitors', '', 'a(ssssuu)', 'ret = dbus.Array(self.inhibitors, signature="(ssssuu)")'),
        ('GetSession', 's', 'o', 'ret = dbus.ObjectPath("%s")' % SESSION_OBJ),
        ('GetSessionByPID', 'u', 'o', 'ret = dbus.ObjectPath("%s")' % SESSION_OBJ),
    ])
    lock = "self.EmitSignal('%s', 'Lock', '', [])" % SESSION_IFACE
    if (parameters or {}).get('locker_sets_hint', False):
        lock += "\nself.UpdateProperties('%s', {'LockedHint': dbus.Boolean(True)})" % SESSION_IFACE
    mock.AddObject(SESSION_OBJ, SESSION_IFACE, {'LockedHint': dbus.Boolean(False)}, [('Lock', '', '', lock)])


def _update(self):
    blocked = []
    for what, _who, _why, mode, _uid, _pid in self.inhibitors:
        if mode == 'block':
            blocked += [w for w in what.split(':') if w not in blocked]
    self.UpdateProperties(MAIN_IFACE, {'BlockInhibited': dbus.String(':'.join(blocked))})


@dbus.service.method(MOCK_IFACE, in_signature='ssss', out_signature='')
def AddInhibitor(self, what, who, why, mode):
    self.inhibitors.append((str(what), str(who), str(why), str(mode), dbus.UInt32(1000), dbus.UInt32(4321)))
    _update(self)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def RemoveInhibitors(self):
    self.inhibitors = []
    _update(self)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetLockedHint(self, locked):
    session = get_object(SESSION_OBJ)
    session.EmitSignal(SESSION_IFACE, 'Lock' if locked else 'Unlock', '', [])
    session.UpdateProperties(SESSION_IFACE, {'LockedHint': dbus.Boolean(locked)})
