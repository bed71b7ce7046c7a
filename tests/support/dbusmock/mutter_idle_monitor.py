'''Stand-in for Mutter's idle monitor (org.gnome.Mutter.IdleMonitor).

The test says when the user goes idle or comes back: BecomeIdle() fires
every idle watch, BecomeActive() every user-active watch (once, as Mutter
does). Watches() lists the watches held, as (id, interval ms; 0 for a
user-active watch). FireNextAddsAtOnce(n) makes the next n watches fire
as they are added, before the reply that names them: a peer may see the
two in either order.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.gnome.Mutter.IdleMonitor'
MAIN_OBJ = '/org/gnome/Mutter/IdleMonitor/Core'
MAIN_IFACE = 'org.gnome.Mutter.IdleMonitor'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.watches = {}
    mock.next_watch = 1
    mock.fire_on_add = 0
    fire_now = ('\nif self.fire_on_add > 0:\n'
                '    self.fire_on_add -= 1\n'
                '    self.EmitSignal("org.gnome.Mutter.IdleMonitor", "WatchFired", "u", [dbus.UInt32(ret)])\n'
                '    if self.watches[ret] == 0:\n'
                '        del self.watches[ret]')
    mock.AddMethods(MAIN_IFACE, [
        ('GetIdletime', '', 't', 'ret = 0'),
        ('AddIdleWatch', 't', 'u',
         'ret = self.next_watch\nself.next_watch += 1\nself.watches[ret] = args[0]' + fire_now),
        ('AddUserActiveWatch', '', 'u',
         'ret = self.next_watch\nself.next_watch += 1\nself.watches[ret] = 0' + fire_now),
        ('RemoveWatch', 'u', '', 'self.watches.pop(args[0], None)'),
    ])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def BecomeIdle(self):
    for watch, interval in list(self.watches.items()):
        if interval > 0:
            self.EmitSignal(MAIN_IFACE, 'WatchFired', 'u', [dbus.UInt32(watch)])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def BecomeActive(self):
    for watch, interval in list(self.watches.items()):
        if interval == 0:
            del self.watches[watch]
            self.EmitSignal(MAIN_IFACE, 'WatchFired', 'u', [dbus.UInt32(watch)])


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def FireNextAddsAtOnce(self, count):
    self.fire_on_add = count


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(ut)')
def Watches(self):
    return [(dbus.UInt32(w), dbus.UInt64(i)) for w, i in sorted(self.watches.items())]
