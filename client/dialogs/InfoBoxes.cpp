#include "client/dialogs/InfoBoxes.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "ClientResources.h"
#include "Credits.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/DialogUnits.h"

namespace gin {

namespace {

QLabel* CentredText(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QPushButton* OkButton(QDialog* dialog) {
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

}  // namespace

AboutBox::AboutBox(const QString& homePage, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(TEXT_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnits du(this);

    InitClientResources();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(QIcon(QString::fromLatin1(ICON_RESOURCE_PATH)).pixmap(32, 32));
    icon->setGeometry(du.X(10), du.Y(20), 32, 32);

    // The text column starts right of the icon and is as wide as its widest line.
    const QString lines[4] = {QString::fromLatin1(TEXT_ABOUT_TITLE), QString::fromLatin1(TEXT_ABOUT_NOTICE),
                              QString::fromLatin1(TEXT_ABOUT_SUPPORT), homePage};
    const char* names[4] = {"title", "notice", "support", "homepage"};
    const int y[4] = {5, 20, 35, 50};
    const int x = std::max(du.X(40), icon->geometry().right() + 1 + du.X(6));
    int width = du.X(145);
    QLabel* labels[4];
    for (int i = 0; i < 4; ++i) {
        labels[i] = CentredText(this, lines[i], names[i]);
        width = std::max(width, labels[i]->sizeHint().width());
    }
    for (int i = 0; i < 4; ++i) labels[i]->setGeometry(x, du.Y(y[i]), width, du.Y(10));

    // The credit for the card faces, under the lines, wrapped to their width.
    auto* credits = CentredText(this, QString::fromLatin1(ARTWORK_CREDITS), "artwork");
    credits->setWordWrap(true);
    credits->setGeometry(x, du.Y(65), width, credits->heightForWidth(width));

    QPushButton* ok = OkButton(this);
    ok->setGeometry(x + width + du.X(15), du.Y(20), du.X(32), du.Y(14));

    du.FixSize(this, 239, 67, 7);
}

CreditsBox::CreditsBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(TEXT_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnits du(this);

    auto* heading = CentredText(this, QString::fromLatin1(TEXT_GAME_AUTHORS), "heading");
    du.Place(heading, 10, 5, 170, 10);
    auto* names = CentredText(this, QString::fromLatin1(TEXT_AUTHOR_NAMES), "authors");
    du.Place(names, 10, 20, 170, 10);
    QPushButton* ok = OkButton(this);
    du.Place(ok, 70, 35, 50, 14);

    du.FixSize(this, 187, 52, 3);
}

}  // namespace gin
