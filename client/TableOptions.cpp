// TableOptions: the options as stored.
#include "client/TableOptions.h"

#include "client/dialogs/ClientSettings.h"

namespace gin {

void TableOptions::Load(const ClientSettings& settings, int levelOverride) {
    startNotice = settings.Start();
    messageNotice = settings.Message();
    animDelay = settings.Anim();
    level = levelOverride >= 0 ? levelOverride : settings.Level();
    autocheck = settings.TimeOut();
    sound = settings.Sound() == FLAG_YES ? FLAG_YES : FLAG_NO;
    faces = settings.Faces();
}

}  // namespace gin
