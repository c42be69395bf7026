/*
 * Presents the painted card table to screen readers through Qt's accessibility interfaces. One
 * object stands for the table view and holds a fixed row of small ones, each a hand slot or a
 * pile, which keep no card data and ask it for their name, rectangle and state; it reads the
 * answers live from the window's game. Qt builds the table object through the factory, so that has
 * to be installed before the view's interface is first asked for. After a change the caller
 * notifies the view: names and focus are compared with the last snapshot and the differences go
 * out as events.
 */
#include "client/TableAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <vector>

#include "client/TableWindow.h"

namespace gin {

namespace {

// Indexed by the result of RankOfCode, 1 to 13; entry 0 is there so that index and rank agree. The
// words are only marked here and translated when spoken, so the context "gin" must match the one
// in SpokenCardName.
const char* const kRankWords[14] = {"",
                                    QT_TRANSLATE_NOOP("gin", "Ace"),
                                    QT_TRANSLATE_NOOP("gin", "Two"),
                                    QT_TRANSLATE_NOOP("gin", "Three"),
                                    QT_TRANSLATE_NOOP("gin", "Four"),
                                    QT_TRANSLATE_NOOP("gin", "Five"),
                                    QT_TRANSLATE_NOOP("gin", "Six"),
                                    QT_TRANSLATE_NOOP("gin", "Seven"),
                                    QT_TRANSLATE_NOOP("gin", "Eight"),
                                    QT_TRANSLATE_NOOP("gin", "Nine"),
                                    QT_TRANSLATE_NOOP("gin", "Ten"),
                                    QT_TRANSLATE_NOOP("gin", "Jack"),
                                    QT_TRANSLATE_NOOP("gin", "Queen"),
                                    QT_TRANSLATE_NOOP("gin", "King")};
// The index is the result of SuitPositionOf, so the order here must follow it.
const char* const kSuitWords[4] = {QT_TRANSLATE_NOOP("gin", "spades"), QT_TRANSLATE_NOOP("gin", "clubs"),
                                   QT_TRANSLATE_NOOP("gin", "diamonds"), QT_TRANSLATE_NOOP("gin", "hearts")};

// Codes run in fours from the twos up, with the aces last: 1 to 4 give 2, 10 gives (10 - 1) / 4 +
// 2 = 4, 48 gives 13, and from 49 on the rank is 1. The caller must rule out kNoCard and codes
// above kCardCount first.
int RankOfCode(CardCode card) {
    return card >= 49 ? 1 : (card - 1) / 4 + 2;
}

// One place on the table that may hold a card: a hand slot of either
// player, or a pile.
struct Place {
    enum class Kind : std::uint8_t { Hand, Pile };
    Kind kind = Kind::Hand;
    int player = 0;  // for a hand slot
    int index = 0;   // the slot or the pile
};

// Returned by reference, so that the setter can replace the stored function; it is empty until one
// is set.
std::function<void(QAccessibleEvent*)>& Listener() {
    static std::function<void(QAccessibleEvent*)> listener;
    return listener;
}

// The listener hears the event before Qt does. Sync builds its events on the stack, so a listener
// must not keep the pointer.
void Announce(QAccessibleEvent& event) {
    if (Listener()) Listener()(&event);
    QAccessible::updateAccessibility(&event);
}

// Two hands and three piles. This must equal the number of places the constructor adds, because
// Sync uses a position in places_ as the index into Snapshot::names.
inline constexpr int kPlaces = 2 * kHandSlots + 3;

class TableViewAccessible;

// A card of a hand or a pile: no QObject of its own, it reads the table
// through the view's accessible object.
class PlaceAccessible : public QAccessibleInterface {
  public:
    PlaceAccessible(TableViewAccessible* table, Place place) : table_(table), place_(place) {}

    bool isValid() const override;
    // Without an object, events about a place have to be built from the interface pointer, as Sync
    // does.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override {
        return place_.kind == Place::Kind::Pile ? QAccessible::Button : QAccessible::ListItem;
    }
    QAccessible::State state() const override;

    const Place& GetPlace() const { return place_; }

