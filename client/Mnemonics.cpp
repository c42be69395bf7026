/*
 * Reads the "&" shortcut letter of a text and gives names letters not yet taken, compared in lower
 * case.
 */
#include "client/Mnemonics.h"

namespace gin {

// Stops before the last character, so a trailing "&" marks nothing. "A && &B" gives "b".
QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

// With "r" taken, "R&D" becomes "R&&&D": its own "&" doubled, then the mark. A name without a free
// letter gets no mark.
QString WithFreeMnemonic(const QString& name, QSet<QChar>& taken) {
    auto usable = [&](qsizetype i) {
        const QChar c = name.at(i);
        return c.isLetterOrNumber() && !taken.contains(c.toLower());
    };
    qsizetype pick = -1;
    // Word starts first, then any character.
    for (qsizetype i = 0; i < name.size() && pick < 0; ++i)
        if ((i == 0 || !name.at(i - 1).isLetterOrNumber()) && usable(i)) pick = i;
    for (qsizetype i = 0; i < name.size() && pick < 0; ++i)
        if (usable(i)) pick = i;
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i == pick) out += QLatin1Char('&');
        out += name.at(i);
        if (name.at(i) == QLatin1Char('&')) out += QLatin1Char('&');
    }
    if (pick >= 0) taken.insert(name.at(pick).toLower());
    return out;
}

}  // namespace gin
