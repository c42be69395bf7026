// The stored settings of the gin client.
//
// They live in a QSettings store of organisation "Velmora" and application the
// program file's name, group "Names": on Linux the file
// $XDG_CONFIG_HOME/Velmora/<program>.conf (usually ~/.config/Velmora/gin.conf).
// Every value has a default. A missing or unreadable file gives the defaults;
// so does a file that cannot be parsed, which is then rewritten cleanly with
// the next change. A stored value that is not a number where one is expected,
// or a number outside the range this program can work with, also reads as its
// default (see the table in ClientSettings.cpp). Every setter stores at once.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "autoplayer/BotLevel.h"

class QSettings;

namespace gin {

// Names of the stored values.
inline constexpr const char* SETTING_PLAYER = "Player";
inline constexpr const char* SETTING_MODE = "Mode";
inline constexpr const char* SETTING_SERVER = "Server";
inline constexpr const char* SETTING_START = "Start";
inline constexpr const char* SETTING_MESSAGE = "Message";
inline constexpr const char* SETTING_ANIM = "Anim";
inline constexpr const char* SETTING_ZOOM = "Zoom";
inline constexpr const char* SETTING_SOUND = "Sound";
inline constexpr const char* SETTING_INT_RA = "IntRa";
inline constexpr const char* SETTING_INT_RT = "IntRt";
inline constexpr const char* SETTING_TIME_OUT = "TimeOut";
inline constexpr const char* SETTING_RUB = "Rub";
inline constexpr const char* SETTING_VAR_GAME = "VarGame";
inline constexpr const char* SETTING_SCORE_GAME = "ScoreGame";
inline constexpr const char* SETTING_HOME_PAGE = "HomePage";
inline constexpr const char* SETTING_LEVEL = "Level";
inline constexpr const char* SETTING_WINDOW = "Window";
inline constexpr const char* SETTING_FACES = "Faces";
inline constexpr const char* SETTING_LANGUAGE = "Language";
inline constexpr const char* SETTING_RESUME_GRACE = "ResumeGrace";

// How long a match waits for an opponent whose connection was lost to come
// back (setting ResumeGrace, ms): three minutes unless the player chose
// otherwise; 0 ends the match at once, as a lost link always did.
inline constexpr int kDefaultResumeGraceMs = 180000;

// The card faces (setting Faces): the id of a KDE SVG deck, or the drawn faces.
inline constexpr const char* FACES_DEFAULT = "svg-standard";
inline constexpr const char* FACES_PLAIN = "plain";

// Levels of the computer opponent (setting Level): the BotLevel values.
inline constexpr int LEVEL_STANDARD = static_cast<int>(BotLevel::Standard);
inline constexpr int LEVEL_EXPERT = static_cast<int>(BotLevel::Expert);

// Start modes (setting Mode), in the order of the start dialog's buttons.
inline constexpr int MODE_SERVE = 0;   // "As the Game Server"
inline constexpr int MODE_JOIN = 1;    // "Connect to the Game Server"
inline constexpr int MODE_LOOKUP = 2;  // "Connect through the Velmora Server"
// Through the lobby with an invite code; stored as MODE_LOOKUP.
inline constexpr int MODE_HOST = 3;    // "Host a game online": the lobby gives a code
inline constexpr int MODE_INVITE = 4;  // "Join a friend's game": the code from the friend
inline constexpr int MODE_NONE = -1;   // no button marked

class ClientSettings {
  public:
    static constexpr const char* ORGANIZATION = "Velmora";
    static constexpr const char* GROUP = "Names";

    // Sets QCoreApplication's application name to the executable's file name
    // without its extension, which names the settings file. main() calls it
    // right after creating the application object.
    static void SetApplicationNameFromProgram();

    // The user's settings of this program (organisation "Velmora",
    // application QCoreApplication::applicationName()).
    ClientSettings();
    // The settings in the given INI file instead (tests and tools).
    explicit ClientSettings(const QString& fileName);
    ~ClientSettings();
    ClientSettings(const ClientSettings&) = delete;
    ClientSettings& operator=(const ClientSettings&) = delete;

