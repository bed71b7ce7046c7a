'''Stand-in for GNOME's session manager (org.gnome.SessionManager): its
inhibitor list. Inhibit/Uninhibit/GetInhibitors/IsInhibited as gnome-session
has them; each inhibitor is an object with GetAppId/GetFlags/GetReason, and
InhibitedActions is the union of their flags.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.gnome.SessionManager'
MAIN_OBJ = '/org/gnome/SessionManager'
MAIN_IFACE = 'org.gnome.SessionManager'
INHIBITOR_IFACE = 'org.gnome.SessionManager.Inhibitor'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.inhibitors = {}
    mock.next_cookie = 1
    mock.AddProperties(MAIN_IFACE, {'InhibitedActions': dbus.UInt32(0)})
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'susu', 'u', 'ret = self.AddInhibitor(*args)'),
        ('Uninhibit', 'u', '', 'self.RemoveInhibitor(args[0])'),
        ('GetInhibitors', '', 'ao', 'ret = [dbus.ObjectPath(i[0]) for i in self.inhibitors.values()]'),
        ('IsInhibited', 'u', 'b', 'ret = any(i[1] & args[0] for i in self.inhibitors.values())'),
    ])


def _update(self):
    flags = 0
    for inhibitor in self.inhibitors.values():
        flags |= inhibitor[1]
    self.Set(MAIN_IFACE, 'InhibitedActions', dbus.UInt32(flags))


@dbus.service.method(MOCK_IFACE, in_signature='susu', out_signature='u')
def AddInhibitor(self, app_id, xid, reason, flags):
    cookie = self.next_cookie
    self.next_cookie += 1
    path = '/org/gnome/SessionManager/Inhibitor%d' % cookie
    self.AddObject(path, INHIBITOR_IFACE, {}, [
        ('GetAppId', '', 's', 'ret = %r' % str(app_id)),
        ('GetReason', '', 's', 'ret = %r' % str(reason)),
        ('GetFlags', '', 'u', 'ret = dbus.UInt32(%d)' % int(flags)),
    ])
    self.inhibitors[cookie] = (path, int(flags), str(app_id))
    _update(self)
    self.EmitSignal(MAIN_IFACE, 'InhibitorAdded', 'o', [dbus.ObjectPath(path)])
    return dbus.UInt32(cookie)


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def RemoveInhibitor(self, cookie):
    found = self.inhibitors.pop(int(cookie), None)
    if found is None:
        return
    self.RemoveObject(found[0])
    _update(self)
    self.EmitSignal(MAIN_IFACE, 'InhibitorRemoved', 'o', [dbus.ObjectPath(found[0])])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def AppIds(self):
    return sorted(i[2] for i in self.inhibitors.values())
