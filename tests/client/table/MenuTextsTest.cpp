// The menus' texts: every item of a menu reachable by its own mnemonic, in
// every language.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "TableTestSupport.h"
#include "client/Languages.h"
#include "client/Mnemonics.h"
#include "client/TableWindow.h"

using namespace gin;
using namespace gin::test;

namespace {

// Each menu's items that share a mnemonic with an earlier item, or have
// none, as "Menu: item" lines; the submenus' as well.
void CollectClashes(const QString& title, const QList<QAction*>& actions, QStringList& clashes) {
    // One map for each call: a letter may serve again in another menu, but not twice within one.
    // It keeps the first item's text, so a clash can name both items.
    QHash<QChar, QString> seen;
    for (QAction* a : actions) {
        // Skipping here also leaves out the submenu of a hidden item, as the descent comes last in
        // the loop.
        if (a->isSeparator() || !a->isVisible()) continue;
        const QChar key = MnemonicOf(a->text());
        if (key.isNull())
            clashes << title + QStringLiteral(": ") + a->text() + QStringLiteral(" has no mnemonic");
        else if (seen.contains(key))
            clashes << title + QStringLiteral(": ") + a->text() + QStringLiteral(" repeats ") + seen[key];
        else
            seen.insert(key, a->text());
        // Outside the chain above, so a submenu is walked even when its own item clashes or has no
        // mnemonic.
        if (a->menu()) CollectClashes(a->text(), a->menu()->actions(), clashes);
    }
}

}  // namespace

class MenuTextsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void freeMnemonic_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("expected");
        // The rows fix the order of choice: with p taken, "Paris Night" gets the N of its next
        // word before the a inside the first, while "Plain", a single word, falls back to its l.
        // With every letter taken the name comes back unmarked.
        QTest::newRow("first letter") << "Oxygen"
                                      << "p"
                                      << "&Oxygen";
        QTest::newRow("next word") << "Paris Night"
                                   << "p"
                                   << "Paris &Night";
        QTest::newRow("inside a word") << "Plain"
                                       << "p"
                                       << "P&lain";
        QTest::newRow("ampersand kept") << "Cats & Dogs"
                                        << "c"
                                        << "Cats && &Dogs";
        QTest::newRow("none free") << "ab"
                                   << "ab"
                                   << "ab";
    }
    void freeMnemonic() {
        QFETCH(QString, name);
        QFETCH(QString, taken);
        QFETCH(QString, expected);
        QSet<QChar> keys;
        for (QChar c : taken) keys.insert(c);
        const QString text = WithFreeMnemonic(name, keys);
        QCOMPARE(text, expected);
        // The chosen key must have been added to the set, so that the next name given the same set
        // gets another letter. The "none free" row, unchanged, has no key to look for.
        if (text != name) QVERIFY(keys.contains(MnemonicOf(text)));
        // A doubled ampersand is a literal one and marks nothing; the key is reported in lower
        // case.
        QCOMPARE(MnemonicOf(QStringLiteral("Cats && &Dogs")), QChar('d'));
    }

    // Every menu, the installed card decks' included, in every language.
    void everyMenuItemHasItsOwnMnemonic_data() {
        QTest::addColumn<QString>("language");
        for (const char* code : kLanguageCodes) QTest::newRow(code) << QString::fromLatin1(code);
    }
    void everyMenuItemHasItsOwnMnemonic() {
        QFETCH(QString, language);
        QVERIFY(InstallTranslations(language));
        QTemporaryDir dir;
        sim::SimWorld world;
        Side side(world, "10.0.0.1", dir.filePath("gin.conf"));
        QStringList clashes;
        CollectClashes(QStringLiteral("menu bar"), side.window.menuBar()->actions(), clashes);
        // English returns before the check, because a failing QVERIFY2 leaves the function at once
        // and later tests would run in this row's language.
        InstallTranslations(QStringLiteral("en"));
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    }
};

QTEST_MAIN(MenuTextsTest)
#include "MenuTextsTest.moc"