  private:
    // Not owned. The table deletes its places in its own destructor, so the pointer stays good for
    // as long as a place exists.
    TableViewAccessible* table_;
    Place place_;
};

// What the events compare: what each place shows and where the focus is.
struct Snapshot {
    // In the order of places_; an empty string stands for a hand slot without a card.
    std::array<QString, kPlaces> names;
    // An index into places_, -1 for no focus.
    int focus = -1;
    bool operator==(const Snapshot&) const = default;
};

class TableViewAccessible : public QAccessibleWidget {
  public:
    explicit TableViewAccessible(TableView* view) : QAccessibleWidget(view, QAccessible::Canvas) {
        // This player's hand must come first: FocusedPlace returns a slot number that is used as
        // an index into places_ unchanged. Slot s of the opponent is at kHandSlots + s.
        for (int player = 0; player < 2; ++player)
            for (int slot = 0; slot < kHandSlots; ++slot) AddPlace(Place{Place::Kind::Hand, player, slot});
        for (int pile : {PILE_KNOCK, PILE_STOCK, PILE_UPCARD}) AddPlace(Place{Place::Kind::Pile, 0, pile});
    }
    // The places are registered with Qt, so they are deleted by their id; a plain delete would
    // leave Qt's table pointing at freed memory.
    ~TableViewAccessible() override {
        for (PlaceAccessible* p : places_) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(p));
    }

    // Null when the widget is gone or its top-level window is not a TableWindow. The methods below
    // then answer with an empty value, false or -1.
    TableWindow* Window() const {
        return widget() ? qobject_cast<TableWindow*>(widget()->window()) : nullptr;
    }

    // Whether a place holds a card now (a pile is always there, empty or not).
    bool Shown(const Place& place) const {
        TableWindow* w = Window();
        if (!w) return false;
        if (place.kind == Place::Kind::Pile) return true;
        return w->Game().players[place.player].slots[place.index].present == FLAG_YES;
    }

    // The hand slot under the focus mark while the table has the keyboard; -1 for none.
    int FocusedPlace() const {
        const TableWindow* w = Window();
        if (!w || !w->Input().FocusMarkShown() || !widget()->hasFocus()) return -1;
        return w->Input().FocusSlot();
    }

    QString PlaceName(const Place& place) const {
        TableWindow* w = Window();
        if (!w) return {};
        const GameState& g = w->Game();
        if (place.kind == Place::Kind::Pile) {
            const HandSlot& s = g.piles[place.index];
            const bool card = s.present == FLAG_YES;
            switch (place.index) {
                case PILE_KNOCK:
                    return card ? QCoreApplication::translate("gin", "Knock pile, %1")
                                      .arg(SpokenCardName(s.card))
                                : QCoreApplication::translate("gin", "Knock pile, empty");
                case PILE_STOCK:
                    // The name tells whether cards are left and does not give away the top one.
                    return card ? QCoreApplication::translate("gin", "Stock")
                                : QCoreApplication::translate("gin", "Stock, empty");
                default:
                    return card ? QCoreApplication::translate("gin", "Discard pile, %1")
                                      .arg(SpokenCardName(s.card))
                                : QCoreApplication::translate("gin", "Discard pile, empty");
            }
        }
        const PlayerRecord& pl = g.players[place.player];
        const HandSlot& s = pl.slots[place.index];
        if (s.present != FLAG_YES) return {};
        // A hand that is not face up is named as kNoCard, so the reader hears "Face-down card" and
        // not what the slot holds.
        QString name = SpokenCardName(pl.faceUp == FLAG_NO ? kNoCard : s.card);
        // Sync recognises a selected card by this ending, so the text must be the same in both
        // places and stay untranslated in both.
        if (place.player == 0 && s.raised == FLAG_YES) name += QStringLiteral(", selected");
        return name;
    }

    QString PlaceDescription(const Place& place) const {
        if (place.kind == Place::Kind::Pile) {
            switch (place.index) {
                case PILE_KNOCK:
                    return QCoreApplication::translate("gin", "K knocks with the selected card");
                case PILE_STOCK:
                    return QCoreApplication::translate("gin", "S takes the top card of the stock");
                default:
                    return QCoreApplication::translate("gin",
                                                       "U takes the upcard, D discards the selected card");
            }
        }
        return place.player == 0 ? QCoreApplication::translate(
                                       "gin", "Your card; Space selects it or moves the selected card here")
                                 : QCoreApplication::translate("gin", "Your opponent's card");
    }

    // The part of the place's card that shows, on the screen.
    QRect PlaceRect(const Place& place) const {
        TableWindow* w = Window();
        if (!w) return {};
        Rect r =
            place.kind == Place::Kind::Pile ? PileRect(place.index) : SlotRect(place.player, place.index);
        if (place.kind == Place::Kind::Hand) {
            const HandSlot* slots = w->Game().players[place.player].slots;
            // The next card present in the hand covers this one from its left edge on, so the
            // rectangle ends there. With slot 4 empty and slot 5 filled, slot 3 reaches to the
            // left edge of slot 5.
            for (int j = place.index + 1; j < kHandSlots; ++j)
                if (slots[j].present == FLAG_YES) {
                    r.right = std::min(r.right, SlotRect(place.player, j).left);
                    break;
                }
        }
        const QPoint topLeft = w->Zoom().Viewport().FromTable(QPoint(r.left, r.top));
        const QPoint bottomRight = w->Zoom().Viewport().FromTable(QPoint(r.right, r.bottom));
        // The right and bottom edges of a table rectangle lie just outside it, while this QRect
        // constructor takes the last pixel inside, hence the 1: edges 10 and 20 give pixels 10 to
        // 19. It is taken off after the zoom, in widget pixels.
        return QRect(widget()->mapToGlobal(topLeft), widget()->mapToGlobal(bottomRight - QPoint(1, 1)));
    }

