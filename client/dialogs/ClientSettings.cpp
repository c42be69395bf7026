#include "client/dialogs/ClientSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <cstring>

#include "client/dialogs/DialogTexts.h"

namespace gin {

namespace {

// Default and accepted range of every integer value. A stored number outside
// the range reads as the default: the ranges keep out what would break the
// program (a resend or keep-alive interval that floods the network, a pause
// that freezes play, a card back that does not exist), while values that only
// leave a menu item or dialog button unmarked stay as they are.
struct IntegerSetting {
    const char* key;
    int defaultValue;
    int minimum;
    int maximum;
    bool zeroAllowed;  // 0 is accepted even below the minimum
};

constexpr int kAny = 0x7fffffff;

constexpr IntegerSetting kIntegers[] = {
    {SETTING_MODE, 0, -kAny, kAny, true},
    {SETTING_START, 0, -kAny, kAny, true},
    {SETTING_MESSAGE, 0, -kAny, kAny, true},
    {SETTING_ANIM, 200, 0, 1000, true},
    {SETTING_ZOOM, 100, 100, 200, false},
    {SETTING_SOUND, 254, -kAny, kAny, true},
    {SETTING_INT_RA, 5, 1, 50, false},
    {SETTING_INT_RT, 10000, 1000, 120000, false},
    {SETTING_TIME_OUT, 0, 1000, 3600000, true},
    {SETTING_RESUME_GRACE, kDefaultResumeGraceMs, 10000, 3600000, true},
    {SETTING_RUB, 53, 53, 58, false},
    {SETTING_VAR_GAME, 0, -kAny, kAny, true},
    {SETTING_SCORE_GAME, 0, -kAny, kAny, true},
    {SETTING_LEVEL, LEVEL_STANDARD, LEVEL_STANDARD, LEVEL_EXPERT, true},
};

const IntegerSetting& Find(const char* key) {
    for (const IntegerSetting& setting : kIntegers) {
        if (std::strcmp(setting.key, key) == 0) return setting;
    }
    return kIntegers[0];  // not reached: every caller names a key of the table
}

}  // namespace

void ClientSettings::SetApplicationNameFromProgram() {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (!program.isEmpty()) QCoreApplication::setApplicationName(program);
}

ClientSettings::ClientSettings()
    : store_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                         QString::fromLatin1(ORGANIZATION),
                                         QCoreApplication::applicationName())) {
    Open();
}

ClientSettings::ClientSettings(const QString& fileName)
    : store_(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {
    Open();
}

ClientSettings::~ClientSettings() = default;

void ClientSettings::Open() {
    if (store_->status() == QSettings::FormatError) {
        // What little the parser made of a damaged file is not to be trusted:
        // start from the defaults, and let the next change write a clean file.
        corrupt_ = true;
        store_->clear();
    }
    store_->beginGroup(QString::fromLatin1(GROUP));
}

QString ClientSettings::FileName() const {
    return store_->fileName();
}

int ClientSettings::Integer(const char* key) const {
    const IntegerSetting& setting = Find(key);
    const QVariant value = store_->value(QString::fromLatin1(key));
    if (!value.isValid()) return setting.defaultValue;
    // The INI file keeps numbers as text; anything that is not a plain
    // decimal number (a list, a damaged variant, words) is no value at all.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int &&
        value.typeId() != QMetaType::LongLong) {
        return setting.defaultValue;
    }
    bool ok = false;
    const qlonglong number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                  : value.toLongLong(&ok);
    if (!ok) return setting.defaultValue;
    if (number == 0 && setting.zeroAllowed) return 0;
    if (number < setting.minimum || number > setting.maximum) return setting.defaultValue;
    return static_cast<int>(number);
}

QString ClientSettings::Text(const char* key) const {
    const QVariant value = store_->value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString) return QString();
    return value.toString();
}

void ClientSettings::Store(const char* key, const QVariant& value) {
    store_->setValue(QString::fromLatin1(key), value);
    store_->sync();
}

