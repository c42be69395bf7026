// The two dialogs of start-up: the start dialog, which asks for the player's
// name and the way to find an opponent, and the server-address dialog, which
// asks where to connect to. RunStartDialogs() runs them in order and stores
// what the player entered.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace gin {

class ClientSettings;

// Captioned "Crestwell": "Please, enter your name:" over a name box of at most
// 15 characters that also fit into 15 bytes of UTF-8, the room the name
// message gives a name (typing or pasting what would not fit is refused), the
// group "Game beginning" with its three mode buttons and two more for meeting
// a friend through the lobby ("Host a game online"; "Join a friend's game,
// invite code:" with a code box under it, usable while that button is
// marked), and the buttons OK (default, Enter), "Exit" (Escape) and "Help". OK
// with an empty name shows "You should enter your name!" and keeps the dialog
// open as it was; a name of spaces is not empty. OK with the friend's game
// marked and no code asks for the code the same way.
class StartDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int NAME_LIMIT = 15;       // characters
    static constexpr int NAME_BYTE_LIMIT = 15;  // bytes of UTF-8, as the name message carries

    // The longest beginning of `name` of whole characters that fits both limits.
    static QString FitName(const QString& name);

    explicit StartDialog(QWidget* parent = nullptr);

    void SetName(const QString& name);  // cut with FitName
    QString Name() const;
    // Marks the button of MODE_SERVE, MODE_JOIN or MODE_LOOKUP; any other
    // value marks none.
    void SetMode(int mode);
    // The marked mode, MODE_NONE when no button is marked.
    int Mode() const;

    // The friend's invite code as typed (MODE_INVITE), blanks at the ends
    // taken off.
    void SetInvite(const QString& code);
    QString Invite() const;

    QLineEdit* NameBox() const { return name_; }
    QLineEdit* InviteBox() const { return invite_; }
    QRadioButton* ModeButton(int mode) const;

    // Shows the program's help in a window of its own that belongs to this
    // dialog, so that it can be read and scrolled while the dialog waits; it
    // closes with the dialog. Returns the window.
    QWidget* ShowHelp();

  Q_SIGNALS:
    // "Help" was pressed; the dialog stays open.
    void helpRequested();

  public Q_SLOTS:
    void accept() override;

  private:
    QLineEdit* name_ = nullptr;
    QLineEdit* invite_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QWidget* help_ = nullptr;
};

// Captioned "Crestwell": "Enter the name or IP address of the Server
// computer:" over an address box without a length limit, OK (default) and
// "Exit" (Escape).
class ServerAddressDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ServerAddressDialog(QWidget* parent = nullptr);

    void SetAddress(const QString& address);
    QString Address() const;
    QLineEdit* AddressBox() const { return address_; }

  private:
    QLineEdit* address_ = nullptr;
};

// What the player chose at start-up.
struct StartChoice {
    QString name;
    int mode = -1;     // MODE_SERVE .. MODE_INVITE, or MODE_NONE when no button was marked
    QString address;   // the server or dispatcher address (MODE_JOIN and after); empty otherwise
    QString invite{};  // MODE_INVITE: the friend's code as typed
};

// Runs the start-up dialogs modally over `parent`:
// 1. the start dialog, filled with the stored Player and Mode; "Help" calls
//    openHelp if one is given, else StartDialog::ShowHelp(); an empty name is
//    refused inside the dialog;
// 2. stores the name as Player;
// 3. for MODE_SERVE stores Mode 0; for MODE_JOIN or MODE_LOOKUP stores Mode 1
//    or 2, then shows the server-address dialog with the stored Server and
//    stores its address as Server. With no mode marked, nothing more is asked
//    or stored.
// Returns nothing when the player pressed "Exit" (or Escape, or the close box)
// in either dialog; the program then ends. Otherwise the caller connects in
// the chosen mode; for MODE_NONE it connects nowhere and just waits.
// Answers given before start-up, from the command line. Each one that is set
// takes the place of the stored value the dialogs would show; a dialog whose
// every question is answered this way (the start dialog: a non-empty name
// and a mode; the server-address dialog: an address) is not shown, as if the
// player had pressed OK at once. What is used is stored as if entered.
struct StartPrefill {
    std::optional<QString> name;
    std::optional<int> mode;  // MODE_SERVE .. MODE_INVITE
    std::optional<QString> address;
    std::optional<QString> invite;  // MODE_INVITE: the friend's code
};

std::optional<StartChoice> RunStartDialogs(QWidget* parent, ClientSettings& settings,
                                           const std::function<void()>& openHelp = {},
                                           const StartPrefill& prefill = {});

}  // namespace gin
