// The settings store: defaults, persistence, where the file lies, and what
// becomes of damaged, unreadable and out-of-range values.
#include <QFile>
#include <QtTest>

#include "DialogTestSupport.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"

using gin::ClientSettings;

namespace {

// Replaces whatever the file held. The QFile is closed on return, so the bytes are on disk before
// a caller opens the path as a settings store. A failed open marks the running test as failed but
// returns only from this helper.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// All thirteen values as one comparable row.
struct Values {
    // These fields are filled by position in Read, kDefaults and the chosen row of
    // everyValueIsStoredAndReadBack, so a new or moved field must take the same place in those
    // three lists. A swap of two int fields would still compile.
    QString player, server;
    int mode, start, message, anim, sound, intRa, intRt, timeOut, rub, varGame, scoreGame;
    bool operator==(const Values&) const = default;
};

// Goes through the public getters, so a comparison covers the range checks as well as the stored
// text. Level, ResumeGrace and HomePage are not part of the row and are tested on their own.
Values Read(const ClientSettings& s) {
    return {s.Player(), s.Server(), s.Mode(),    s.Start(), s.Message(), s.Anim(),     s.Sound(),
            s.IntRa(),  s.IntRt(),  s.TimeOut(), s.Rub(),   s.VarGame(), s.ScoreGame()};
}

// What a store must report when nothing usable is stored. By position: both texts empty, mode,
// start and message 0, anim 200, sound 254, intRa 5, intRt 10000, timeOut 0, rub 53, varGame and
// scoreGame 0.
const Values kDefaults{QString(), QString(), 0, 0, 0, 200, 254, 5, 10000, 0, 53, 0, 0};

}  // namespace

