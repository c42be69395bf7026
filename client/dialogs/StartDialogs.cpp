/*
 * Asks the player for a name, a way to start and, where needed, a server address, and returns the
 * answers as one choice. RunStartDialogs drives it: values given by the caller come before stored
 * settings, and a dialog whose answers are all given is skipped. StartDialog limits the name while
 * it is typed and checks it again for presence in accept(), so an accepted dialog has a name but
 * may have no mode. Answers are stored step by step, not all at the end.
 */
#include "client/dialogs/StartDialogs.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

#include "HelpWindow.h"
#include "client/dialogs/ClientSettings.h"
#include "client/dialogs/DialogTexts.h"
#include "client/dialogs/DialogUnits.h"

namespace gin {

namespace {

// Refuses a name box text that the name message could not carry whole.
class NameValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Answers Invalid rather than Intermediate, so the line edit refuses the keystroke or paste
    // and keeps its former text. The maximum length alone would not do, as it does not count UTF-8
    // bytes.
    State validate(QString& input, int&) const override {
        return StartDialog::FitName(input).size() == input.size() ? Acceptable : Invalid;
    }
};

}  // namespace

StartDialog::StartDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr(TEXT_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnits du(this);

    auto* prompt = new QLabel(Tr(TEXT_ENTER_NAME), this);
    du.PlaceFit(prompt, 10, 7, 130, 9);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setMaxLength(NAME_LIMIT);
    name_->setValidator(new NameValidator(name_));
    du.Place(name_, 10, 18, 130, 13);

    auto* group = new QGroupBox(Tr(TEXT_GAME_BEGINNING), this);
    du.Place(group, 10, 38, 150, 102);
    modes_ = new QButtonGroup(this);
    // The position in this list becomes the button's id, which Mode() returns as the mode, so the
    // order has to agree with the MODE_ constants.
    const char* texts[5] = {TEXT_MODE_SERVE, TEXT_MODE_JOIN, TEXT_MODE_LOOKUP, TEXT_MODE_HOST,
                            TEXT_MODE_INVITE};
    for (int mode = 0; mode < 5; ++mode) {
        auto* button = new QRadioButton(Tr(texts[mode]), group);
        button->setObjectName(QStringLiteral("mode%1").arg(mode));
        du.PlaceFit(button, 8, 13 + mode * 14, 138, 11);
        modes_->addButton(button, mode);
    }
    // The friend's code, under its button; only while that button is marked.
    invite_ = new QLineEdit(group);
    invite_->setObjectName(QStringLiteral("invite"));
    invite_->setMaxLength(16);
    invite_->setPlaceholderText(QStringLiteral("K7X-2QF"));
    du.Place(invite_, 20, 13 + 5 * 14, 60, 13);
    invite_->setEnabled(false);
    // The signal comes for the button being released as well as for the one being marked, so
    // leaving the invite mode disables the field again. Its text stays, but RunStartDialogs takes
    // it only in that mode.
    connect(modes_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (id != MODE_INVITE) return;
        invite_->setEnabled(on);
        if (on) invite_->setFocus();
    });
    // The box grows with its widest button in a wide font.
    int groupWidth = group->width();
    // Done after all buttons are placed, since PlaceFit may have widened some of them; the button
    // column to the right depends on the result.
    for (QAbstractButton* button : modes_->buttons()) {
        groupWidth = std::max(groupWidth, button->geometry().right() + 1 + du.X(6));
    }
    group->resize(groupWidth, group->height());

    // The buttons stand in a column right of the group box.
    const int buttonsX = std::max(du.X(170), group->geometry().right() + 1 + du.X(10));
    auto* ok = new QPushButton(QCoreApplication::translate("gin", "OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    ok->setGeometry(buttonsX, du.Y(7), du.X(50), du.Y(14));
    auto* exitButton = new QPushButton(Tr(TEXT_EXIT), this);
    exitButton->setObjectName(QStringLiteral("exit"));
    exitButton->setAutoDefault(false);
    exitButton->setGeometry(buttonsX, du.Y(25), du.X(50), du.Y(14));
    auto* help = new QPushButton(Tr(TEXT_HELP), this);
    help->setObjectName(QStringLiteral("help"));
    help->setAutoDefault(false);
    help->setGeometry(buttonsX, du.Y(43), du.X(50), du.Y(14));

    connect(ok, &QPushButton::clicked, this, &StartDialog::accept);
    connect(exitButton, &QPushButton::clicked, this, &StartDialog::reject);
    connect(help, &QPushButton::clicked, this, &StartDialog::helpRequested);

    // Each call puts its second widget directly after its first, so the pairs have to be set in
    // this order to form one chain.
    setTabOrder(name_, modes_->button(0));
    setTabOrder(modes_->button(0), modes_->button(1));
    setTabOrder(modes_->button(1), modes_->button(2));
    setTabOrder(modes_->button(2), modes_->button(3));
    setTabOrder(modes_->button(3), modes_->button(4));
    setTabOrder(modes_->button(4), invite_);
    setTabOrder(invite_, ok);
    setTabOrder(ok, exitButton);
    setTabOrder(exitButton, help);
    name_->setFocus();

    du.FixSize(this, 230, 147);
}

// Returns the longest beginning of the name that keeps within both the character and the UTF-8
// byte limit, without splitting a character. An emoji outside the basic plane takes two QChars and
// four bytes but counts as one character.
QString StartDialog::FitName(const QString& name) {
    qsizetype chars = 0;
    int bytes = 0;
    int count = 0;
    for (qsizetype i = 0; i < name.size();) {
        // One whole character: a surrogate pair counts as one.
        const qsizetype len =
            name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate() ? 2 : 1;
        const int utf8 = static_cast<int>(name.mid(i, len).toUtf8().size());
        // Tested before anything is added, so a character that would pass a limit is left out
        // whole. The loop ends there; a shorter character further on is not taken instead.
        if (count + 1 > NAME_LIMIT || bytes + utf8 > NAME_BYTE_LIMIT) break;
        bytes += utf8;
        ++count;
        i += len;
        chars = i;
    }
    return name.left(chars);
}

void StartDialog::SetName(const QString& name) {
    // Cut first, so that the box starts from a text its validator accepts.
    name_->setText(FitName(name));
}

QString StartDialog::Name() const {
    return name_->text();
}

// A mode without a button, such as a stored value out of range, leaves none marked, and Mode()
// then gives MODE_NONE.
void StartDialog::SetMode(int mode) {
    // An exclusive group cannot have its checked button unchecked, so the
    // group lets go for a moment.
    modes_->setExclusive(false);
    for (QAbstractButton* button : modes_->buttons()) button->setChecked(false);
    modes_->setExclusive(true);
    if (QAbstractButton* button = modes_->button(mode)) button->setChecked(true);
}

int StartDialog::Mode() const {
    const int id = modes_->checkedId();
    return id >= MODE_SERVE && id <= MODE_INVITE ? id : MODE_NONE;
}

void StartDialog::SetInvite(const QString& code) {
    invite_->setText(code);
}

QString StartDialog::Invite() const {
    // Trimmed, so that a code of blanks counts as missing in accept().
    return invite_->text().trimmed();
}

QRadioButton* StartDialog::ModeButton(int mode) const {
    return qobject_cast<QRadioButton*>(modes_->button(mode));
}

// The window is created at the first request and reused afterwards. Being a child of the dialog,
// it goes away with it and stays usable while the dialog is modal; the Window flag still makes it
// a window of its own.
QWidget* StartDialog::ShowHelp() {
    if (!help_) {
        auto* help = new HelpWindow(this);
        help->setWindowFlag(Qt::Window, true);
        help_ = help;
    }
    static_cast<HelpWindow*>(help_)->ShowContents();
    return help_;
}

// Returning without the base call keeps the dialog open, with the focus on the field to be filled.
// An unmarked mode is let through and reaches the caller as MODE_NONE.
void StartDialog::accept() {
    if (name_->text().isEmpty()) {
        ShowNameMissing(this);
        name_->setFocus();
        return;
    }
    if (Mode() == MODE_INVITE && Invite().isEmpty()) {
        QMessageBox::warning(this, Tr(TEXT_CAPTION), Tr(TEXT_INVITE_MISSING));
        invite_->setFocus();
        return;
    }
    QDialog::accept();
}

ServerAddressDialog::ServerAddressDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr(TEXT_CAPTION));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnits du(this);

    auto* prompt = new QLabel(Tr(TEXT_ENTER_SERVER), this);
    du.PlaceFit(prompt, 10, 7, 200, 9);
    const int width = std::max(du.X(200), prompt->width());

    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("address"));
    address_->setGeometry(du.X(10), du.Y(18), width, du.Y(13));

    // OK and "Exit" under the right end of the box.
    const int right = du.X(10) + width;
    auto* ok = new QPushButton(QCoreApplication::translate("gin", "OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    // Measured back from the right end: OK takes the units from 105 to 55 before it and "Exit" the
    // last 50, which leaves a gap of 5 however wide the prompt made the box.
    ok->setGeometry(right - du.X(105), du.Y(38), du.X(50), du.Y(14));
    auto* exitButton = new QPushButton(Tr(TEXT_EXIT), this);
    exitButton->setObjectName(QStringLiteral("exit"));
    exitButton->setAutoDefault(false);
    exitButton->setGeometry(right - du.X(50), du.Y(38), du.X(50), du.Y(14));

    connect(ok, &QPushButton::clicked, this, &ServerAddressDialog::accept);
    connect(exitButton, &QPushButton::clicked, this, &ServerAddressDialog::reject);
    address_->setFocus();

    du.FixSize(this, 220, 59);
}

void ServerAddressDialog::SetAddress(const QString& address) {
    address_->setText(address);
    // Selected so that typing replaces the suggested address at once.
    address_->selectAll();
}

QString ServerAddressDialog::Address() const {
    return address_->text();
}

// Returns no value when either dialog is left without OK. Leaving the address dialog does not undo
// the name and mode stored before it.
std::optional<StartChoice> RunStartDialogs(QWidget* parent, ClientSettings& settings,
                                           const std::function<void()>& openHelp,
                                           const StartPrefill& prefill) {
    StartChoice choice;
    // Cut here as well, because a name from the caller or the settings has not passed the
    // validator.
    const QString name = StartDialog::FitName(prefill.name.value_or(settings.Player()));
    const int mode = prefill.mode.value_or(settings.Mode());
    const bool inviteAnswered = mode != MODE_INVITE || (prefill.invite && !prefill.invite->isEmpty());
    // The dialog is skipped only when the caller gave both name and mode and they are usable. A
    // mode of MODE_INVITE with an empty code, for example, still opens it, filled in with what is
    // known.
    if (prefill.name && prefill.mode && !name.isEmpty() && mode >= MODE_SERVE && mode <= MODE_INVITE &&
        inviteAnswered) {
        choice.name = name;
        choice.mode = mode;
        // inviteAnswered has made sure that the code is present in this mode.
        if (mode == MODE_INVITE) choice.invite = *prefill.invite;
    } else {
        StartDialog start(parent);
        start.SetName(name);
        start.SetMode(mode);
        if (prefill.invite) start.SetInvite(*prefill.invite);
        if (openHelp) {
            // Capturing by reference holds here because the dialog, and the connection with it,
            // ends before this function returns.
            QObject::connect(&start, &StartDialog::helpRequested, &start, [&openHelp] { openHelp(); });
        } else {
            QObject::connect(&start, &StartDialog::helpRequested, &start, &StartDialog::ShowHelp);
        }
        if (start.exec() != QDialog::Accepted) return std::nullopt;
        choice.name = start.Name();
        choice.mode = start.Mode();
        if (choice.mode == MODE_INVITE) choice.invite = start.Invite();
    }
    settings.SetPlayer(choice.name);
    // Without a mode no address is asked for, and the stored mode stays as it was.
    if (choice.mode == MODE_NONE) return choice;
    // Hosting and joining with a code go through the lobby: stored as such.
    settings.SetMode(choice.mode > MODE_LOOKUP ? MODE_LOOKUP : choice.mode);
    if (choice.mode == MODE_SERVE) return choice;

    // An address from the caller is taken as it is, even an empty one, and is stored below like a
    // typed one.
    if (prefill.address) {
        choice.address = *prefill.address;
    } else {
        ServerAddressDialog server(parent);
        server.SetAddress(settings.Server());
        if (server.exec() != QDialog::Accepted) return std::nullopt;
        choice.address = server.Address();
    }
    settings.SetServer(choice.address);
    return choice;
}

}  // namespace gin
