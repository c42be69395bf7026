// The Card faces choice: the installed KDE decks in the Options menu, the
// choice stored as a setting and read at start-up, and the fallbacks when a
// deck is missing or cannot be read (the default deck, then the drawn faces).
// The pictures come from the real CardImages, so the faces really change.
#include <QAction>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "TableTestSupport.h"
#include "client/CardImages.h"
#include "client/TableWindow.h"

using namespace gin;
using namespace gin::test;

namespace {

QImage FaceImage(CardImages& images, int code) {
    return images.Face(static_cast<uint8_t>(code), 1.0).toImage();
}

}  // namespace

class CardFacesTest : public QObject {
    Q_OBJECT
    QTemporaryDir dataHome_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<sim::SimWorld> world_;
    std::unique_ptr<Side> side_;
    std::shared_ptr<CardImages> images_;

    // A window whose pictures come from a CardImages of its own, as the program's do.
    void MakeSide() {
        side_ = std::make_unique<Side>(*world_, "10.0.0.1", dir_->filePath("gin.conf"));
        images_ = std::make_shared<CardImages>();
        auto images = images_;
        TablePrompts& p = side_->window.Prompts();
        p.cardPicture = [images](int code, qreal dpr) {
            return code > 52 ? images->Back(code, dpr) : images->Face(static_cast<uint8_t>(code), dpr);
        };
        p.setFaceDeck = [images](const QString& path) { return images->SetDeck(path); };
    }
    void StartUp() {
        side_->start.reset();  // "Exit" in the start dialog, after the settings were read
        side_->window.show();
        world_->RunFor(150);
    }
    QAction* FacesAction(const QString& text) {
        for (QAction* a : side_->window.Menus().OptionsMenu()->actions())
            if (a->menu() && a->text() == "Card &faces")
                for (QAction* item : a->menu()->actions())
                    // The deck's name without the mnemonic its menu gives it.
                    if (QString(item->text()).remove('&') == QString(text).remove('&')) return item;
        return nullptr;
    }

