#include "client/dialogs/DialogTexts.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace gin {

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const char* text) {
    QMessageBox box(icon, QString::fromLatin1(TEXT_CAPTION), Tr(text), QMessageBox::Ok, parent);
    FitTitle(box);
    box.exec();
}

}  // namespace

int TitleWidth(const QMessageBox& box) {
    QFont font = box.font();
    font.setBold(true);
    // Window menu, minimise, maximise and close buttons and the frame.
    constexpr int kTitleBarExtras = 160;
    return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
}

void FitTitle(QMessageBox& box) {
    // A message box sizes itself to its text; a spacer across its grid
    // holds it open wider.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(TitleWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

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
