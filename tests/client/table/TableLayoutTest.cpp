// Where things lie on the table, and what a point of it hits.
#include <gtest/gtest.h>

#include "../../engine/HandText.h"
#include "client/TableLayout.h"

namespace gin {
namespace {

TEST(TableLayout, Positions) {
    EXPECT_EQ(SlotRect(0, 0).left, 152);
    EXPECT_EQ(SlotRect(0, 10).left, 152 + 250);
    EXPECT_EQ(SlotRect(0, 3).top, 281);
    EXPECT_EQ(SlotRect(1, 3).top, 5);
    EXPECT_EQ(SlotRect(0, 3).right - SlotRect(0, 3).left, 71);
    EXPECT_EQ(SlotRect(0, 3).bottom - SlotRect(0, 3).top, 96);
    EXPECT_EQ(SlotRect(0, 4).left - SlotRect(0, 3).left, 25);
    EXPECT_EQ(PileRect(PILE_STOCK).left, 265);
    EXPECT_EQ(PileRect(PILE_UPCARD).left, 378);
    EXPECT_EQ(PileRect(PILE_KNOCK).top, 143);
    EXPECT_EQ(NameOrigin(0).x, 5);
    EXPECT_EQ(NameOrigin(0).y, 256);
    EXPECT_EQ(NameOrigin(1).y, 126);
    EXPECT_EQ(kPassButtonRect.left, 500);
    EXPECT_EQ(kPassButtonRect.top, 281);
    EXPECT_EQ(kPassButtonRect.right, 540);
    EXPECT_EQ(kPassButtonRect.bottom, 301);
}

TEST(TableLayout, HitTest) {
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    test::SetHand(g, 0, "AS 2S 3S 4S 5S 6S 7S 8S 9S TS");  // slots 0..9, slot 10 empty
    struct Row {
        Point p;
        Hit hit;
    };
    using A = Hit::Area;
    const Row rows[] = {
        {{152, 281}, {A::Hand, 0}},             // top-left corner of slot 0
        {{180, 300}, {A::Hand, 1}},             // overlap of slots 0 and 1: the upper card
        {{152 + 225 + 70, 376}, {A::Hand, 9}},  // last pixel of slot 9
        {{152 + 225 + 71, 300}, {}},            // right edge is outside; slot 10 is empty
        {{270, 150}, {A::Pile, PILE_STOCK}},
        {{378, 143}, {A::Pile, PILE_UPCARD}},  // empty pile is still hit
        {{152, 200}, {A::Pile, PILE_KNOCK}},
        {{240, 260}, {}},  // the gap between piles and hand
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.p.x << "," << r.p.y);
        const Hit hit = HitTest(g, r.p);
        EXPECT_EQ(hit.area, r.hit.area);
        if (r.hit.area != A::None) {
            EXPECT_EQ(hit.index, r.hit.index);
        }
    }
}

}  // namespace
}  // namespace gin
