#include "client/dialogs/DialogTexts.h"

#include <QMessageBox>

namespace gin {

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const char* text) {
    QMessageBox box(icon, QString::fromLatin1(TEXT_CAPTION), QString::fromLatin1(text), QMessageBox::Ok,
                    parent);
    box.exec();
}

}  // namespace

void ShowNameMissing(QWidget* parent) {
    ShowBox(parent, QMessageBox::Warning, TEXT_NAME_MISSING);
}
void ShowNetworkError(QWidget* parent) {
    ShowBox(parent, QMessageBox::Critical, TEXT_NETWORK_ERROR);
}
void ShowOpponentQuit(QWidget* parent) {
    ShowBox(parent, QMessageBox::Critical, TEXT_OPPONENT_QUIT);
}

}  // namespace gin