  private Q_SLOTS:
    void initTestCase() {
        // A data directory of the test's own ahead of the system's, holding
        // a deck whose file is no SVG and one whose index points elsewhere.
        QVERIFY(dataHome_.isValid());
        qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
        QDir(dataHome_.path()).mkpath("carddecks/svg-broken");
        QDir(dataHome_.path()).mkpath("carddecks/svg-outside");
        QFile index(dataHome_.filePath("carddecks/svg-broken/index.desktop"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[KDE Backdeck]\nName=Broken\nName[de]=Kaputt\nSVG=broken.svgz\n");
        index.close();
        QFile svg(dataHome_.filePath("carddecks/svg-broken/broken.svgz"));
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write("not a picture");
        svg.close();
        QFile outside(dataHome_.filePath("carddecks/svg-outside/index.desktop"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("[KDE Backdeck]\nName=Outside\nSVG=../svg-broken/broken.svgz\n");
        outside.close();
        if (CardImages::FindStandardDeck().isEmpty() || CardImages::FindDeck("svg-oxygen").isEmpty())
            QSKIP("the KDE card decks (kdegames-card-data-kf5) are not installed");
    }
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        world_ = std::make_unique<sim::SimWorld>();
        MakeSide();
    }
    void cleanup() {
        side_.reset();
        images_.reset();
        world_.reset();
    }

    void installedDecksAreListed() {
        const QList<CardImages::Deck> decks = CardImages::InstalledDecks();
        QStringList ids;
        for (const CardImages::Deck& d : decks) ids << d.id;
        QVERIFY(ids.contains("svg-standard"));
        QVERIFY(ids.contains("svg-oxygen"));
        QVERIFY(ids.contains("svg-broken"));
        // An index naming a file outside its own directory is no deck.
        QVERIFY(!ids.contains("svg-outside"));
        const auto oxygen =
            std::find_if(decks.cbegin(), decks.cend(), [](auto& d) { return d.id == "svg-oxygen"; });
        QCOMPARE(oxygen->name, QString("Oxygen"));
        QVERIFY(oxygen->path.endsWith("svg-oxygen/oxygen.svgz"));
    }

    // The menu offers the drawn faces and every installed deck; the default
    // deck is marked; a choice changes the faces at once and is stored.
    void menuChoosesAndStores() {
        StartUp();
        TableWindow& w = side_->window;
        QCOMPARE(side_->settings.Faces(), QString("svg-standard"));
        QCOMPARE(w.Options().faceDeckInUse, CardImages::FindStandardDeck());
        QAction* standard = FacesAction("Standard");
        QAction* oxygen = FacesAction("Oxygen");
        QAction* plain = FacesAction("&Plain");
        QVERIFY(standard && oxygen && plain);
        w.Menus().UpdateCommandStates();
        QVERIFY(standard->isChecked() && !oxygen->isChecked() && !plain->isChecked());
        const QImage before = FaceImage(*images_, 12);

        oxygen->trigger();
        QCOMPARE(side_->settings.Faces(), QString("svg-oxygen"));
        QCOMPARE(w.Options().faceDeckInUse, CardImages::FindDeck("svg-oxygen"));
        QVERIFY(oxygen->isChecked() && !standard->isChecked());
        QVERIFY(images_->UsingSvgDeck());
        QVERIFY(FaceImage(*images_, 12) != before);
        // The highlighted item names the deck in the status bar.
        w.Menus().OptionsMenu()->hovered(oxygen);
        QCOMPARE(w.Status().PaneText(0), QString("Draw the card faces of the Oxygen deck"));

        plain->trigger();
        QCOMPARE(side_->settings.Faces(), QString("plain"));
        QVERIFY(!images_->UsingSvgDeck());
        QVERIFY(w.Options().faceDeckInUse.isEmpty());
        QVERIFY(plain->isChecked());
    }

    // What was stored is used at the next start; a deck that is no longer
    // installed, or cannot be read, gives the default deck.
    void storedChoiceAndFallbacks_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("deck");
        QTest::newRow("installed") << "svg-oxygen"
                                   << "svg-oxygen";
        QTest::newRow("missing") << "svg-gone-away"
                                 << "svg-standard";
        QTest::newRow("unreadable") << "svg-broken"
                                    << "svg-standard";
        QTest::newRow("outside") << "svg-outside"
                                 << "svg-standard";
        QTest::newRow("a path") << "../../etc"
                                << "svg-standard";
        QTest::newRow("plain") << "plain"
                               << "";
    }
    void storedChoiceAndFallbacks() {
        QFETCH(QString, stored);
        QFETCH(QString, deck);
        side_->settings.SetFaces(stored);
        StartUp();
        QCOMPARE(side_->window.Options().faceDeckInUse,
                 deck.isEmpty() ? QString() : CardImages::FindDeck(deck));
        QCOMPARE(images_->UsingSvgDeck(), !deck.isEmpty());
        QCOMPARE(images_->DeckPath(), side_->window.Options().faceDeckInUse);
    }

    // The choice of the deck file on its own: the default deck for a deck
    // that is missing or refused, the drawn faces when the default is
    // refused as well.
    void chooseDeckFallbacks() {
        const QString standard = CardImages::FindDeck("svg-standard");
        const QString oxygen = CardImages::FindDeck("svg-oxygen");
        auto all = [](const QString&) { return true; };
        auto notOxygen = [&](const QString& path) { return path != oxygen; };
        auto none = [](const QString& path) { return path.isEmpty(); };
        struct Case {
            const char* id;
            std::function<bool(const QString&)> use;
            QString chosen;
        };
        const Case cases[] = {
            {"", all, QString()},
            {"svg-oxygen", all, oxygen},
            {"svg-missing", all, standard},
            {"svg-missing", {}, standard},
            {"svg-oxygen", notOxygen, standard},
            {"svg-oxygen", none, QString()},
        };
        for (const Case& c : cases) {
            QStringList offered;
            std::function<bool(const QString&)> use;
            if (c.use)
                use = [&](const QString& path) {
                    offered << path;
                    return c.use(path);
                };
            QCOMPARE(CardImages::ChooseDeck(c.id, use), c.chosen);
            // A deck in use was the last file offered (a refused one leaves
            // the drawn faces without another offer).
            if (c.use && !c.chosen.isEmpty()) QCOMPARE(offered.last(), c.chosen);
        }
    }

    // Without the default deck as well, the faces are drawn.
    void noDeckAtAllDrawsTheFaces() {
        CardImages images(QStringLiteral("/nonexistent/deck.svgz"));
        QVERIFY(!images.UsingSvgDeck());
        QVERIFY(!images.Face(1, 1.0).isNull());
        QVERIFY(images.SetDeck(CardImages::FindStandardDeck()));
        QVERIFY(!images.SetDeck(dataHome_.filePath("carddecks/svg-broken/broken.svgz")));
        QVERIFY(!images.UsingSvgDeck());
    }
};

QTEST_MAIN(CardFacesTest)
#include "CardFacesTest.moc"
