/*
 * Shows the compiled-in help pages in a text browser and keeps the buttons and window title in
 * step with it. The browser's source is the one record of the current page: links, Contents and
 * ShowPage set it, while Back and Forward walk its history. The browser's signals then update the
 * title and enable or disable the two history buttons.
 */
#include "HelpWindow.h"

#include "ClientResources.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    // Must come before the icon and the first page are loaded, since both are read from the
    // resources.
    InitClientResources();
    setWindowTitle(QCoreApplication::translate("gin", "Crestwell Help"));
    setWindowIcon(QIcon(QString::fromLatin1(ICON_RESOURCE_PATH)));

    auto* contents = new QToolButton(this);
    contents->setText(QCoreApplication::translate("gin", "Contents"));
    back_ = new QToolButton(this);
    back_->setText(QCoreApplication::translate("gin", "Back"));
    back_->setEnabled(false);
    forward_ = new QToolButton(this);
    forward_->setText(QCoreApplication::translate("gin", "Forward"));
    forward_->setEnabled(false);

    browser_ = new QTextBrowser(this);
    // Links inside the help are followed here; anything else (the web) goes
    // to the system's browser, never into this window.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A relative link is resolved against the page on show: "rules.html" on
        // qrc:/help/index.html becomes qrc:/help/rules.html. A link with a scheme not named here
        // does nothing.
        if (url.scheme() == QLatin1String("qrc") || url.isRelative()) {
            browser_->setSource(browser_->source().resolved(url));
        } else if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
            QDesktopServices::openUrl(url);
        }
    });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents, &QToolButton::clicked, this, [this] { ShowPage(QStringLiteral("index.html")); });
    // Connected before the first setSource below, so the opening page sets the title too.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QCoreApplication::translate("gin", "Crestwell Help")
                                       : title + QStringLiteral(" - Crestwell Help"));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);

    resize(620, 560);
    browser_->setSource(QUrl(QString::fromLatin1(HELP_CONTENTS_URL)));
}

void HelpWindow::ShowContents() {
    ShowPage(QStringLiteral("index.html"));
}

void HelpWindow::ShowPage(const QString& page) {
    // An absolute address in page would replace the base altogether, which is why the scheme is
    // checked afterwards. A page already on show is not set again.
    const QUrl url = QUrl(QString::fromLatin1(HELP_CONTENTS_URL)).resolved(QUrl(page));
    // Only pages of the compiled-in help are shown here.
    if (url.scheme() == QLatin1String("qrc") && browser_->source() != url) browser_->setSource(url);
    show();
    // show() alone does not bring forward a window that is already open behind others.
    raise();
    activateWindow();
}

QUrl HelpWindow::CurrentPage() const {
    return browser_->source();
}
