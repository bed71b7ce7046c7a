/*
 * Holds the one program-wide TSaverSetting record, which starts from its field initialisers.
 */
#include "settings/saver_settings.h"

namespace imagesaver::settings {

TSaverSetting SaverSettings;

}  // namespace imagesaver::settings
