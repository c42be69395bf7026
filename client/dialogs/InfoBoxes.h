// The two information boxes of the Help menu and its hidden key: the About
// box and the credits box. Both are modal, captioned "Crestwell", and close
// on OK (default, Enter), Escape or the close box; they read and store
// nothing.
#pragma once

#include <QDialog>

namespace gin {

// The program's icon beside "Crestwell v 4.00", the notice line, the support
// line, the home page, and the credit for the card artwork, with OK on the
// right.
class AboutBox : public QDialog {
    Q_OBJECT

  public:
    // `homePage` is the address shown (ClientSettings::HomePage()).
    explicit AboutBox(const QString& homePage, QWidget* parent = nullptr);
};

// Opens a web address with the desktop's handler (xdg-open, without a shell;
// the desktop services where it is missing). When the desktop cannot open it,
// a message box captioned "Crestwell" shows the address, selectable, so that
// the user can copy it. The box comes when the handler has ended without
// success, which may be after this function has returned.
void OpenWebAddress(QWidget* parent, const QString& url);

// The text of that box.
QString WebAddressFailedText(const QString& url);

// "Game authors:" over the authors' names, and OK.
class CreditsBox : public QDialog {
    Q_OBJECT

  public:
    explicit CreditsBox(QWidget* parent = nullptr);
};

}  // namespace gin
