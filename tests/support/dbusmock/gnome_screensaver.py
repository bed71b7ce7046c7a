'''Stand-in for GNOME's lock screen (org.gnome.ScreenSaver): GetActive,
Lock (the shield comes up at once), ActiveChanged; SetActive(b) on the mock
interface plays the user locking or unlocking.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.gnome.ScreenSaver'
MAIN_OBJ = '/org/gnome/ScreenSaver'
MAIN_IFACE = 'org.gnome.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.active = False
    mock.AddMethods(MAIN_IFACE, [
        ('GetActive', '', 'b', 'ret = self.active'),
        ('Lock', '', '', 'self.SetActive(True)'),
    ])


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetActive(self, active):
    if bool(active) == self.active:
        return
    self.active = bool(active)
    self.EmitSignal(MAIN_IFACE, 'ActiveChanged', 'b', [dbus.Boolean(self.active)])
