#include "settings/saver_settings.h"

namespace imagesaver::settings {

TSaverSetting SaverSettings;
bool UseMediaPlayerForMp3 = false;

}  // namespace imagesaver::settings
