// Hints against the computer: the expert's move from the player's own view,
// marked on the table until the next move; the cards the player cannot see
// never change it; no hints between two people.
#include <QAction>
#include <QMenu>
#include <QtTest>

#include <algorithm>
#include <random>

#include "TableTestSupport.h"
#include "client/Languages.h"
#include "client/TableWindow.h"
#include "platform/qt/QtPlatform.h"

using namespace gin;
using namespace gin::test;

namespace {

bool IsDecision(std::uint8_t phase) {
    return phase == PhaseUpcardFirst || phase == PhaseUpcardSecond || phase == PhaseDraw ||
           phase == PhaseStockOnly || phase == PhaseDiscard;
}

// The points of the view in the hint's colour.
int HintPixels(TableWindow& w) {
    const QImage image = w.View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(0, 200, 255)) ++count;
    return count;
}

// The server's game against a client playing the test's simple policy; the
// server started "the computer" first when `computer` is set (the launch is
// the test's, the client stands in for it).
struct Match {
    Match(bool computer, QTemporaryDir& dir, Background* background = nullptr)
        : world(21), server(world, "10.0.0.1", dir.filePath("server.conf"), {}, nullptr, background) {
        server.start = StartChoice{"Anna", MODE_SERVE, {}};
        world.RunFor(150);
        if (computer) server.window.RunCommand(CMD_COMPUTER);
        client = std::make_unique<Side>(world, "10.0.0.2", dir.filePath("client.conf"));
        client->start = StartChoice{"Boris", MODE_JOIN, "10.0.0.1"};
        world.RunUntil(
            [&] { return server.game.GetPhase() != PhaseIdle && !server.window.Session().Flow().Busy(); },
            20000);
    }

    // Plays the client's moves until the server is to decide; false when the
    // hand ended first.
    bool ToServersDecision() {
        for (int step = 0; step < 200; ++step) {
            world.RunUntil(
                [&] {
                    return !server.window.Session().Flow().Busy() && !client->window.Session().Flow().Busy();
                },
                5000);
            if (server.window.Renderer().HandEndShown() || client->window.Renderer().HandEndShown())
                return false;
            if (IsDecision(server.game.GetPhase())) return true;
            if (!IsDecision(client->game.GetPhase()) || !PlayOneAction(client->window, chance))
                world.RunFor(50);
        }
        return false;
    }

    sim::SimWorld world;
    Side server;
    std::unique_ptr<Side> client;
    std::uint32_t chance = 7;
};

// The cards the server cannot see, dealt afresh among the places they lie
// in: the opponent's hand (but what it took from the discard pile) and the
// stock (but its seen bottom).
void RedealHidden(GameState& g, std::mt19937& rng) {
    std::vector<CardCode*> places;
    for (HandSlot& s : g.players[1].slots)
        if (s.present == FLAG_YES && !(g.seenFaceUp.heldBy[1] >> (s.card & 63) & 1))
            places.push_back(&s.card);
    const std::size_t hiddenStock = g.stock.size() - std::min(g.stock.size(), g.seenFaceUp.stockTail.size());
    for (std::size_t i = 0; i < hiddenStock; ++i) places.push_back(&g.stock[g.stock.size() - 1 - i]);
    std::vector<CardCode> cards;
    for (CardCode* c : places) cards.push_back(*c);
    std::shuffle(cards.begin(), cards.end(), rng);
    for (std::size_t i = 0; i < places.size(); ++i) *places[i] = cards[i];
}

}  // namespace

class HintTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void menuKeyAndPrompt() {
        QTemporaryDir dir;
        sim::SimWorld world;
        Side side(world, "10.0.0.1", dir.filePath("gin.conf"));
        QAction* hint = side.window.Menus().ActionFor(CMD_HINT);
        QVERIFY(hint && side.window.Menus().GameMenu()->actions().contains(hint));
        QCOMPARE(hint->text(), QString("&Hint"));
        QCOMPARE(hint->shortcut(), QKeySequence(Qt::Key_H));
        side.window.Menus().GameMenu()->hovered(hint);
        QCOMPARE(side.window.Status().PaneText(0),
                 QString("Show the move the expert computer opponent would make in your place"));
    }

    // At each of the server's decisions of a hand: H names a move and marks
    // it; the hidden cards dealt otherwise give the same hint; the mark goes
    // with the next move.
    void hintFromOwnViewOnly() {
        QTemporaryDir dir;
        Match m(true, dir);
        if (m.server.launched.empty()) QSKIP("autoplayer is not built beside the tests");
        TableWindow& w = m.server.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        std::mt19937 rng(3);
        int decisions = 0;
        QStringList seen;
        while (decisions < 6 && m.ToServersDecision()) {
            ++decisions;
            QCOMPARE(HintPixels(w), 0);
            QTest::keyClick(w.View(), Qt::Key_H);
            const QString hint = w.Status().PaneText(0);
            QVERIFY2(hint.startsWith("Hint: "), qPrintable(hint));
            seen << hint;
            QVERIFY(HintPixels(w) > 0);

            GameState& g = m.server.game;
            std::vector<HandSlot> opponent(std::begin(g.players[1].slots), std::end(g.players[1].slots));
            const auto stock = g.stock;
            for (int redeal = 0; redeal < 2; ++redeal) {
                RedealHidden(g, rng);
                w.RunCommand(CMD_HINT);
                QCOMPARE(w.Status().PaneText(0), hint);
            }
            std::copy(opponent.begin(), opponent.end(), std::begin(g.players[1].slots));
            g.stock = stock;

            // The move: the policy's, whatever the hint said.
            while (IsDecision(g.GetPhase()) && !w.Renderer().HandEndShown()) {
                const std::uint8_t phase = g.GetPhase();
                if (!PlayOneAction(w, m.chance)) break;
                m.world.RunUntil([&] { return !w.Session().Flow().Busy(); }, 5000);
                if (g.GetPhase() != phase) break;
            }
            m.world.RunUntil([&] { return !w.Session().Flow().Busy(); }, 5000);
            QCOMPARE(HintPixels(w), 0);
            // On the opponent's move H only says when hints come.
            if (g.GetPhase() == PhaseOpponent) {
                w.RunCommand(CMD_HINT);
                QCOMPARE(w.Status().PaneText(0), QString("A hint is given when it is your move."));
                QCOMPARE(HintPixels(w), 0);
            }
        }
        QVERIFY2(decisions >= 3, qPrintable(seen.join('\n')));
    }

    // With the real platform's background the search runs on another
    // thread and the hint arrives through the event loop.
    void hintFromTheBackground() {
        QTemporaryDir dir;
        qt::QtBackground background;
        Match m(true, dir, &background);
        if (m.server.launched.empty()) QSKIP("autoplayer is not built beside the tests");
        TableWindow& w = m.server.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(m.ToServersDecision());
        const QString before = w.Status().PaneText(0);
        QTest::keyClick(w.View(), Qt::Key_H);
        QTRY_VERIFY_WITH_TIMEOUT(w.Status().PaneText(0).startsWith("Hint: "), 20000);
        QVERIFY(HintPixels(w) > 0);
        QVERIFY(before != w.Status().PaneText(0));
    }

    // A translation names the card as the table's reader says it, not in
    // the lower case English uses within the sentence.
    void hintNamesTheCardInTheChosenLanguage() {
        QVERIFY(InstallTranslations(QStringLiteral("de")));
        QTemporaryDir dir;
        Match m(true, dir);
        if (m.server.launched.empty()) QSKIP("autoplayer is not built beside the tests");
        TableWindow& w = m.server.window;
        QString hint;
        for (int decisions = 0; decisions < 12 && m.ToServersDecision(); ++decisions) {
            if (m.server.game.GetPhase() == PhaseDiscard) {
                w.RunCommand(CMD_HINT);
                hint = w.Status().PaneText(0);
                break;
            }
            PlayOneAction(w, m.chance);
        }
        InstallTranslations(QStringLiteral("en"));
        static const QRegularExpression german(QStringLiteral(
            "^Tipp: (mit )?(Pik|Kreuz|Karo|Herz)-[A-Z\\x{00C4}-\\x{00DC}][a-z\\x{00E4}-\\x{00FC}]+ "
            "(abwerfen|klopfen)$"));
        QVERIFY2(german.match(hint).hasMatch(), qPrintable(hint));
    }

    // Between two people H gives nothing away.
    void noHintsBetweenPeople() {
        QTemporaryDir dir;
        Match m(false, dir);
        TableWindow& w = m.server.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(m.ToServersDecision());
        QTest::keyClick(w.View(), Qt::Key_H);
        QCOMPARE(w.Status().PaneText(0), QString("Hints are given in games against the computer only"));
        QCOMPARE(HintPixels(w), 0);
        QTest::keyClick(m.client->window.View(), Qt::Key_H);
        QCOMPARE(HintPixels(m.client->window), 0);
    }
};

QTEST_MAIN(HintTest)
#include "HintTest.moc"
