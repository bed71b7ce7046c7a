'''Stand-in for a media player on MPRIS (org.mpris.MediaPlayer2.standin):
Identity, PlaybackStatus and Metadata with xesam:url. Play(url) and Stop() on
the mock interface change them and announce it with PropertiesChanged, as a
player does.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.mpris.MediaPlayer2.standin'
MAIN_OBJ = '/org/mpris/MediaPlayer2'
MAIN_IFACE = 'org.mpris.MediaPlayer2'
PLAYER_IFACE = 'org.mpris.MediaPlayer2.Player'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {'Identity': dbus.String(parameters.get('Identity', 'Stand-in'))})
    mock.AddProperties(PLAYER_IFACE, {
        'PlaybackStatus': dbus.String('Stopped'),
        'Metadata': dbus.Dictionary({}, signature='sv'),
    })


def _change(self, changed):
    for name, value in changed.items():
        self.props[PLAYER_IFACE][name] = value
    self.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [
        PLAYER_IFACE,
        dbus.Dictionary({name: _variant(value) for name, value in changed.items()}, signature='sv'),
        dbus.Array([], signature='s'),
    ])


def _variant(value):
    if isinstance(value, dbus.Dictionary):
        return dbus.Dictionary(value, signature=value.signature, variant_level=1)
    return dbus.String(value, variant_level=1)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def Play(self, url):
    _change(self, {
        'PlaybackStatus': dbus.String('Playing'),
        'Metadata': dbus.Dictionary({'xesam:url': dbus.String(url, variant_level=1)}, signature='sv'),
    })


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def Stop(self):
    _change(self, {'PlaybackStatus': dbus.String('Stopped')})
