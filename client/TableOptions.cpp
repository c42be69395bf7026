// TableOptions: the options as stored.
#include "client/TableOptions.h"

#include "client/CardImages.h"
#include "client/dialogs/ClientSettings.h"

namespace gin {

void TableOptions::Load(const ClientSettings& settings, int levelOverride) {
    startNotice = settings.Start();
    messageNotice = settings.Message();
    animDelay = settings.Anim();
    // Zero counts as a given level; any negative override falls back to the stored one.
    level = levelOverride >= 0 ? levelOverride : settings.Level();
    autocheck = settings.TimeOut();
    // Any stored value other than FLAG_YES becomes FLAG_NO.
    sound = settings.Sound() == FLAG_YES ? FLAG_YES : FLAG_NO;
    faces = settings.Faces();
}

void TableOptions::ChooseFaceDeck(const std::function<bool(const QString& deckPath)>& use) {
    // FACES_PLAIN is passed on as an empty id; `faces` itself stays unchanged, so Load must have
    // set it first.
    faceDeckInUse = CardImages::ChooseDeck(faces == QLatin1String(FACES_PLAIN) ? QString() : faces, use);
}

}  // namespace gin
