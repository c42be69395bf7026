// What assistive technology (a screen reader, a magnifier) learns about
// gin's painted table: the table view is one accessible object whose
// children are the cards of both hands, the three piles and the table's
// buttons, each with a name ("Seven of hearts, selected"), a description of
// the keys that play it, its place on the screen (from client/TableLayout.h)
// and its state (selected, focused). Changes of the focus mark, the
// selection and the cards shown are announced as accessibility events.
#pragma once

#include <QString>

#include <functional>

#include "cards/CardCode.h"

class QAccessibleEvent;

namespace gin {

class TableView;

// Makes Qt build the table's accessible objects; once per program, before
// the first window (calling it again does nothing).
void InstallTableAccessibility();

// The table changed (redrawn, a key played): the events for what changed
// since the last call go out. Cheap when no assistive technology listens.
void NotifyTableAccessibility(TableView* view);

// Every event also goes to this listener, which makes them even while no
// assistive technology listens (tests; none by default).
void SetTableAccessibilityListener(std::function<void(QAccessibleEvent*)> listener);

// "Seven of hearts", "Ace of spades"; "Face-down card" for kNoCard.
QString SpokenCardName(CardCode card);

}  // namespace gin
