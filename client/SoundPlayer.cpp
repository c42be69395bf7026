#include "SoundPlayer.h"

#include "ClientResources.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

SoundPlayer::SoundPlayer(QObject* parent) : SoundPlayer(FindDataFolder(QStringLiteral("sounds")), parent) {}

SoundPlayer::SoundPlayer(const QString& folder, QObject* parent) : QObject(parent), folder_(folder) {}

SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::AudioAvailable() { return !QMediaDevices::audioOutputs().isEmpty(); }

bool SoundPlayer::Play(const QString& fileName) {
    // Only a plain file name inside the sounds folder is played.
    if (folder_.isEmpty() || fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
        fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String("..") ||
        fileName == QLatin1String(".")) {
        return false;
    }
    QSoundEffect* effect = effects_.value(fileName, nullptr);
    if (!effect) {
        const QFileInfo file(folder_ + QLatin1Char('/') + fileName);
        if (!file.isFile() || !file.isReadable()) return false;
        if (!AudioAvailable()) return false;
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
        effects_.insert(fileName, effect);
    }
    if (effect->status() == QSoundEffect::Error) return false;
    effect->stop();
    effect->play();
    return true;
}