    QAccessible::State PlaceState(const Place& place) const {
        QAccessible::State st;
        if (!Shown(place)) {
            st.invisible = true;
            return st;
        }
        const bool own = place.kind == Place::Kind::Hand && place.player == 0;
        st.focusable = own;
        st.selectable = own;
        if (own) {
            // Without focus FocusedPlace gives -1, which matches no slot.
            st.focused = place.index == FocusedPlace();
            // Window() needs no check here, since Shown is false without one.
            st.selected = Window()->Game().players[0].slots[place.index].raised == FLAG_YES;
        }
        return st;
    }

    // ---- QAccessibleInterface ----
    QString text(QAccessible::Text t) const override {
        // A name set on the widget itself takes precedence over the built-in one.
        if (t == QAccessible::Name)
            return widget()->accessibleName().isEmpty() ? QCoreApplication::translate("gin", "Card table")
                                                        : widget()->accessibleName();
        if (t == QAccessible::Description)
            return QCoreApplication::translate(
                "gin",
                "Your hand below, your opponent's above, the knock pile, the stock and the discard "
                "pile between. Left and Right move the focus in your hand, Space selects, S takes "
                "from the stock, U takes the upcard, P passes, D discards, K knocks.");
        return QAccessibleWidget::text(t);
    }

    // The children are the shown places followed by the shown widgets, collected afresh on each
    // call. A child index is therefore not a place index: with slot 0 empty, slot 1 is child 0.
    int childCount() const override { return static_cast<int>(ShownPlaces().size() + ShownWidgets().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0) return nullptr;
        const std::vector<PlaceAccessible*> shown = ShownPlaces();
        if (index < static_cast<int>(shown.size())) return shown[index];
        const std::vector<QAccessibleInterface*> widgets = ShownWidgets();
        // Indices past the places go on into the widgets: with 23 places shown, child 25 is widget
        // 2.
        const std::size_t w = static_cast<std::size_t>(index) - shown.size();
        return w < widgets.size() ? widgets[w] : nullptr;
    }
    // The inverse of child, so both must use the same order. Comparing pointers works for the
    // widgets because Qt keeps one interface per object and hands out the same one again.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<PlaceAccessible*> shown = ShownPlaces();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == child) return static_cast<int>(i);
        const std::vector<QAccessibleInterface*> widgets = ShownWidgets();
        for (std::size_t i = 0; i < widgets.size(); ++i)
            if (widgets[i] == child) return static_cast<int>(shown.size() + i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The buttons lie over the table; among overlapping cards the top one.
        for (QAccessibleInterface* w : ShownWidgets())
            if (w->rect().contains(x, y)) return w;
        const std::vector<PlaceAccessible*> shown = ShownPlaces();
        // Walked backwards because a later slot lies over an earlier one of the same hand.
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if ((*it)->rect().contains(x, y)) return *it;
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const int at = FocusedPlace();
        // The focus mark may rest on a slot without a card, which is no child at that moment; the
        // base class answers then.
        if (at >= 0 && at < kHandSlots && Shown(places_[at]->GetPlace())) return places_[at];
        return QAccessibleWidget::focusChild();
    }

