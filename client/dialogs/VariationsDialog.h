// The dialog in which the game server's player chooses the rules variation
// and the score to play to before every match.
//
// Captioned "Crestwell", with a caption but no close box: the group "Gin
// Rummy Variations" with "Simple (requires Gin to knock)" and "Standart (max.
// knock score is 10)", the group "Play To" with 100, 150, 300 and 500 points,
// and OK (default, Enter). It opens with the stored VarGame and ScoreGame
// marked (a ScoreGame outside 0 to 3 marks no score). OK takes the marked
// buttons. Escape, the one other way out, keeps the stored choice: the result
// is then what the dialog opened with.
//
//   VariationsDialog dialog(settings, window);
//   dialog.exec();
//   dialog.ApplyResult(settings, state.maxKnock, state.playTo);
#pragma once

#include <QDialog>

#include <cstdint>

class QRadioButton;

namespace gin {

class ClientSettings;

class VariationsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit VariationsDialog(const ClientSettings& settings, QWidget* parent = nullptr);

    // Takes the result, whatever closed the dialog: maxKnock 0 and VarGame 0
    // for the simple variation, else 10 and 1; playTo 100, 150, 300 or 500
    // and ScoreGame 0 to 3 by the chosen score. With no score chosen, playTo
    // and ScoreGame stay as they were.
    void ApplyResult(ClientSettings& settings, std::uint8_t& maxKnock, std::int32_t& playTo) const;

    // The buttons: variation 0 simple, 1 standard; score 0 to 3.
    QRadioButton* VariationButton(int index) const { return variations_[index]; }
    QRadioButton* ScoreButton(int index) const { return scores_[index]; }

  public Q_SLOTS:
    void accept() override;

  private:
    QRadioButton* variations_[2] = {};
    QRadioButton* scores_[4] = {};
    // The choice as the dialog will report it, one flag per button: filled
    // from the stored settings on opening and from the buttons by OK.
    bool variationChosen_[2] = {};
    bool scoreChosen_[4] = {};
};

}  // namespace gin
