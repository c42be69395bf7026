#include "client/dialogs/ChatWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QValidator>

#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/DialogUnits.h"
#include "net/NetFrame.h"

namespace gin {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

static_assert(ChatWindow::LINE_BYTE_LIMIT == kPayloadEnd - kPayloadBegin - 1,
              "a chat line is the frame's payload less its closing NUL");

// Refuses an input text whose chat line would not arrive whole.
class ChatInputValidator : public QValidator {
  public:
    ChatInputValidator(const QString& ownName, QObject* parent) : QValidator(parent), ownName_(ownName) {}
    State validate(QString& input, int&) const override {
        return ChatWindow::LineFits(ownName_, input) ? Acceptable : Invalid;
    }

  private:
    const QString& ownName_;
};

}  // namespace

ChatWindow::ChatWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr(TEXT_CHAT_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    const DialogUnits du(this);

    historyBox_ = new QPlainTextEdit(this);
    historyBox_->setObjectName(QStringLiteral("history"));
    historyBox_->setReadOnly(true);
    historyBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    historyBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    historyBox_->setFocusPolicy(Qt::ClickFocus);
    du.Place(historyBox_, 5, 5, 175, 85);

    auto* prompt = new QLabel(Tr(TEXT_CHAT_PROMPT), this);
    du.PlaceFit(prompt, 5, 95, 175, 10);

    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("input"));
    input_->setMaxLength(INPUT_LIMIT);
    input_->setValidator(new ChatInputValidator(ownName_, input_));
    du.Place(input_, 5, 106, 175, 13);
    connect(input_, &QLineEdit::returnPressed, this, &ChatWindow::accept);

    du.FixSize(this, 187, 124);
}

QString ChatWindow::ChatLine(const QString& ownName, const QString& text) {
    return ownName + QStringLiteral(": ") + kLineEnd + text + kLineEnd;
}

bool ChatWindow::LineFits(const QString& ownName, const QString& text) {
    // A NUL would end the line early on the peer's side.
    return !text.contains(QChar(0)) && ChatLine(ownName, text).toUtf8().size() <= LINE_BYTE_LIMIT;
}

void ChatWindow::ShowChat(const QString& playerName) {
    ownName_ = playerName;
    show();
    raise();
    activateWindow();
    input_->setFocus();
}

void ChatWindow::ShowIncoming(const QString& playerName, const QPoint* at) {
    ownName_ = playerName;
    if (!isVisible()) {
        if (at) move(*at);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    QApplication::alert(this);
}

void ChatWindow::AppendReceived(const QString& text) {
    AddToHistory(text);
    ShowHistory();
}

void ChatWindow::AddToHistory(const QString& text) {
    history_ += text;
    if (history_.size() <= HISTORY_LIMIT) return;
    // Drop whole lines from the front; a single line longer than the limit
    // is cut.
    const qsizetype excess = history_.size() - HISTORY_LIMIT;
    const qsizetype lineEnd = history_.indexOf(kLineEnd, std::max<qsizetype>(0, excess - 2));
    history_.remove(0, lineEnd >= 0 ? lineEnd + 2 : excess);
}

void ChatWindow::ReceiveChat(const QString& text, const QString& playerName) {
    AppendReceived(text);
    ShowIncoming(playerName);
}

void ChatWindow::accept() {
    inputText_ = input_->text();
    if (inputText_.isEmpty()) return;
    // The name can change after the text was typed: a line that would not
    // arrive whole is not sent, and stays in the input line.
    if (!LineFits(ownName_, inputText_)) return;
    const QString line = ChatLine(ownName_, inputText_);
    AddToHistory(line);
    input_->clear();
    ShowHistory();
    if (send_) send_(line);
}

void ChatWindow::ShowHistory() {
    // The box shows line breaks as new lines; the history keeps them as the
    // CR LF pairs that travel.
    QString shown = history_;
    shown.replace(kLineEnd, QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    historyBox_->setPlainText(shown);
    QScrollBar* bar = historyBox_->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ChatWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    input_->setFocus();
}

void ChatWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    input_->setFocus();
}

}  // namespace gin
