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

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Drops the sound server's complaint that it cannot be reached, which is
// what a machine without audio says when asked for its outputs; everything
// else goes on to the handler that was installed before.
void QuietAudioProbe(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("PulseAudioService:"))) return;
    if (g_previousHandler) g_previousHandler(type, context, text);
}

}  // namespace

bool SoundPlayer::AudioAvailable() {
    // Asked once per run: the answer decides whether sound effects are
    // created at all, so a machine without audio stays silent.
    static const bool available = [] {
        g_previousHandler = qInstallMessageHandler(QuietAudioProbe);
        const bool any = !QMediaDevices::audioOutputs().isEmpty();
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
        return any;
    }();
    return available;
}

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
