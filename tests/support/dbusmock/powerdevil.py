'''Stand-in for KDE Plasma's power management (PowerDevil's PolicyAgent):
HasInhibition(policy), ListInhibitions and InhibitionsChanged as Plasma has
them. AddInhibition(policy, application, reason) and ReleaseInhibition(cookie)
on the mock interface play a program asking and letting go.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.kde.Solid.PowerManagement.PolicyAgent'
MAIN_OBJ = '/org/kde/Solid/PowerManagement/PolicyAgent'
MAIN_IFACE = 'org.kde.Solid.PowerManagement.PolicyAgent'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.inhibitions = {}
    mock.next_cookie = 1
    mock.AddMethods(MAIN_IFACE, [
        ('HasInhibition', 'u', 'b',
         'ret = False\nfor held in self.inhibitions.values():\n    ret = ret or bool(held[0] & args[0])'),
        ('ListInhibitions', '', 'a(ss)', 'ret = dbus.Array([(i[1], i[2]) for i in self.inhibitions.values()], signature="(ss)")'),
    ])


@dbus.service.method(MOCK_IFACE, in_signature='uss', out_signature='u')
def AddInhibition(self, policy, application, reason):
    cookie = self.next_cookie
    self.next_cookie += 1
    self.inhibitions[cookie] = (int(policy), str(application), str(reason))
    self.EmitSignal(MAIN_IFACE, 'InhibitionsChanged', 'a(ss)as',
                    [dbus.Array([(application, reason)], signature='(ss)'), dbus.Array([], signature='s')])
    return dbus.UInt32(cookie)


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def ReleaseInhibition(self, cookie):
    found = self.inhibitions.pop(int(cookie), None)
    if found is None:
        return
    self.EmitSignal(MAIN_IFACE, 'InhibitionsChanged', 'a(ss)as',
                    [dbus.Array([], signature='(ss)'), dbus.Array([found[1]], signature='s')])