    // ---- events ----
    void Sync() {
        // The first call compares with an empty snapshot, so it announces the cards and piles
        // already on the table.
        Snapshot now;
        for (std::size_t i = 0; i < places_.size(); ++i) now.names[i] = PlaceName(places_[i]->GetPlace());
        now.focus = FocusedPlace();
        if (now == last_) return;
        const Snapshot before = last_;
        // Stored before events go out: a listener that calls back into Sync finds no difference
        // and returns, where the old snapshot would make it announce the same changes again.
        last_ = now;
        const QString selected = QStringLiteral(", selected");
        bool reordered = false;
        for (std::size_t i = 0; i < places_.size(); ++i) {
            if (now.names[i] == before.names[i]) continue;
            // A name that appears or vanishes means a card came or went, which shifts the child
            // indices behind it.
            if (now.names[i].isEmpty() != before.names[i].isEmpty()) reordered = true;
            // An emptied place gets no event of its own; the reorder below reports it.
            if (now.names[i].isEmpty()) continue;
            QAccessibleEvent changed(places_[i], QAccessible::NameChanged);
            Announce(changed);
            const bool wasSelected = before.names[i].endsWith(selected);
            const bool isSelected = now.names[i].endsWith(selected);
            if (wasSelected != isSelected) {
                QAccessible::State st;
                // In a state change event the set bits name what changed, not the new value, so
                // this is true for a deselected card as well. The reader asks state() for the
                // value.
                st.selected = true;
                QAccessibleStateChangeEvent state(places_[i], st);
                Announce(state);
                QAccessibleEvent selection(
                    places_[i], isSelected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
                Announce(selection);
            }
        }
        // Sent once after the loop, however many cards came or went.
        if (reordered) {
            QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
            Announce(reorder);
        }
        // Losing the focus sends nothing. The event follows the reorder, so the reader has been
        // told of the new child list before it is pointed at one.
        if (now.focus != before.focus && now.focus >= 0) {
            QAccessibleEvent focus(places_[now.focus], QAccessible::Focus);
            Announce(focus);
        }
    }

  private:
    void AddPlace(Place place) {
        auto* p = new PlaceAccessible(this, place);
        // Qt keeps the interface from here on and gives it the id that events and the destructor
        // use.
        QAccessible::registerAccessibleInterface(p);
        places_.push_back(p);
    }
    std::vector<PlaceAccessible*> ShownPlaces() const {
        std::vector<PlaceAccessible*> shown;
        for (PlaceAccessible* p : places_)
            if (Shown(p->GetPlace())) shown.push_back(p);
        return shown;
    }
    // The buttons and labels on the table that show now (Pass, Cancel, the invite code).
    std::vector<QAccessibleInterface*> ShownWidgets() const {
        std::vector<QAccessibleInterface*> shown;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // A dialog may be a child object of the view but is a window of its own, so it is not
            // part of the table.
            if (!w || w->isWindow() || w->isHidden()) continue;
            if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w)) shown.push_back(i);
        }
        return shown;
    }

    std::vector<PlaceAccessible*> places_;
    Snapshot last_;
};

// A reader may hold on to a place after its card has left; it turns invalid then and valid again
// when the slot is filled, since the object itself stays.
bool PlaceAccessible::isValid() const {
    return table_->isValid() && table_->Shown(place_);
}
QWindow* PlaceAccessible::window() const {
    return table_->window();
}
QAccessibleInterface* PlaceAccessible::parent() const {
    return table_;
}
QString PlaceAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) return table_->PlaceName(place_);
    if (t == QAccessible::Description) return table_->PlaceDescription(place_);
    // Other kinds of text, such as a value or help, are empty.
    return {};
}
QRect PlaceAccessible::rect() const {
    return table_->PlaceRect(place_);
}
QAccessible::State PlaceAccessible::state() const {
    return table_->PlaceState(place_);
}

// Qt asks with the class names of an object, and a null answer leaves the choice to other
// factories or to its default. The cast relies on the name check, so the string must follow the
// class if that is renamed or moved to another namespace.
QAccessibleInterface* TableFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("gin::TableView") && object && object->isWidgetType())
        return new TableViewAccessible(static_cast<TableView*>(object));
    return nullptr;
}

}  // namespace

QString SpokenCardName(CardCode card) {
    // Keeps both word tables from being read with a code outside the deck. Code 50, for one,
    // passes and has rank 1, "Ace".
    if (card == kNoCard || card > kCardCount) return QCoreApplication::translate("gin", "Face-down card");
    return QCoreApplication::translate("gin", "%1 of %2")
        .arg(QCoreApplication::translate("gin", kRankWords[RankOfCode(card)]),
             QCoreApplication::translate("gin", kSuitWords[SuitPositionOf(card)]));
}

// Must run before Qt first builds an interface for the view: that one is kept, and
// NotifyTableAccessibility would find a plain widget interface and send nothing. Further calls do
// nothing.
void InstallTableAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(TableFactory);
}

// An empty function removes the listener. While one is set, changes are announced even if no
// accessibility client is active.
void SetTableAccessibilityListener(std::function<void(QAccessibleEvent*)> listener) {
    Listener() = std::move(listener);
}

void NotifyTableAccessibility(TableView* view) {
    // Spares the work of naming the places when nobody listens. The snapshot is not refreshed
    // meanwhile, so the first call afterwards reports what has changed since the last one that
    // ran.
    if (!view || (!QAccessible::isActive() && !Listener())) return;
    // The query creates the table object if there is none yet; the cast gives null for a missing
    // interface or one of another type.
    if (auto* table = dynamic_cast<TableViewAccessible*>(QAccessible::queryAccessibleInterface(view)))
        table->Sync();
}

}  // namespace gin
