// The program's languages: every translation finished and keeping what the
// code fills in or the keyboard needs (placeholders, mnemonics, line breaks,
// markup); the choice of language; English exactly as written, German and
// French when chosen.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/Languages.h"
#include "client/TableWindow.h"

using namespace gin;
using namespace gin::test;

namespace {

// Checks the translations at two levels: the .ts files read as plain XML, and the texts a running
// window shows. ReadTs turns a file into entries, and Kept reduces a text to the parts a
// translation may not lose, so that source and translation can be compared as lists. MenuTexts and
// the menu tests walk the actions of a real TableWindow built in a simulated world. The installed
// language outlives a single test, so cleanup puts English back after each one; the menu check
// depends on that, because it looks up the shown texts among the sources.
struct Entry {
    QString source;
    QString translation;
    QString type;  // "unfinished", "obsolete", "vanished" or empty
};

// Gives an empty list for a file that cannot be opened or is not well formed. Callers must not
// take an empty list for a good file: a loop over it finds no faults.
QList<Entry> ReadTs(const QString& path) {
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    QXmlStreamReader xml(&file);
    Entry current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("source")) {
            // Starting a fresh entry at each source drops the type and translation of the message
            // before.
            current = Entry{xml.readElementText(), {}, {}};
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes go first: readElementText moves the reader on to the end tag, where
            // they are no longer available. It also raises an error on a child element, so a
            // translation with nested tags makes the whole file read as empty.
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            current.translation = xml.readElementText();
            entries << current;
        }
    }
    // After an error the entries read so far are thrown away, so half a file cannot pass for a
    // whole one.
    return xml.hasError() ? QList<Entry>{} : entries;
}

// What a translation must keep of its source: the placeholders (in any
// order), the number of mnemonics and line breaks, and the markup tags in
// order.
QStringList Kept(const QString& text) {
    QStringList placeholders;
    // One digit is matched, so "%12" counts as "%1" followed by text.
    for (const auto& m : QRegularExpression(QStringLiteral("%\\d")).globalMatch(text))
        placeholders << m.captured();
    // Sorted because word order differs between languages: "%1 of %2" and "%2 von %1" both give
    // "%1,%2".
    placeholders.sort();
    QStringList tags;
    for (const auto& m : QRegularExpression(QStringLiteral("<[^>]*>")).globalMatch(text))
        tags << m.captured();
    // A doubled ampersand is a literal one and &quot; is markup, so both are removed from a copy
    // before counting: "Save && &Quit" has one mnemonic. Any other entity would still count as
    // one.
    const int mnemonics =
        int(QString(text).remove(QStringLiteral("&&")).remove(QStringLiteral("&quot;")).count('&'));
    return {placeholders.join(','), QString::number(mnemonics), QString::number(text.count('\n')),
            tags.join(QString())};
}