// The tests share one temporary folder and stay apart by using different file names in it. Where a
// slot has a partner ending in _data, Qt Test runs it once for each row that partner adds.
class SettingsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Runs once, before the first test. A store opened without a path lies in a file named after
    // the application, so the name has to be settled before everyValueIsStoredAndReadBack opens
    // one.
    void initTestCase() { ClientSettings::SetApplicationNameFromProgram(); }

    // A missing file is an ordinary first start, not damage, so WasCorrupt stays false. The last
    // check runs while the object is still alive: opening and reading a store must not create its
    // file.
    void defaultsWhenNothingIsStored() {
        const ClientSettings settings(temp_.File(QStringLiteral("absent.conf")));
        QVERIFY(Read(settings) == kDefaults);
        QVERIFY(!settings.WasCorrupt());
        QVERIFY(!QFile::exists(temp_.File(QStringLiteral("absent.conf"))));
    }

    // The chosen values all differ from kDefaults, for example sound 255 against 254 and rub 57
    // against 53, so a setter that stored nothing would show up as a default in the comparison.
    void everyValueIsStoredAndReadBack() {
        const Values chosen{QStringLiteral("Ann Smith"),
                            QStringLiteral("gin.example.org"),
                            2,
                            1,
                            1,
                            350,
                            255,
                            10,
                            30000,
                            60000,
                            57,
                            1,
                            3};
        {
            // The block ends this object's life before the values are read back through a second
            // one, so they cannot come from members of the object that set them.
            ClientSettings settings;
            settings.SetPlayer(chosen.player);
            settings.SetServer(chosen.server);
            settings.SetMode(chosen.mode);
            settings.SetStart(chosen.start);
            settings.SetMessage(chosen.message);
            settings.SetAnim(chosen.anim);
            settings.SetSound(chosen.sound);
            settings.SetIntRa(chosen.intRa);
            settings.SetIntRt(chosen.intRt);
            settings.SetTimeOut(chosen.timeOut);
            settings.SetRub(chosen.rub);
            settings.SetVarGame(chosen.varGame);
            settings.SetScoreGame(chosen.scoreGame);
        }
        const ClientSettings again;
        QVERIFY(Read(again) == chosen);

        // The user's store: organisation Velmora, the program's name, group
        // "Names", here inside the temporary folder.
        const QString expected = temp_.Path() + QStringLiteral("/Velmora/") +
                                 QCoreApplication::applicationName() + QStringLiteral(".conf");
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("dialogs_settings_test"));
        QCOMPARE(again.FileName(), expected);
        // Reading the file with a plain QSettings pins the group and key names as they stand on
        // disk. Getters and setters that agreed on a wrong key would still pass the comparison
        // above.
        QSettings raw(expected, QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Names/Player")).toString(), chosen.player);
        QCOMPARE(raw.value(QStringLiteral("Names/IntRt")).toInt(), 30000);
    }

    // A row gives one line of the file, the key whose getter is asked and the value it must
    // return. Line and key may differ: "Level absent" stores only Anim=200 and then asks for
    // Level.
    void storedTextIsCheckedValueByValue_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");
        // In range: taken as stored.
        QTest::newRow("Anim 50") << QByteArray("Anim=50") << "Anim" << 50;
        QTest::newRow("Anim 100 (no menu item, still usable)") << QByteArray("Anim=100") << "Anim" << 100;
        QTest::newRow("TimeOut 15000") << QByteArray("TimeOut=15000") << "TimeOut" << 15000;
        // Here 0 is a valid stored value as well as the default. The rows for 1 and -15000 show
        // that other small or negative numbers fall back to it.
        QTest::newRow("TimeOut 0") << QByteArray("TimeOut=0") << "TimeOut" << 0;
        QTest::newRow("Rub 58") << QByteArray("Rub=58") << "Rub" << 58;
        QTest::newRow("IntRa 2") << QByteArray("IntRa=2") << "IntRa" << 2;
        // Kept although no button or item matches: the dialogs and menus show
        // such values as nothing marked.
        QTest::newRow("Mode 7") << QByteArray("Mode=7") << "Mode" << 7;
        QTest::newRow("ScoreGame 9") << QByteArray("ScoreGame=9") << "ScoreGame" << 9;
        QTest::newRow("Sound 3") << QByteArray("Sound=3") << "Sound" << 3;
        // Out of the workable range: the default.
        QTest::newRow("Anim 5000") << QByteArray("Anim=5000") << "Anim" << 200;
        QTest::newRow("Anim -1") << QByteArray("Anim=-1") << "Anim" << 200;
        QTest::newRow("IntRt 0") << QByteArray("IntRt=0") << "IntRt" << 10000;
        QTest::newRow("IntRt 10") << QByteArray("IntRt=10") << "IntRt" << 10000;
        QTest::newRow("IntRa 0") << QByteArray("IntRa=0") << "IntRa" << 5;
        QTest::newRow("IntRa 1000") << QByteArray("IntRa=1000") << "IntRa" << 5;
        QTest::newRow("TimeOut 1") << QByteArray("TimeOut=1") << "TimeOut" << 0;
        QTest::newRow("TimeOut -15000") << QByteArray("TimeOut=-15000") << "TimeOut" << 0;
        // With the row for 58 above, 52 and 59 mark both ends of the range: 53 to 58 is usable,
        // and one step outside on either side gives the default 53.
        QTest::newRow("Rub 52") << QByteArray("Rub=52") << "Rub" << 53;
        QTest::newRow("Rub 59") << QByteArray("Rub=59") << "Rub" << 53;
        // 99999999999 is above 2147483647, the largest 32-bit int. It must count as no number and
        // give 0, not wrap round to some other mode.
        QTest::newRow("Mode beyond 32 bits") << QByteArray("Mode=99999999999") << "Mode" << 0;
        // Not a number: the default.
        QTest::newRow("Anim words") << QByteArray("Anim=fast") << "Anim" << 200;
        QTest::newRow("Sound empty") << QByteArray("Sound=") << "Sound" << 254;
        // In an INI file QSettings splits an unquoted comma into a string list, so this value is
        // not a number and neither of its parts may be taken. The default 10000 equals the second
        // part only by coincidence.
        QTest::newRow("IntRt list") << QByteArray("IntRt=5000, 10000") << "IntRt" << 10000;
        // The computer opponent's level: 0 or 1, anything else standard.
        QTest::newRow("Level 1") << QByteArray("Level=1") << "Level" << 1;
        QTest::newRow("Level 0") << QByteArray("Level=0") << "Level" << 0;
        QTest::newRow("Level 2") << QByteArray("Level=2") << "Level" << 0;
        QTest::newRow("Level -1") << QByteArray("Level=-1") << "Level" << 0;
        QTest::newRow("Level words") << QByteArray("Level=expert") << "Level" << 0;
        QTest::newRow("Level absent") << QByteArray("Anim=200") << "Level" << 0;
        // The wait for a lost opponent: three minutes unless chosen; 0 is
        // "do not wait", a wait of less than ten seconds is none a person
        // could come back within, and one of more than an hour holds the
        // table for nothing.
        QTest::newRow("ResumeGrace absent") << QByteArray("Anim=200") << "ResumeGrace" << 180000;
        // Zero is accepted although it lies below the ten-second minimum, so it is a case apart
        // from the range. Values are milliseconds: 600000 is ten minutes and is kept, while 5000
        // and 7200000 fall outside and give 180000.
        QTest::newRow("ResumeGrace 0") << QByteArray("ResumeGrace=0") << "ResumeGrace" << 0;
        QTest::newRow("ResumeGrace 600000") << QByteArray("ResumeGrace=600000") << "ResumeGrace" << 600000;
        QTest::newRow("ResumeGrace 5000") << QByteArray("ResumeGrace=5000") << "ResumeGrace" << 180000;
        QTest::newRow("ResumeGrace -60000") << QByteArray("ResumeGrace=-60000") << "ResumeGrace" << 180000;
        QTest::newRow("ResumeGrace 2 hours") << QByteArray("ResumeGrace=7200000") << "ResumeGrace" << 180000;
        QTest::newRow("Rub damaged variant")
            << QByteArray("Rub=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18\\xff)") << "Rub" << 53;
    }

    // Writes the row's line under [Names], opens the file as a store and compares one getter. A
    // bad value alone does not make the file corrupt: WasCorrupt must stay false in the rows that
    // expect a default, too.
    void storedTextIsCheckedValueByValue() {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        QFETCH(int, expected);
        // A file of its own per row: QSettings keeps a parsed file while its
        // size and time stay the same, and "Level=1" and "Level=0" match in both.
        const QString path = temp_.File(QString::number(qHash(QString(QTest::currentDataTag()))) + ".conf");
        WriteFile(path, "[Names]\n" + line + "\n");
        const ClientSettings settings(path);
        QVERIFY(!settings.WasCorrupt());
        // Maps the key column to the getter to call. A row with a key not listed here makes at()
        // throw, so a new key needs an entry in this map as well.
        const std::map<QString, int (ClientSettings::*)() const> getters{
            {"Mode", &ClientSettings::Mode},   {"Anim", &ClientSettings::Anim},
            {"Sound", &ClientSettings::Sound}, {"IntRa", &ClientSettings::IntRa},
            {"IntRt", &ClientSettings::IntRt}, {"TimeOut", &ClientSettings::TimeOut},
            {"Rub", &ClientSettings::Rub},     {"ScoreGame", &ClientSettings::ScoreGame},
            {"Level", &ClientSettings::Level}, {"ResumeGrace", &ClientSettings::ResumeGrace}};
        QCOMPARE((settings.*getters.at(key))(), expected);
    }

    // Neither value is plain text: Player holds a damaged variant, and the unquoted comma turns
    // Server into a list. Both must read as empty, not as the raw characters or as the first part
    // "a".
    void textValuesThatAreNoTextReadEmpty() {
        const QString path = temp_.File(QStringLiteral("text.conf"));
        WriteFile(path, "[Names]\nPlayer=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18\\xff)\nServer=a, b\n");
        const ClientSettings settings(path);
        QCOMPARE(settings.Player(), QString());
        QCOMPARE(settings.Server(), QString());
    }

    void aDamagedFileMeansDefaultsAndIsRewrittenClean() {
        const QString path = temp_.File(QStringLiteral("damaged.conf"));
        // The group header lacks its closing bracket. The lines after it are well formed, yet none
        // of them may be used: Anim must read 200, not 50, and Rub 53, not 55.
        WriteFile(path, "[Names\nPlayer=Mallory\nAnim=50\nRub=55\n");
        {
            ClientSettings settings(path);
            QVERIFY(settings.WasCorrupt());
            QVERIFY(Read(settings) == kDefaults);
            // Storing one value has to replace the damaged file with a readable one. Afterwards
            // only anim differs from the defaults, so neither Mallory nor Rub=55 survived the
            // rewrite.
            settings.SetAnim(350);
        }
        const ClientSettings again(path);
        QVERIFY(!again.WasCorrupt());
        Values expected = kDefaults;
        expected.anim = 350;
        QVERIFY(Read(again) == expected);
    }

    void binaryRubbishMeansDefaults() {
        const QString path = temp_.File(QStringLiteral("rubbish.conf"));
        QByteArray bytes;
        // The bytes follow a fixed formula, so a failure can be repeated. It starts 13, 252, and
        // because 7919 is odd each run of 256 bytes holds every byte value once, zero and line
        // ends included.
        for (int i = 0; i < 4096; ++i) bytes.append(static_cast<char>((i * 7919 + 13) % 256));
        WriteFile(path, bytes);
        ClientSettings settings(path);
        QVERIFY(Read(settings) == kDefaults);
        settings.SetRub(56);  // must not crash, whatever becomes of the file
        // A second object reads the value while the first still exists, so a stored value must be
        // visible to other objects without waiting for the first one's destructor.
        QCOMPARE(ClientSettings(path).Rub(), 56);
    }

    void anUnreadableStoreMeansDefaults() {
        // A folder where the file should be: it can be neither read nor
        // written (even by root, unlike a file without permissions).
        const QString path = temp_.File(QStringLiteral("folder.conf"));
        QVERIFY(QDir().mkpath(path));
        ClientSettings settings(path);
        QVERIFY(Read(settings) == kDefaults);
        // Setting values on a store that cannot be written must simply return. The last check
        // makes sure that the folder was not replaced by a file on the way.
        settings.SetPlayer(QStringLiteral("Ann"));
        settings.SetAnim(50);
        QVERIFY(QFileInfo(path).isDir());
    }

    // Only http and https addresses with a host are taken; anything else gives the built-in
    // address. The "absent" row stores an empty line, so its group has no HomePage key.
    void homePageTakesOnlyWebAddresses_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        const QString fallback = QString::fromLatin1(gin::HOME_PAGE_URL);
        QTest::newRow("absent") << QByteArray() << fallback;
        QTest::newRow("https") << QByteArray("HomePage=https://games.example.net/gin")
                               << "https://games.example.net/gin";
        QTest::newRow("http") << QByteArray("HomePage=http://games.example.net/")
                              << "http://games.example.net/";
        QTest::newRow("file") << QByteArray("HomePage=file:///etc/passwd") << fallback;
        QTest::newRow("program") << QByteArray("HomePage=/usr/bin/xterm") << fallback;
        QTest::newRow("no host") << QByteArray("HomePage=https://") << fallback;
    }

    void homePageTakesOnlyWebAddresses() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        // The rows share one file, which works with QSettings' cache because their lines differ in
        // length, and so does the file size. A new row needs a length of its own or a separate
        // file.
        const QString path = temp_.File(QStringLiteral("home.conf"));
        WriteFile(path, "[Names]\n" + stored + "\n");
        QCOMPARE(ClientSettings(path).HomePage(), expected);
    }

  private:
    // Built with the test object, before any test runs, so the settings paths already point into
    // the folder when the first store is opened. The folder is removed when this member is
    // destroyed.
    gin::test::TemporarySettings temp_;
};

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
