// Keyboard mnemonics of menu items: the character after a single "&".
#pragma once

#include <QChar>
#include <QSet>
#include <QString>

namespace gin {

// The item's mnemonic in lower case, or a null QChar when it has none ("&&"
// is a literal ampersand).
QChar MnemonicOf(const QString& text);

// `name` with a mnemonic no other item of its menu has (`taken`, lower case),
// which it then adds to `taken`: the first letter or digit of the name that is
// free, the first letters of its words preferred. Literal ampersands are
// doubled. A name with no free character is returned without a mnemonic.
QString WithFreeMnemonic(const QString& name, QSet<QChar>& taken);

}  // namespace gin
