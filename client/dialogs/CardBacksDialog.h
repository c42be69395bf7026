// The card backs dialog: six picture buttons showing backs 53 to 58, three
// in a row, captioned "Card Backs", with a close box. A click on a picture
// (or Space on the focused one) ends the dialog with that back's number as
// the result of exec(); Escape or the close box end it with 0
// (QDialog::Rejected). No button is marked as the current choice, and each
// shows the same picture in every state.
//
//   CardBacksDialog dialog(cardImages, window);
//   const int back = dialog.exec();
//   if (back > 52) { settings.SetRub(back); ... }
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPixmap>

#include <functional>

class CardImages;

namespace gin {

// Draws one card back at a device pixel ratio, such as CardImages::Back.
using BackPictureFunction = std::function<QPixmap(int back, qreal devicePixelRatio)>;

// A button that is nothing but its picture.
class PictureButton : public QAbstractButton {
    Q_OBJECT

  public:
    PictureButton(int back, BackPictureFunction picture, QWidget* parent);

    int Back() const { return back_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int back_;
    BackPictureFunction picture_;
    QPixmap cached_;
    qreal cachedRatio_ = 0;
};

class CardBacksDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int FIRST_BACK = 53;
    static constexpr int BACK_COUNT = 6;
    static constexpr int PICTURE_WIDTH = 69;
    static constexpr int PICTURE_HEIGHT = 92;

    // The backs as `images` draws them; `images` must outlive the dialog.
    explicit CardBacksDialog(CardImages& images, QWidget* parent = nullptr);
    // The backs as `picture` draws them.
    explicit CardBacksDialog(BackPictureFunction picture, QWidget* parent = nullptr);

    // Button 0 to 5, showing back 53 to 58.
    PictureButton* Button(int index) const { return buttons_[index]; }

  private:
    PictureButton* buttons_[BACK_COUNT] = {};
};

}  // namespace gin
