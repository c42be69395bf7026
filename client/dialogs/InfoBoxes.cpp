/*
 * Builds the About and credits boxes and hands a web address to the desktop. Each box is laid out
 * whole in its constructor, with the FixSize call last because it sizes the dialog around the
 * children placed before it. When an opener program is found, it runs as a separate process beyond
 * the end of the call, and its signals decide whether the box with the address appears.
 */
#include "client/dialogs/InfoBoxes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "ClientResources.h"
#include "Credits.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/DialogUnits.h"

namespace gin {

namespace {

// Plain text format keeps Qt from reading markup into a text handed in by a caller, such as the
// home page address.
QLabel* CentredText(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QPushButton* OkButton(QDialog* dialog) {
    auto* ok = new QPushButton(QCoreApplication::translate("gin", "OK"), dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

}  // namespace

AboutBox::AboutBox(const QString& homePage, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr(TEXT_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnits du(this);

    InitClientResources();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(QIcon(QString::fromLatin1(ICON_RESOURCE_PATH)).pixmap(32, 32));
    icon->setGeometry(du.X(10), du.Y(20), 32, 32);

    // The text column starts right of the icon and is as wide as its widest line.
    const QString lines[4] = {
        Tr(TEXT_ABOUT_TITLE), Tr(TEXT_ABOUT_NOTICE),
        QCoreApplication::translate("gin", "Support: %1").arg(QLatin1String(GIN_SUPPORT_MAIL)), homePage};
    const char* names[4] = {"title", "notice", "support", "homepage"};
    const int y[4] = {5, 20, 35, 50};
    // The icon stays 32 pixels wide in any font, so the column cannot rely on 40 units alone. With
    // a base width of 6, 40 units are 60 pixels and win over 15 + 32 + 9 = 56; with 4 they are 40,
    // and the icon decides with 10 + 32 + 6 = 48.
    const int x = std::max(du.X(40), icon->geometry().right() + 1 + du.X(6));
    int width = du.X(145);
    QLabel* labels[4];
    for (int i = 0; i < 4; ++i) {
        labels[i] = CentredText(this, lines[i], names[i]);
        width = std::max(width, labels[i]->sizeHint().width());
    }
    // A second pass, since the common width is known only once all four labels are measured.
    for (int i = 0; i < 4; ++i) labels[i]->setGeometry(x, du.Y(y[i]), width, du.Y(10));

    // The credit for the card faces, under the lines, wrapped to their width.
    auto* credits = CentredText(this, QString::fromLatin1(ARTWORK_CREDITS), "artwork");
    credits->setWordWrap(true);
    credits->setGeometry(x, du.Y(65), width, credits->heightForWidth(width));

    QPushButton* ok = OkButton(this);
    ok->setGeometry(x + width + du.X(15), du.Y(20), du.X(32), du.Y(14));

    // At the narrowest the row takes 40 + 145 + 15 + 32 = 232 units, and the margin of 7 makes
    // 239.
    du.FixSize(this, 239, 67, 7);
}

QString WebAddressFailedText(const QString& url) {
    return QCoreApplication::translate("gin",
                                       "The web page could not be opened on this computer.\n"
                                       "Its address is:\n") +
           url;
}

void OpenWebAddress(QWidget* parent, const QString& url) {
    // The box may be due long after this call; the guarded pointer reads null once the parent is
    // gone.
    QPointer<QWidget> owner(parent);
    auto showAddress = [owner, url] {
        QMessageBox box(QMessageBox::Information, Tr(TEXT_CAPTION), WebAddressFailedText(url),
                        QMessageBox::Ok, owner);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.exec();
    };
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl(url))) showAddress();
        return;
    }
    // The address is one argument of the opener; no shell sees it. The
    // opener ends when the page is handed over (or, with a plain browser,
    // when the browser ends); it tells whether it worked by its exit status.
    auto* process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, showAddress](int code, QProcess::ExitStatus status) {
                         // Deleted later because the process is still emitting this signal. The
                         // exit code has a meaning only after a normal exit, hence the check of
                         // both.
                         process->deleteLater();
                         if (status != QProcess::NormalExit || code != 0) showAddress();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, showAddress](QProcess::ProcessError e) {
                         // A crash is also reported through finished, and answering it here too
                         // would show the box twice. After a failed start finished never comes, so
                         // this branch cleans up and reports by itself.
                         if (e != QProcess::FailedToStart) return;
                         process->deleteLater();
                         showAddress();
                     });
    // Started after both connections are made, so that an early failure is not missed.
    process->start(opener, {url});
}

CreditsBox::CreditsBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr(TEXT_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnits du(this);

    auto* heading = CentredText(this, Tr(TEXT_GAME_AUTHORS), "heading");
    du.Place(heading, 10, 5, 170, 10);
    auto* names = CentredText(this, Tr(TEXT_AUTHOR_NAMES), "authors");
    du.Place(names, 10, 20, 170, 10);
    QPushButton* ok = OkButton(this);
    du.Place(ok, 70, 35, 50, 14);

    // The button ends at 35 + 14 = 49 units, and the margin of 3 gives the height of 52.
    du.FixSize(this, 187, 52, 3);
}

}  // namespace gin