QString ClientSettings::Player() const {
    return Text(SETTING_PLAYER);
}
void ClientSettings::SetPlayer(const QString& name) {
    Store(SETTING_PLAYER, name);
}
int ClientSettings::Mode() const {
    return Integer(SETTING_MODE);
}
void ClientSettings::SetMode(int mode) {
    Store(SETTING_MODE, mode);
}
QString ClientSettings::Server() const {
    return Text(SETTING_SERVER);
}
void ClientSettings::SetServer(const QString& address) {
    Store(SETTING_SERVER, address);
}
int ClientSettings::Start() const {
    return Integer(SETTING_START);
}
void ClientSettings::SetStart(int value) {
    Store(SETTING_START, value);
}
int ClientSettings::Message() const {
    return Integer(SETTING_MESSAGE);
}
void ClientSettings::SetMessage(int value) {
    Store(SETTING_MESSAGE, value);
}
int ClientSettings::Anim() const {
    return Integer(SETTING_ANIM);
}
void ClientSettings::SetAnim(int ms) {
    Store(SETTING_ANIM, ms);
}
int ClientSettings::Level() const {
    return Integer(SETTING_LEVEL) == LEVEL_EXPERT ? LEVEL_EXPERT : LEVEL_STANDARD;
}
void ClientSettings::SetLevel(int level) {
    Store(SETTING_LEVEL, level);
}
QString ClientSettings::Faces() const {
    const QString faces = Text(SETTING_FACES);
    if (faces == QLatin1String(FACES_PLAIN)) return faces;
    // It becomes part of a path: a deck's directory name, nothing more.
    static const QRegularExpression deckId(QStringLiteral("^svg-[A-Za-z0-9_.-]{1,64}$"));
    if (!deckId.match(faces).hasMatch() || faces.contains(QLatin1String("..")))
        return QString::fromLatin1(FACES_DEFAULT);
    return faces;
}
void ClientSettings::SetFaces(const QString& faces) {
    Store(SETTING_FACES, faces);
}
QString ClientSettings::Language() const {
    const QString language = Text(SETTING_LANGUAGE);
    for (const char* code : {"en", "de", "fr"})
        if (language == QLatin1String(code)) return language;
    return QString();
}
void ClientSettings::SetLanguage(const QString& language) {
    Store(SETTING_LANGUAGE, language);
}
int ClientSettings::Zoom() const {
    const int percent = Integer(SETTING_ZOOM);
    return percent == 125 || percent == 150 || percent == 200 ? percent : 100;
}
void ClientSettings::SetZoom(int percent) {
    Store(SETTING_ZOOM, percent);
}
bool ClientSettings::HasZoom() const {
    return store_->contains(QString::fromLatin1(SETTING_ZOOM));
}
QByteArray ClientSettings::Window() const {
    return QByteArray::fromBase64(Text(SETTING_WINDOW).toLatin1());
}
void ClientSettings::SetWindow(const QByteArray& geometry) {
    Store(SETTING_WINDOW, QString::fromLatin1(geometry.toBase64()));
}
int ClientSettings::Sound() const {
    return Integer(SETTING_SOUND);
}
void ClientSettings::SetSound(int value) {
    Store(SETTING_SOUND, value);
}
int ClientSettings::IntRa() const {
    return Integer(SETTING_INT_RA);
}
void ClientSettings::SetIntRa(int attempts) {
    Store(SETTING_INT_RA, attempts);
}
int ClientSettings::IntRt() const {
    return Integer(SETTING_INT_RT);
}
void ClientSettings::SetIntRt(int ms) {
    Store(SETTING_INT_RT, ms);
}
int ClientSettings::TimeOut() const {
    return Integer(SETTING_TIME_OUT);
}
void ClientSettings::SetTimeOut(int ms) {
    Store(SETTING_TIME_OUT, ms);
}
int ClientSettings::ResumeGrace() const {
    return Integer(SETTING_RESUME_GRACE);
}
void ClientSettings::SetResumeGrace(int ms) {
    Store(SETTING_RESUME_GRACE, ms);
}
int ClientSettings::Rub() const {
    return Integer(SETTING_RUB);
}
void ClientSettings::SetRub(int back) {
    Store(SETTING_RUB, back);
}
int ClientSettings::VarGame() const {
    return Integer(SETTING_VAR_GAME);
}
void ClientSettings::SetVarGame(int value) {
    Store(SETTING_VAR_GAME, value);
}
int ClientSettings::ScoreGame() const {
    return Integer(SETTING_SCORE_GAME);
}
void ClientSettings::SetScoreGame(int value) {
    Store(SETTING_SCORE_GAME, value);
}

QString ClientSettings::HomePage() const {
    // The address is handed to the desktop's URL handler, so only a web
    // address is taken from the file; anything else could start another
    // program.
    const QUrl url(Text(SETTING_HOME_PAGE), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
        !url.host().isEmpty()) {
        return url.toString();
    }
    return QString::fromLatin1(HOME_PAGE_URL);
}

}  // namespace gin
