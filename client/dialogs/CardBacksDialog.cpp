/*
 * Lays out the card back buttons and turns a click into the dialog's result. The constructor
 * taking CardImages wraps it in a drawing function and delegates to the other, which gives each
 * button its own copy. A button calls that function only while painting, then reuses the picture.
 */
#include "client/dialogs/CardBacksDialog.h"

#include <QPainter>

#include "CardImages.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/DialogUnits.h"

namespace gin {

PictureButton::PictureButton(int back, BackPictureFunction picture, QWidget* parent)
    : QAbstractButton(parent), back_(back), picture_(std::move(picture)) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(CardBacksDialog::PICTURE_WIDTH, CardBacksDialog::PICTURE_HEIGHT);
}

QSize PictureButton::sizeHint() const {
    return QSize(CardBacksDialog::PICTURE_WIDTH, CardBacksDialog::PICTURE_HEIGHT);
}

void PictureButton::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // cachedRatio_ starts at 0, so the first paint fetches the picture. A null result is kept too,
    // and not asked for again until the ratio changes.
    if (ratio != cachedRatio_) {
        cached_ = picture_ ? picture_(back_, ratio) : QPixmap();
        cachedRatio_ = ratio;
    }
    QPainter painter(this);
    if (!cached_.isNull()) painter.drawPixmap(rect(), cached_);
}

CardBacksDialog::CardBacksDialog(CardImages& images, QWidget* parent)
    : CardBacksDialog([&images](int back, qreal ratio) { return images.Back(back, ratio); }, parent) {}

CardBacksDialog::CardBacksDialog(BackPictureFunction picture, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr(TEXT_CARD_BACKS_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnits du(this);

    const int ids[BACK_COUNT] = {4003, 4004, 4006, 4008, 4011, 4012};
    for (int i = 0; i < BACK_COUNT; ++i) {
        const int back = FIRST_BACK + i;
        auto* button = new PictureButton(back, picture, this);
        button->setObjectName(QStringLiteral("b%1").arg(ids[i]));
        // Three in a row, at least a few pixels apart in a small font.
        const int x = std::max(du.X(5 + 50 * (i % 3)), 8 + (PICTURE_WIDTH + 8) * (i % 3));
        // Button 4 is in column 1, row 1, so it lies at least 85 pixels across and 108 down.
        const int y = std::max(du.Y(5 + 65 * (i / 3)), 8 + (PICTURE_HEIGHT + 8) * (i / 3));
        button->move(x, y);
        // Captures back by value, since the local is gone when the click comes.
        connect(button, &QAbstractButton::clicked, this, [this, back] { done(back); });
        buttons_[i] = button;
    }
    for (int i = 0; i + 1 < BACK_COUNT; ++i) setTabOrder(buttons_[i], buttons_[i + 1]);

    du.FixSize(this, 157, 136, 5);
}

}  // namespace gin
