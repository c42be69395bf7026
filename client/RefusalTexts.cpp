/*
 * Turns the reason for a refused move into the sentence shown to the player. A constant table
 * pairs each reason, and where needed a kind of move, with a text marked for translation;
 * LocalRefusalText scans it from the top, translates the first row that fits and fills in a name
 * or numbers for two of the reasons. A reason or kind without a row gives an empty string, which
 * stands for saying nothing.
 */
#include "client/RefusalTexts.h"

#include <QCoreApplication>

#include <optional>

namespace gin {

namespace {

// One row of the table. The text is kept untranslated, since the table is constant; it is
// translated at each lookup.
struct RefusalRow {
    LocalRefusal why;
    std::optional<MoveKind> kind;  // none: any move refused for this reason
    const char* text;
};

// %1 is the opponent's name; for a knock, %1 the maximum knock score and %2
// the points the knock would keep.
constexpr RefusalRow kRefusalTexts[] = {
    {LocalRefusal::OpponentsTurn, {}, QT_TRANSLATE_NOOP("gin", "It is %1's turn; please wait.")},
    {LocalRefusal::CardInHand,
     {},
     QT_TRANSLATE_NOOP("gin", "You have taken your card; please knock or discard.")},
    {LocalRefusal::UpcardOffered,
     {},
     QT_TRANSLATE_NOOP("gin", "On the first turn only the upcard is offered: take it or pass.")},
    {LocalRefusal::EmptyPile, MoveKind::TakeStock,
     QT_TRANSLATE_NOOP("gin", "On the first turn only the upcard is offered: take it or pass.")},
    {LocalRefusal::EmptyPile, MoveKind::TakeUpcard,
     QT_TRANSLATE_NOOP("gin", "The discard pile is empty; take a card from the stock.")},
    {LocalRefusal::BothPassed,
     {},
     QT_TRANSLATE_NOOP("gin", "Both passed: you must take a card from the stock.")},
    {LocalRefusal::DrawFirst, MoveKind::Knock,
     QT_TRANSLATE_NOOP("gin", "Take a card first; then you may knock.")},
    {LocalRefusal::DrawFirst, MoveKind::Discard,
     QT_TRANSLATE_NOOP("gin", "Take a card first; then discard.")},
    {LocalRefusal::NoCard, MoveKind::Knock, QT_TRANSLATE_NOOP("gin", "Select the card to knock with first.")},
    {LocalRefusal::NoCard, MoveKind::Discard, QT_TRANSLATE_NOOP("gin", "Select the card to discard first.")},
    {LocalRefusal::UpcardTaken, MoveKind::Knock,
     QT_TRANSLATE_NOOP("gin", "You cannot knock with the upcard you have just taken.")},
    {LocalRefusal::UpcardTaken, MoveKind::Discard,
     QT_TRANSLATE_NOOP("gin", "You cannot discard the upcard you have just taken.")},
    {LocalRefusal::KnockTooHigh,
     {},
     QT_TRANSLATE_NOOP("gin", "Knocking needs %1 or fewer unmatched points; you have %2.")},
};

// The gin-only variation says it in its own words.
constexpr const char* kGinToKnock =
    QT_TRANSLATE_NOOP("gin", "This game needs gin to knock; you have %1 unmatched points.");

}  // namespace

QString LocalRefusalText(LocalRefusal why, const Move& move, const GameState& game) {
    for (const RefusalRow& row : kRefusalTexts) {
        // A row with a kind fits only that kind of move. EmptyPile with TakeUpcard skips the
        // TakeStock row and stops at the next one.
        if (row.why != why || (row.kind && *row.kind != move.kind)) continue;
        const QString text = QCoreApplication::translate("gin", row.text);
        switch (why) {
            case LocalRefusal::OpponentsTurn:
                return text.arg(QString::fromStdString(game.players[1].name));
            case LocalRefusal::KnockTooHigh: {
                // Player 0 is the local player, and the hand is valued with the slot of the move.
                // With maxKnock 10 and 14 points the text reads "Knocking needs 10 or fewer
                // unmatched points; you have 14."; with maxKnock 0 the gin-only text is used,
                // which has a place for the points alone.
                const int points = game.EvaluateHand(0, move.slot);
                if (game.maxKnock == 0) return QCoreApplication::translate("gin", kGinToKnock).arg(points);
                return text.arg(game.maxKnock).arg(points);
            }
            default:
                return text;
        }
    }
    // No row fits, for example DrawFirst with a kind other than Knock or Discard.
    return QString();
}

}  // namespace gin