// Goes depth first: a submenu's title, then its items, then the next title. The order is fixed by
// the menus alone, so the lists of two windows can be compared place by place.
QStringList MenuTexts(TableWindow& w) {
    QStringList texts;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->isSeparator()) continue;
            texts << a->text();
            if (a->menu()) walk(a->menu()->actions());
        }
    };
    walk(w.menuBar()->actions());
    return texts;
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test runs this after every test function and data row, also when a check failed and
    // returned early.
    void cleanup() { InstallTranslations(QStringLiteral("en")); }

    void everyEntryFinishedAndKept_data() {
        QTest::addColumn<QString>("file");
        const QDir dir(QStringLiteral(GIN_SOURCE_DIR "/translations"));
        const QStringList files = dir.entryList({QStringLiteral("gin_*.ts")});
        // Without this a wrong directory would give no rows and so nothing to fail.
        QVERIFY(files.contains("gin_de.ts") && files.contains("gin_fr.ts"));
        for (const QString& f : files) QTest::newRow(qPrintable(f)) << dir.filePath(f);
    }
    void everyEntryFinishedAndKept() {
        QFETCH(QString, file);
        const QList<Entry> entries = ReadTs(file);
        // Catches the empty list ReadTs returns on failure, which would otherwise show no faults
        // below.
        QVERIFY2(entries.size() > 200, qPrintable(file));
        // Faults are collected rather than checked one by one, so a single run lists them all.
        QStringList faults;
        for (const Entry& e : entries) {
            // Any type mark counts, so obsolete and vanished entries have to be removed from the
            // file, not just left behind.
            if (!e.type.isEmpty() || e.translation.trimmed().isEmpty())
                faults << QStringLiteral("not finished: ") + e.source;
            // A text joined to another keeps the blank that joins them.
            else if (Kept(e.source) != Kept(e.translation) ||
                     (e.source.startsWith(' ') && !e.translation.startsWith(' ')) ||
                     (e.source.endsWith(' ') && !e.translation.endsWith(' ')))
                faults << QStringLiteral("changed: ") + e.source + QStringLiteral(" -> ") + e.translation;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void chooseLanguage_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("system German") << "" << QStringList{"de-DE", "en-US"} << "de";
        QTest::newRow("system French, underscore") << "" << QStringList{"fr_CA"} << "fr";
        // The order of the system's list decides: Spanish is passed over, and French is taken
        // because it stands before German.
        QTest::newRow("first one we have") << "" << QStringList{"es-ES", "fr-FR", "de-DE"} << "fr";
        QTest::newRow("none we have") << "" << QStringList{"ja-JP"} << "en";
        QTest::newRow("no system languages") << "" << QStringList{} << "en";
        QTest::newRow("setting English") << "en" << QStringList{"de-DE"} << "en";
        QTest::newRow("setting French") << "fr" << QStringList{"de-DE"} << "fr";
        // An unknown setting is treated like an empty one and falls through to the system's
        // languages, not straight to English.
        QTest::newRow("setting unknown") << "../x" << QStringList{"de-DE"} << "de";
    }
    void chooseLanguage() {
        QFETCH(QString, setting);
        QFETCH(QStringList, system);
        QFETCH(QString, chosen);
        QCOMPARE(ChooseLanguage(setting, system), chosen);
    }

    // Every menu item and its prompt is a text of the translation files
    // (which the test above holds finished), but the card decks' names and
    // the languages' own names.
    void menusAndPromptsAreTranslatable() {
        QSet<QString> sources;
        for (const Entry& e : ReadTs(QStringLiteral(GIN_SOURCE_DIR "/translations/gin_de.ts")))
            sources << e.source;
        QTemporaryDir dir;
        sim::SimWorld world;
        Side side(world, "10.0.0.1", dir.filePath("gin.conf"));
        TableWindow& w = side.window;
        QStringList missing;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            // The two menus with names of their own are recognised by an action they contain, not
            // by their titles.
            const bool ownNames = menu->actions().contains(w.Menus().ActionFor(CMD_FACES_PLAIN)) ||
                                  menu->actions().contains(w.Menus().ActionFor(CMD_LANGUAGE_EN));
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                const int command = a->data().isValid() ? a->data().toInt() : 0;
                // Even in those menus the plain faces and the system language are ordinary texts
                // and must be translatable.
                const bool named = ownNames && command != CMD_FACES_PLAIN && command != CMD_LANGUAGE_SYSTEM;
                if (!named && !sources.contains(a->text())) missing << a->text();
                // Emitting the signal stands in for the mouse and brings up the item's prompt,
                // which is then read from the first pane.
                Q_EMIT menu->hovered(a);
                const QString prompt = w.Status().PaneText(0);
                if (!prompt.isEmpty() && !sources.contains(prompt) && !(named && a->menu() == nullptr))
                    missing << prompt;
                if (a->menu()) walk(a->menu());
            }
        };
        // The walk checks only what is inside a menu, so the titles on the menu bar are checked
        // here.
        for (QAction* top : w.menuBar()->actions()) {
            if (!sources.contains(top->text())) missing << top->text();
            walk(top->menu());
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    // Names and chat lines in Chinese and with emoji have every glyph in
    // the fonts the program finds (through fallback), none drawn as a box.
    void chineseAndEmojiHaveGlyphs_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese name") << QString::fromUtf8("李雷");
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x8E\x89\xF0\x9F\x98\x80");
        // The literal is split before the "e" because a hex escape takes in every hex digit that
        // follows it.
        QTest::newRow("mixed chat line") << QString::fromUtf8(
            "你好, Anna! \xF0\x9F\x83\x8F Gr\xC3\xBC\xC3\x9F"
            "e");
    }
    void chineseAndEmojiHaveGlyphs() {
        QFETCH(QString, text);
        QTextLayout layout(text, QApplication::font());
        // Glyph runs exist only once a line has been laid out between beginLayout and endLayout.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 index : run.glyphIndexes()) {
                // Index 0 is a font's glyph for a missing character, the box. Each run carries the
                // font actually used, so the message names the fallback.
                QVERIFY2(index != 0, qPrintable(run.rawFont().familyName()));
                ++glyphs;
            }
        }
        // Keeps a layout without glyphs from passing, since the loop above would then check
        // nothing.
        QVERIFY(glyphs >= 2);
    }

    // English shows the texts as written, also after another language was
    // installed; German and French show theirs.
    void windowsSpeakTheChosenLanguage() {
        QTemporaryDir dir;
        sim::SimWorld world;
        // The lambda ends the first Side before the loop builds others with the same address in
        // the same world.
        const QStringList english = [&] {
            Side side(world, "10.0.0.1", dir.filePath("en.conf"));
            return MenuTexts(side.window);
        }();
        // Ties the reference list to literal texts, so the later comparison is not just between
        // two windows.
        QCOMPARE(english.mid(0, 3), QStringList({"&Game", "&Computer opponent", "&Score"}));
        // English comes last, so that it is installed over French and must bring back the original
        // texts.
        for (const char* language : {"de", "fr", "en"}) {
            QVERIFY(InstallTranslations(QLatin1String(language)));
            Side side(world, "10.0.0.1", dir.filePath(QStringLiteral("%1.conf").arg(language)));
            TableWindow& w = side.window;
            const QStringList texts = MenuTexts(w);
            Q_EMIT w.Menus().GameMenu()->hovered(w.Menus().ActionFor(CMD_EXIT));
            const QString exitPrompt = w.Status().PaneText(0);
            if (QLatin1String(language) == QLatin1String("en")) {
                QCOMPARE(texts, english);
                QCOMPARE(exitPrompt, QString("Exit Crestwell"));
                QCOMPARE(w.PassButton()->text(), QString("Pass"));
            } else {
                // Only the first text must differ, since other words may be the same in both
                // languages.
                QVERIFY(texts.size() == english.size());
                QVERIFY2(texts.first() != english.first(), language);
                QVERIFY(exitPrompt != QString("Exit Crestwell") && exitPrompt.contains("Crestwell"));
                QVERIFY(w.PassButton()->text() != QString("Pass"));
            }
        }
    }
};

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
