#include "settings/saver_settings.h"

TSaverSetting SaverSettings;
bool UseMediaPlayerForMp3 = false;