    // The file behind the store.
    QString FileName() const;
    // True when the file existed but could not be parsed; its contents were
    // ignored.
    bool WasCorrupt() const { return corrupt_; }

    // The player's name last entered; default empty.
    QString Player() const;
    void SetPlayer(const QString& name);
    // Start mode MODE_SERVE, MODE_JOIN or MODE_LOOKUP; default 0. Any other
    // stored number is returned as it is (the start dialog then marks none).
    int Mode() const;
    void SetMode(int mode);
    // Server name, IP address or dispatcher address last entered; default empty.
    QString Server() const;
    void SetServer(const QString& address);
    // Start notice: 0 on, anything else off; default 0.
    int Start() const;
    void SetStart(int value);
    // Message notice: 0 on, anything else off; default 0.
    int Message() const;
    void SetMessage(int value);
    // Pause between movement steps in ms (menu values 50, 200, 350); default 200.
    int Anim() const;
    void SetAnim(int ms);
    // The table size in percent: 100, 125, 150 or 200 (anything else reads as 100).
    int Zoom() const;
    void SetZoom(int percent);
    // Whether a table size was ever stored (not on the first start).
    bool HasZoom() const;
    // The main window's place and size as it was closed last
    // (QWidget::saveGeometry, kept as base64 text); empty when none.
    QByteArray Window() const;
    void SetWindow(const QByteArray& geometry);
    // Sound effects: 254 on, anything else off; default 254.
    int Sound() const;
    void SetSound(int value);
    // Attempt limit for one frame (menu values 2, 5, 10); default 5.
    int IntRa() const;
    void SetIntRa(int attempts);
    // Resend interval in ms (menu values 5000, 10000, 20000, 30000); default 10000.
    int IntRt() const;
    void SetIntRt(int ms);
    // Online autocheck interval in ms, 0 none (menu values 0, 15000, 30000,
    // 60000); default 0.
    int TimeOut() const;
    void SetTimeOut(int ms);
    // How long a lost connection is waited for in ms, 0 not at all (menu
    // values 0, 60000, 180000, 600000); default kDefaultResumeGraceMs.
    int ResumeGrace() const;
    void SetResumeGrace(int ms);
    // Card back, picture 53 to 58; default 53.
    int Rub() const;
    void SetRub(int back);
    // Variation: 0 simple (gin needed to knock), anything else standard; default 0.
    int VarGame() const;
    void SetVarGame(int value);
    // Play-to score: 0 100, 1 150, 2 300, 3 500 points; default 0. Any other
    // stored number is returned as it is (no button marked, play-to unchanged).
    int ScoreGame() const;
    void SetScoreGame(int value);
    // The computer opponent F2 starts: LEVEL_STANDARD or LEVEL_EXPERT;
    // anything else reads as LEVEL_STANDARD, the default.
    int Level() const;
    void SetLevel(int level);
    // The card faces: the directory name of a KDE SVG deck ("svg-oxygen") or
    // FACES_PLAIN for the drawn faces; default FACES_DEFAULT. A stored text
    // that is neither a plain directory name nor FACES_PLAIN reads as the
    // default (the table falls back to it as well when the deck is missing).
    QString Faces() const;
    void SetFaces(const QString& faces);
    // The language chosen under Options: "en", "de" or "fr", read at the
    // next start; empty (the default, and for any other value) for the
    // system's language.
    QString Language() const;
    void SetLanguage(const QString& language);

    // The maker's home page: the stored "HomePage" value when it is an http or
    // https address, otherwise HOME_PAGE_URL. Read only; the program never
    // writes it.
    QString HomePage() const;

  private:
    void Open();
    int Integer(const char* key) const;
    QString Text(const char* key) const;
    void Store(const char* key, const QVariant& value);

    std::unique_ptr<QSettings> store_;
    bool corrupt_ = false;
};

}  // namespace gin
