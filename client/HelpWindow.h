// The program's help: the HTML pages compiled into the client
// (resources/help/) in a browser window with Contents, Back and Forward
// buttons. Links to other pages of the help open in the window; links to web
// addresses open in the system's web browser.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the window on the contents page (or on the named page, such as
    // "rules.html") and brings it to the front.
    void ShowContents();
    void ShowPage(const QString& page);

    // The page on show (tests).
    QUrl CurrentPage() const;
    QTextBrowser* Browser() const { return browser_; }

  private:
    QTextBrowser* browser_;
    QToolButton* back_;
    QToolButton* forward_;
};
