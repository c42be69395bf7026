// TableStatusBar: the panes under the table and what stands over the first.
#include "client/TableStatusBar.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QStatusBar>

#include <cmath>

namespace gin {

// The window owns the widgets through Qt's parent chain, so the raw pointers are never deleted
// here. Panes get fixed geometry instead of a layout, which lets Layout place them under the
// table.
TableStatusBar::TableStatusBar(QMainWindow& window, Timers& timers) : timers_(timers) {
    bar_ = new QStatusBar(&window);
    bar_->setSizeGripEnabled(false);
    row_ = new QWidget(bar_);
    // As wide as the bar; the panes keep their places under the table (Layout).
    row_->setMinimumSize(0, 20);
    row_->setMaximumHeight(20);
    // The panes are as narrow as the texts they were made for; the font is
    // made small enough for the widest of them to fit.
    QFont font = bar_->font();
    // Tries 12 px down to 8 and stops at the first size where both texts fit; 6 px of each width
    // are kept free, leaving 530 - 410 - 6 = 114 and 410 - 340 - 6 = 64. If none fits, 8 px stays.
    for (int px = 12; px >= 8; --px) {
        font.setPixelSize(px);
        const QFontMetrics m(font);
        if (m.horizontalAdvance(QCoreApplication::translate("gin", "Max. knock score: 10")) <=
                kPaneRight[2] - kPaneRight[1] - 6 &&
            m.horizontalAdvance(QCoreApplication::translate("gin", "Play to: 500")) <=
                kPaneRight[1] - kPaneRight[0] - 6)
            break;
    }
    int left = 0;
    for (int i = 0; i < kStatusPanes; ++i) {
        panes_[i] = new QLabel(row_);
        panes_[i]->setFont(font);
        // The unscaled size, which Layout multiplies afresh on each call so that repeated resizing
        // does not compound.
        paneFontPx_ = font.pixelSize();
        panes_[i]->setMargin(0);
        panes_[i]->setIndent(2);
        panes_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panes_[i]->setGeometry(left, 1, kPaneRight[i] - left, 19);
        panes_[i]->setAlignment(i == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
        left = kPaneRight[i];
    }
    bar_->setContentsMargins(0, 0, 0, 0);
    bar_->layout()->setContentsMargins(0, 0, 0, 0);
    bar_->addWidget(row_, 1);
    bar_->setFixedHeight(21);
    window.setStatusBar(bar_);
}

TableStatusBar::~TableStatusBar() {
    // The pending callback captures this, so it must not outlive the object.
    if (refusalTimer_ != kNoTimer) timers_.Kill(refusalTimer_);
}

void TableStatusBar::Layout(int tableLeft, qreal scale) {
    auto scaled = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    bar_->setFixedHeight(scaled(21));
    // The row takes the bar's width; its panes stand under the table.
    row_->setMinimumSize(0, scaled(20));
    row_->setMaximumSize(QWIDGETSIZE_MAX, scaled(20));
    int left = 0;
    for (int i = 0; i < kStatusPanes; ++i) {
        QFont font = panes_[i]->font();
        font.setPixelSize(scaled(paneFontPx_));
        panes_[i]->setFont(font);
        // The width is the difference of two rounded edges, so neighbours meet exactly: at scale
        // 1.25 the pane from 530 to 560 spans 663 to 700, 37 wide, where rounding its own 30 units
        // would give 38 and overlap the next.
        panes_[i]->setGeometry(tableLeft + scaled(left), 1, scaled(kPaneRight[i]) - scaled(left), scaled(19));
        left = kPaneRight[i];
    }
}

void TableStatusBar::SetPane(int pane, const QString& text) {
    if (pane < 0 || pane >= kStatusPanes) return;
    if (pane == 0) {
        // Recorded even while a notice covers the pane, so that SetNotice can show the latest text
        // once the notice is cleared.
        written_ = text;
        if (!notice_.isEmpty()) return;
    }
    panes_[pane]->setText(text);
}

QString TableStatusBar::PaneText(int pane) const {
    return pane >= 0 && pane < kStatusPanes ? panes_[pane]->text() : QString();
}

bool TableStatusBar::Fits(int pane, const QString& text) const {
    if (pane < 0 || pane >= kStatusPanes) return false;
    const QLabel* label = panes_[pane];
    // The contents rectangle leaves out the sunken frame; the indent is added because it takes
    // room from the text.
    return label->fontMetrics().horizontalAdvance(text) + label->indent() <= label->contentsRect().width();
}

void TableStatusBar::SetNotice(const QString& text) {
    notice_ = text;
    panes_[0]->setText(text.isEmpty() ? written_ : text);
}

void TableStatusBar::ShowRefusal(const QString& text) {
    if (refusalTimer_ != kNoTimer) {
        timers_.Kill(refusalTimer_);
    } else {
        // Saved only when no refusal is pending; during one, written_ may hold the earlier
        // refusal, which would then come back as the game's text.
        refusalSaved_ = written_;
    }
    refusalText_ = text;
    SetPane(0, text);
    refusalTimer_ = timers_.Start(kRefusalMs, false, [this](TimerId) {
        refusalTimer_ = kNoTimer;
        // Compares written_, not the label, so this also works under a notice.
        if (written_ == refusalText_) SetPane(0, refusalSaved_);
    });
}

void TableStatusBar::MenuOpened() {
    // Counts open menus, so a submenu opening inside another keeps the text already saved.
    if (openMenus_++ == 0) promptSaved_ = false;
}

void TableStatusBar::MenuClosed() {
    // A close without a matching open is ignored, and with no prompt shown the pane is left alone.
    if (openMenus_ > 0 && --openMenus_ == 0 && promptSaved_) {
        SetPane(0, savedPrompt_);
        promptSaved_ = false;
    }
}

void TableStatusBar::MenuPrompt(const QString& text) {
    if (!promptSaved_) {
        savedPrompt_ = written_;
        promptSaved_ = true;
    }
    SetPane(0, text);
}

}  // namespace gin
