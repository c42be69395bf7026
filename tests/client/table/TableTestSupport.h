// Helpers of the main window's tests: one side of a game (NetLink, deck
// table, game state, settings in a temporary file, the window) on a simulated
// host, prompts that answer without a person, simple card pictures, and a
// policy that chooses a side's clicks.
#pragma once

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUdpSocket>
#if __has_include(<QtTest>)
#include <QtTest>
#endif

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cards/DeckTable.h"
#include "cards/GameState.h"
#include "client/TableWindow.h"
#include "client/dialogs/ClientSettings.h"
#include "net/NetLink.h"
#include "platform/sim/SimWorld.h"

namespace gin::test {

// A UDP port that is free on this machine just now, for tests on 127.0.0.1.
inline quint16 FreePort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A card picture that tells cards apart in a screenshot: light face with the
// code written on it, or a dark blue back.
inline QPixmap SimplePicture(int code, qreal dpr) {
    QPixmap pm(QSize(69, 92) * dpr);
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    if (code > 52) {
        pm.fill(QColor(20, 40, 160));
    } else {
        pm.fill(QColor(250, 250, 235));
        p.setPen(Qt::black);
        p.drawText(QRect(2, 2, 30, 16), Qt::AlignLeft, QString::number(code));
    }
    return pm;
}

inline QString ScreenshotDir() {
    QDir().mkpath(QStringLiteral(GIN_SCREENSHOT_DIR));
    return QStringLiteral(GIN_SCREENSHOT_DIR);
}

// One side of a game on the simulated network.
struct Side {
    Side(sim::SimWorld& world, const std::string& address, const QString& settingsFile, QuickStart quick = {},
         Meeting* meeting = nullptr, Background* background = nullptr)
        : endpoint(world, address),
          link(endpoint.platform, NetPorts{8000, 8100}),
          game(GameFlavor::Client, deck),
          settings(settingsFile),
          window({link, game, deck, world, world, settings, meeting, background, &world}, quick) {
        TablePrompts& p = window.Prompts();
        p.cardPicture = SimplePicture;
        p.playSound = [this](const QString& file) { sounds.push_back(file); };
        p.message = [this](const QString& text, MessageIcon) { messages.push_back(text); };
        p.showScore = [this] { ++scoreDialogs; };
        p.askYesNo = [this](const QString& question) {
            questions.push_back(question);
            return newMatchAnswer();
        };
        p.chooseVariation = [this](std::uint8_t& maxKnock, std::int32_t& playTo) {
            ++variationDialogs;
            maxKnock = variationMaxKnock;
            playTo = variationPlayTo;
        };
        p.startDialogs = [this](const StartPrefill&) -> std::optional<StartChoice> { return start; };
        p.startProgram = [this](const QString& program, const QStringList& arguments) {
            launched.push_back(program + " " + arguments.join(' '));
            return true;
        };
        window.Options().animDelay = 0;
    }

    sim::SimEndpoint endpoint;
    NetLink link;
    DeckTable deck;
    GameState game;
    ClientSettings settings;
    TableWindow window;

