// Plays the program's short sound effects ("card.wav" and the others) by file
// name, asynchronously, with QSoundEffect.
//
// The files are read from one folder: by default the "sounds" data folder
// found beside the program (see FindDataFolder). A name that is not a plain
// file name, a file that is missing, a folder that was not found or a machine
// without an audio output make Play do nothing at all: no error, no message.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSoundEffect;

class SoundPlayer : public QObject {
    Q_OBJECT
  public:
    // Uses the "sounds" data folder found beside the program.
    explicit SoundPlayer(QObject* parent = nullptr);
    // Uses the given folder (tests and tools).
    SoundPlayer(const QString& folder, QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Starts playing the named file, such as "card.wav", and returns at once.
    // Returns true when a sound was started, false when it stays silent. A
    // sound that is still playing is started again from its beginning.
    bool Play(const QString& fileName);

    // The folder the files are read from, empty when none was found.
    QString Folder() const { return folder_; }

    // True when the machine has an audio output to play to.
    static bool AudioAvailable();

  private:
    QString folder_;
    QHash<QString, QSoundEffect*> effects_;
};
