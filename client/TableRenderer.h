// The table's picture: drawn from the game record, the layout of
// client/TableLayout.h and the card pictures into an off-screen image of
// 600 x 460 logical pixels at a pixel ratio (the screen's times the table's
// scale, so that cards and text are drawn at the size they are shown at);
// the end-of-hand layout; and what is painted above the table in the view
// (the focus mark, the drop target, the carried card).
#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <array>
#include <functional>
#include <vector>

#include "cards/GameState.h"
#include "client/TableViewport.h"

class QPainter;
class QPushButton;
class QWidget;

namespace gin {

class TableInput;

// The table's text font, a plain variable-width sans serif of the size the
// status bar uses (also the buttons on the table).
QFont TableFont();

// A button that stands on the table (Pass, Cancel, Stop waiting): the
// table's font, never the keys' focus (they stay with the table), hidden
// until the table shows it; `description` is what a screen reader says.
QPushButton* NewTableButton(const QString& text, const QString& description, QWidget* table);

class TableRenderer {
  public:
    // A card picture (1..52 faces, 53..58 backs) at a pixel ratio.
    using CardPicture = std::function<QPixmap(int code, qreal dpr)>;

    // A new, plain green image at this pixel ratio; the pictures are to be
    // loaded again.
    void NewImage(qreal ratio);
    qreal Ratio() const { return ratio_; }
    // Where the card pictures come from, asked at each load (the window's
    // prompts, filled in after it is built); none: the drawn cards.
    void SetPictureSource(const CardPicture* source) { source_ = source; }
    // The faces and the chosen back at the image's ratio, from the source.
    void LoadPictures();
    // The card back (53..58; anything else the first), and its picture.
    void SetBack(int resource);
    int Back() const { return back_; }

    // The table as the record has it; a card carried by the input is left
    // out of its place.
    void Render(const GameState& game, const TableInput& input);
    const QImage& Image() const { return image_; }
    // Drawn at least once (until then the table stays plain green).
    bool Drawn() const { return drawn_; }

    // While the end-of-hand Score dialog is open the table shows both hands
    // grouped into their kept melds, the unmatched cards after a gap and
    // framed, and each player's unmatched points under the name.
    struct HandEndCard {
        int slot;
        int x;
    };
    struct HandEndLayout {
        std::vector<HandEndCard> cards;  // left to right
        QRect unmatched;                 // the frame around the unmatched cards; empty when none
        int points = 0;
    };
    void BeginHandEnd(const GameState& game);
    void EndHandEnd() { handEndView_ = false; }
    bool HandEndShown() const { return handEndView_; }
    const HandEndLayout& HandEnd(int player) const { return handEnd_[player]; }
    // The left and right edges of a player's cards as they lie now (grouped
    // at the end of a hand), in table units; left >= right for none.
    void HandSpan(const GameState& game, int player, int& left, int& right) const;

    // Above the table, in the view's pixels: the focus mark, the place a
    // carried card would land on, and the carried card.
    void PaintOverlay(QPainter& p, const GameState& game, const TableInput& input,
                      const TableViewport& viewport) const;
    // The focus mark: a black band around the visible part of the card and
    // a yellow one inside it, each this many of the view's pixels wide (at
    // least 3 at every table size).
    static int FocusBandWidth(qreal scale);
    static constexpr QRgb kFocusYellow = 0xffffff00;

  private:
    void PaintHandEndMarks(QPainter& p, const GameState& game) const;
    const QImage* PictureOf(CardCode code) const { return code <= kCardCount ? &pictures_[code] : nullptr; }

    QImage image_;
    qreal ratio_ = 1.0;
    bool drawn_ = false;
    // The white card with its outline and the three empty piles, drawn once per ratio.
    QImage cardFrame_;
    QImage emptyPiles_[3];
    // The card pictures at the image's ratio, by card code; entry 0 is the
    // chosen card back. Empty until loaded (plain faces are drawn then).
    std::array<QImage, kCardCount + 1> pictures_;
    int back_ = 53;
    const CardPicture* source_ = nullptr;
    bool handEndView_ = false;
    HandEndLayout handEnd_[2];
};

}  // namespace gin
