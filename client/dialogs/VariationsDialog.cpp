/*
 * Lays out the radio buttons by hand in dialog units, marks them from the stored settings and
 * keeps the choice in flags of its own, apart from the buttons. The constructor fills the flags,
 * accept() overwrites them from the buttons, and ApplyResult() reads nothing but the flags. A
 * dialog left without OK therefore reports the choice it opened with. The settings are written
 * only in ApplyResult(), which the caller runs after the dialog has closed.
 */
#include "client/dialogs/VariationsDialog.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/DialogUnits.h"

namespace gin {

namespace {

// Indexed by the score button, which is also the number stored as ScoreGame: 2 stands for 300
// points.
constexpr std::int32_t kPlayTo[4] = {100, 150, 300, 500};

}  // namespace

VariationsDialog::VariationsDialog(const ClientSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(Tr(TEXT_CAPTION));
    const DialogUnits du(this);

    // The group boxes are frames behind the buttons; each button group keeps
    // its buttons exclusive, independently of the other.
    auto* variationBox = new QGroupBox(Tr(TEXT_VARIATIONS), this);
    du.Place(variationBox, 10, 5, 170, 40);
    auto* scoreBox = new QGroupBox(Tr(TEXT_PLAY_TO), this);
    du.Place(scoreBox, 10, 50, 115, 40);

    auto* variationGroup = new QButtonGroup(this);
    const char* variationTexts[2] = {TEXT_VARIATION_SIMPLE, TEXT_VARIATION_STANDARD};
    for (int i = 0; i < 2; ++i) {
        variations_[i] = new QRadioButton(Tr(variationTexts[i]), this);
        variations_[i]->setObjectName(QStringLiteral("r%1").arg(1030 + i));
        du.PlaceFit(variations_[i], 20, 15 + 15 * i, 130, 10);
        variationGroup->addButton(variations_[i], i);
    }
    auto* scoreGroup = new QButtonGroup(this);
    const char* scoreTexts[4] = {TEXT_PLAY_TO_100, TEXT_PLAY_TO_150, TEXT_PLAY_TO_300, TEXT_PLAY_TO_500};
    const int scoreX[4] = {20, 20, 75, 75};
    const int scoreY[4] = {60, 75, 60, 75};
    // The buttons run down the columns: 100 and 150 on the left, 300 and 500 on the right.
    for (int i = 0; i < 4; ++i) {
        scores_[i] = new QRadioButton(Tr(scoreTexts[i]), this);
        scores_[i]->setObjectName(QStringLiteral("r%1").arg(1032 + i));
        du.PlaceFit(scores_[i], scoreX[i], scoreY[i], 45, 10);
        scoreGroup->addButton(scores_[i], i);
    }
    // In a wide font the right column of scores moves over, and the frames
    // grow to hold their buttons.
    if (scores_[0]->geometry().right() >= scores_[2]->x() - du.X(4)) {
        // Measured from the wider of the two left buttons, so that the right column stays aligned
        // and clears both.
        const int x = std::max(scores_[0]->geometry().right(), scores_[1]->geometry().right()) + du.X(8);
        scores_[2]->move(x, scores_[2]->y());
        scores_[3]->move(x, scores_[3]->y());
    }
    // Only ever widens a frame, since the search starts from its present right edge.
    // QRect::right() is the last pixel inside, hence the + 1: a frame from x 10 to right 109 is
    // 100 wide.
    auto fit = [&du](QGroupBox* box, std::initializer_list<QRadioButton*> buttons) {
        int right = box->geometry().right();
        for (QRadioButton* button : buttons) right = std::max(right, button->geometry().right() + du.X(8));
        box->resize(right - box->x() + 1, box->height());
    };
    fit(variationBox, {variations_[0], variations_[1]});
    fit(scoreBox, {scores_[2], scores_[3]});

    auto* ok = new QPushButton(QCoreApplication::translate("gin", "OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    // Placed after the frames have their final width, so that a widened score frame pushes OK to
    // the right instead of running under it.
    ok->setGeometry(std::max(du.X(135), scoreBox->geometry().right() + du.X(10)), du.Y(65), du.X(45),
                    du.Y(14));
    connect(ok, &QPushButton::clicked, this, &VariationsDialog::accept);

    // Opening: the stored choice.
    variationChosen_[0] = settings.VarGame() == 0;
    // Any stored VarGame but 0 counts as standard, so exactly one of the two flags is set.
    variationChosen_[1] = !variationChosen_[0];
    const int score = settings.ScoreGame();
    for (int i = 0; i < 4; ++i) scoreChosen_[i] = score == i;
    for (int i = 0; i < 2; ++i) variations_[i]->setChecked(variationChosen_[i]);
    for (int i = 0; i < 4; ++i) scores_[i]->setChecked(scoreChosen_[i]);

    setTabOrder(variations_[0], variations_[1]);
    setTabOrder(variations_[1], scores_[0]);
    setTabOrder(scores_[0], scores_[1]);
    setTabOrder(scores_[1], scores_[2]);
    setTabOrder(scores_[2], scores_[3]);
    setTabOrder(scores_[3], ok);

    // The width 189 is the left edge of OK, its width and a margin: 135 + 45 + 9.
    du.FixSize(this, 189, 97);
    // OK stands at the right edge of the dialog, as in the narrow layout.
    if (ok->geometry().right() + du.X(9) < width()) ok->move(width() - du.X(9) - ok->width(), ok->y());
}

// Reached by OK but not by Escape, which goes to reject() and leaves the flags alone.
void VariationsDialog::accept() {
    for (int i = 0; i < 2; ++i) variationChosen_[i] = variations_[i]->isChecked();
    for (int i = 0; i < 4; ++i) scoreChosen_[i] = scores_[i]->isChecked();
    QDialog::accept();
}

// Writes VarGame even after Escape, so an odd stored value such as 7 becomes 1 here.
void VariationsDialog::ApplyResult(ClientSettings& settings, std::uint8_t& maxKnock,
                                   std::int32_t& playTo) const {
    if (variationChosen_[0]) {
        maxKnock = 0;
        settings.SetVarGame(0);
    } else {
        maxKnock = 10;
        settings.SetVarGame(1);
    }
    // At most one score flag is set. With the third, playTo becomes 300 and ScoreGame 2.
    for (int i = 0; i < 4; ++i) {
        if (scoreChosen_[i]) {
            playTo = kPlayTo[i];
            settings.SetScoreGame(i);
        }
    }
}

}  // namespace gin
