// The chat window: a modeless window captioned "Chat", created hidden with
// the main window and kept for the whole run. It shows the conversation in a
// read-only history box, and under the prompt "Put down your message and
// press "enter" please:" an input line of at most 320 characters, and no
// more than one chat frame carries with the name and line ends.
//
// Enter sends the typed line: it is added to the history as
//     own name ": " CR LF text CR LF
// and handed to the send function (the main window passes it to NetLink's
// SendChat); the input line is emptied and the window stays open. Enter on an
// empty line does nothing. Escape and the close box hide the window; the
// history and the own name stay. Lines from the opponent arrive complete and
// are appended exactly as they came.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace gin {

class ChatWindow : public QDialog {
    Q_OBJECT

  public:
    static constexpr int INPUT_LIMIT = 320;
    // The bytes of UTF-8 a chat frame carries: its payload less the closing
    // NUL. The input line refuses a text whose whole chat line (name, ": ",
    // line ends and all) would not fit, so that what the history shows is
    // what the peer receives.
    static constexpr int LINE_BYTE_LIMIT = 344;
    // True when the chat line of `ownName` and `text` travels whole.
    static bool LineFits(const QString& ownName, const QString& text);
    // The history keeps at most this many characters, as much as a text box
    // of the classic desktop holds; beyond it the oldest lines give way, so
    // that a peer sending without end cannot make the window grow without
    // end.
    static constexpr int HISTORY_LIMIT = 32767;

    // Receives each chat line typed here, name and line ends included. Its
    // outcome is not examined: the line stays in the history either way.
    using SendFunction = std::function<void(const QString& line)>;

    explicit ChatWindow(QWidget* parent = nullptr);

    void SetSendFunction(SendFunction send) { send_ = std::move(send); }

    // The chat command and an arriving line: takes `playerName` as the sender
    // name of the lines typed from now on, shows the window and activates it.
    void ShowChat(const QString& playerName);

    // An arriving line's showing: takes `playerName` as ShowChat does; a
    // hidden window opens (at `at` when given) without taking the focus from
    // the table, so that the next key still plays; an open one stays as the
    // player left it. Either way the desktop is asked to mark the window
    // (its title bar or task bar entry flashes).
    void ShowIncoming(const QString& playerName, const QPoint* at = nullptr);

    // Appends a received chat line as it is, shows the history box's end.
    void AppendReceived(const QString& text);

    // An arriving chat line: AppendReceived, then ShowIncoming. The caller
    // plays the notice sound first.
    void ReceiveChat(const QString& text, const QString& playerName);

    // The line typed here from `ownName` and `text`, as it is sent.
    static QString ChatLine(const QString& ownName, const QString& text);

    QString OwnName() const { return ownName_; }
    // The whole conversation, lines separated by CR LF.
    QString History() const { return history_; }
    QLineEdit* InputLine() const { return input_; }
    QPlainTextEdit* HistoryBox() const { return historyBox_; }

  public Q_SLOTS:
    // Enter: sends the typed line.
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void AddToHistory(const QString& text);
    void ShowHistory();

    QPlainTextEdit* historyBox_ = nullptr;
    QLineEdit* input_ = nullptr;
    QString ownName_;
    QString inputText_;
    QString history_;
    SendFunction send_;
};

}  // namespace gin