    std::optional<StartChoice> start;
    std::uint8_t variationMaxKnock = 10;
    std::int32_t variationPlayTo = 100;
    std::function<bool()> newMatchAnswer = [] { return false; };
    std::vector<QString> sounds;
    std::vector<QString> messages;
    std::vector<QString> questions;
    std::vector<QString> launched;
    int scoreDialogs = 0;
    int variationDialogs = 0;
};

// A seeded deal of Anna (player 0, first to play) and Boris into the record.
inline void DealSeeded(GameState& g, std::uint32_t seed) {
    g.players[0].name = "Anna";
    g.players[1].name = "Boris";
    g.nextHandFirst = 0;
    g.ResetHand();
    g.ShuffleWithSeed(seed);
    g.DealHand();
}

// Puts the table into the middle of a hand without going through the network:
// a seeded deal, the local player to move.
inline void DealSeeded(Side& side, std::uint32_t seed, std::uint8_t phase) {
    DealSeeded(side.game, seed);
    side.window.Session().Flow().SetPhase(phase);
    side.window.Redraw();
}

// Two windows on the simulated network that have connected and dealt.
inline void Connect(sim::SimWorld& world, Side& server, Side& client) {
    server.start = StartChoice{"Anna", MODE_SERVE, {}};
    client.start = StartChoice{"Boris", MODE_JOIN, "10.0.0.1"};
    world.RunUntil(
        [&] { return server.game.GetPhase() != PhaseIdle && !server.window.Session().Flow().Busy(); }, 20000);
}

#if __has_include(<QtTest>)
// The mouse on the table view, as real events: a table point as the view
// shows it at the window's scale; press, a move with the button held (at a
// point of the view), release.
inline QPoint ViewPoint(TableWindow& w, QPoint table) {
    return w.Zoom().Viewport().FromTable(table) + QPoint(1, 1);
}
inline QPoint ViewPoint(TableWindow& w, Point table) {
    return ViewPoint(w, QPoint(table.x, table.y));
}
inline void Press(TableWindow& w, QPoint table) {
    QTest::mousePress(w.View(), Qt::LeftButton, Qt::NoModifier, ViewPoint(w, table));
}
inline void Press(TableWindow& w, Point table) {
    Press(w, QPoint(table.x, table.y));
}
inline void MoveHeld(TableWindow& w, QPoint viewPoint) {
    QMouseEvent move(QEvent::MouseMove, viewPoint, w.View()->mapToGlobal(viewPoint), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.View(), &move);
}
inline void Release(TableWindow& w, QPoint table) {
    QTest::mouseRelease(w.View(), Qt::LeftButton, Qt::NoModifier, ViewPoint(w, table));
}
inline void Release(TableWindow& w, Point table) {
    Release(w, QPoint(table.x, table.y));
}
#endif  // QtTest

// The point to click on a hand slot: its visible left strip (the next card
// covers the rest), or anywhere on the last card.
inline Point SlotPoint(int slot) {
    return Point{kHandLeft + kCardSpacing * slot + 5, kLocalHandTop + 40};
}
inline Point PilePoint(int pile) {
    return Point{kPileLeft[pile] + 30, kPileTop + 40};
}

inline void Click(TableWindow& w, Point p) {
    w.Input().OnLeftButtonDown(p.x, p.y);
}

// How a policy's click reaches the window: straight to the handler, or (for
// a window on a real screen) as a mouse event.
using Clicker = std::function<void(TableWindow&, Point)>;
using PassPresser = std::function<void(TableWindow&)>;

// A simple player: takes the upcard when it completes no worse hand, knocks
// as soon as it may, else discards the card whose loss leaves the fewest
// unmatched points. Returns true when it clicked something.
// With `rearrange`, now and then it first moves its first card elsewhere in
// the hand, so that its order differs from the opponent's copy.
inline bool PlayOneAction(
    TableWindow& w, std::uint32_t& chance, const Clicker& click = Click,
    const PassPresser& pass = [](TableWindow& t) { t.RunCommand(CMD_PASS); }, bool rearrange = false) {
    GameState& g = w.Game();
    if (w.Session().Flow().Busy()) return false;
    chance = chance * 1103515245u + 12345u;
    const bool coin = (chance >> 16) & 1;
    switch (g.GetPhase()) {
        case PhaseUpcardFirst:
        case PhaseUpcardSecond:
            if (coin && w.PassVisible()) {
                pass(w);
            } else {
                click(w, PilePoint(PILE_UPCARD));
            }
            return true;
        case PhaseStockOnly:
            click(w, PilePoint(PILE_STOCK));
            return true;
        case PhaseDraw:
            click(w, PilePoint(coin && !g.discardPile.empty() ? PILE_UPCARD : PILE_STOCK));
            return true;
        case PhaseDiscard: {
            if (rearrange && ((chance >> 20) & 3) == 0 && g.FirstRaisedSlot() == kNoSlot) {
                click(w, SlotPoint(0));  // select the first card
                click(w, SlotPoint(6));  // and put it right of the seventh
                return true;
            }
            // Choose the slot to give up.
            int best = -1;
            std::uint8_t bestPoints = 255;
            for (int s = 0; s < kHandSlots; ++s) {
                if (g.players[0].slots[s].present != FLAG_YES) continue;
                if (g.players[0].slots[s].card == g.upcardTaken) continue;
                const std::uint8_t points = g.EvaluateHand(0, static_cast<std::uint8_t>(s));
                if (points < bestPoints) {
                    bestPoints = points;
                    best = s;
                }
            }
            if (best < 0) return false;
            const std::uint8_t raised = g.FirstRaisedSlot();
            if (raised != best) {
                if (raised != kNoSlot) click(w, SlotPoint(raised));  // clear the old selection
                click(w, SlotPoint(best));
                return true;
            }
            click(w, PilePoint(bestPoints <= g.maxKnock ? PILE_KNOCK : PILE_UPCARD));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace gin::test
