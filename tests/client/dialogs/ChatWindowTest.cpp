// The chat window: the line format, the input limit, sending on Enter,
// received lines (opened without taking the focus), hiding and showing again.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include "DialogTestSupport.h"
#include "client/dialogs/ChatWindow.h"
#include "net/NetFrame.h"

using gin::ChatWindow;

class ChatWindowTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        // The test object lives through the whole run, so lines recorded by an earlier test or row
        // would otherwise still be here and upset the size checks.
        sent_.clear();
        chat_ = std::make_unique<ChatWindow>();
        chat_->SetSendFunction([this](const QString& line) { sent_ << line; });
    }
    void cleanup() { chat_.reset(); }

    void createdHiddenWithItsControls() {
        QVERIFY(!chat_->isVisible());
        QCOMPARE(chat_->windowTitle(), QStringLiteral("Chat"));
        QVERIFY(!chat_->isModal());
        QVERIFY(chat_->HistoryBox()->isReadOnly());
        QCOMPARE(chat_->InputLine()->maxLength(), 320);
        // findChild without an object name returns the first label it meets, so this relies on the
        // prompt being the label it finds.
        QCOMPARE(chat_->findChild<QLabel*>()->text(),
                 QStringLiteral("Put down your message and press \"enter\" please:"));
    }

    void typedLineIsSentInTheChatFormat_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "Ann"
                               << "hello"
                               << "Ann: \r\nhello\r\n";
        QTest::newRow("spaces kept") << "Ann"
                                     << "  two  words "
                                     << "Ann: \r\n  two  words \r\n";
        // An empty name still gets its colon and space, so the line begins with ": " and keeps the
        // same two-part shape.
        QTest::newRow("no name yet") << ""
                                     << "hi"
                                     << ": \r\nhi\r\n";
    }

    void typedLineIsSentInTheChatFormat() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        // The static formatter is checked by itself first, so a wrong format shows up here and not
        // as a puzzling mismatch in sent_ below.
        QCOMPARE(ChatWindow::ChatLine(name, typed), line);
        chat_->ShowChat(name);
        QVERIFY(QTest::qWaitForWindowExposed(chat_.get()));
        QTest::keyClicks(chat_->InputLine(), typed);
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        // Comparing the whole list also proves that one Enter sends exactly one line. The same
        // text must then be in the history, CR LF included, and the input must be empty for the
        // next message.
        QCOMPARE(sent_, QStringList{line});
        QCOMPARE(chat_->History(), line);
        QCOMPARE(chat_->InputLine()->text(), QString());
        QVERIFY(chat_->isVisible());  // Enter sends; the window stays
    }

    void enterOnAnEmptyLineDoesNothing() {
        chat_->ShowChat(QStringLiteral("Ann"));
        // The history starts with a peer line, so an empty message added by mistake would change
        // it. Both the main Return key and the keypad's Enter key are tried.
        chat_->AppendReceived(QStringLiteral("Bob: \r\nhi\r\n"));
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        QTest::keyClick(chat_->InputLine(), Qt::Key_Enter);
        QVERIFY(sent_.isEmpty());
        QCOMPARE(chat_->History(), QStringLiteral("Bob: \r\nhi\r\n"));
        QVERIFY(chat_->isVisible());
    }

    void inputLineTakesAtMost320Characters() {
        chat_->ShowChat(QStringLiteral("Ann"));
        QString typed;
        // The repeating alphabet shows which characters were kept, not just how many: the last one
        // accepted, index 319, is 'h' (319 % 26 = 7), and the ten after it must be dropped.
        for (int i = 0; i < 330; ++i) typed += QLatin1Char(static_cast<char>('a' + i % 26));
        QTest::keyClicks(chat_->InputLine(), typed);
        QCOMPARE(chat_->InputLine()->text(), typed.left(320));
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        QCOMPARE(sent_, QStringList{QStringLiteral("Ann: \r\n") + typed.left(320) + QStringLiteral("\r\n")});
        // Pasted text is cut the same way.
        chat_->InputLine()->insert(typed);
        // The input was emptied by the send above, so inserting 330 characters fills it to the
        // limit. ASCII text of this length fits the frame under the name "Ann", so the character
        // limit alone decides.
        QCOMPARE(chat_->InputLine()->text().size(), 320);
    }

    // A line travels in one chat frame: the input refuses what would not fit
    // there in UTF-8 with the name and line ends, so the history holds
    // exactly what the peer receives.
    void inputLineTakesWhatOneFrameCarries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kept");  // characters of `typed` the line keeps
        // "Ann: " CR LF ... CR LF leaves 335 bytes: 167 two-byte letters.
        QTest::newRow("two-byte letters") << "Ann" << QString(200, QChar(0xE9)) << 167;
        // The same 335 bytes hold 111 three-byte characters (333 bytes); a 112th would need 336.
        QTest::newRow("three-byte signs") << "Ann" << QString(200, QChar(0x20AC)) << 111;
        // The name counts in bytes too: seven two-byte letters take 14, and with ": " and two line
        // ends 20 are gone. Of the 344 bytes a whole line may use, 324 remain, which is 162
        // two-byte letters.
        QTest::newRow("long name") << "ÄÖÜäöüß" << QString(200, QChar(0xE9)) << 162;
        // Here the 320 character limit is reached before the byte limit, since 335 one-byte
        // letters would fit.
        QTest::newRow("plain letters") << "Ann" << QString(330, QLatin1Char('a')) << 320;
    }
    void inputLineTakesWhatOneFrameCarries() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(int, kept);
        chat_->ShowChat(name);
        // QTest::keyClicks handles ASCII only, so these rows need TypeText. It sends one character
        // per key event, so the line fills up to the limit and refuses the rest.
        gin::test::TypeText(chat_->InputLine(), typed);
        QCOMPARE(chat_->InputLine()->text(), typed.left(kept));
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        QCOMPARE(sent_.size(), 1);
        QCOMPARE(sent_[0], ChatWindow::ChatLine(name, typed.left(kept)));
        QCOMPARE(chat_->History(), sent_[0]);
        // It arrives whole, line ends included.
        gin::NetFrame frame;
        // The round trip through a real NetFrame ties the input's limit to the frame's capacity:
        // if either changes alone, a line the input accepts may no longer fit or come back equal.
        QVERIFY(frame.WriteText(gin::kPayloadBegin, sent_[0].toStdString()));
        QCOMPARE(QString::fromStdString(frame.ReadText(gin::kPayloadBegin)), sent_[0]);
        // Pasting a text that does not fit is refused whole.
        chat_->InputLine()->insert(typed.left(kept + 1));
        // The input is empty after the send, so a refused paste leaves it empty. In the plain
        // letters row the 321 characters are first cut to 320 by the length limit, and the result
        // fits, so it stays.
        QCOMPARE(chat_->InputLine()->text(), kept < 320 ? QString() : typed.left(320));
    }
    // A text typed under one name is not sent cut under a longer one.
    void lineThatNoLongerFitsStaysInTheInput() {
        chat_->ShowChat(QStringLiteral("Ann"));
        const QString typed(167, QChar(0xE9));
        gin::test::TypeText(chat_->InputLine(), typed);
        // With "Ann" the 167 letters make 334 + 9 = 343 bytes, within 344. "Annabelle" adds six
        // bytes, giving 349, so the check has to be repeated on Enter and not just while typing.
        chat_->ShowChat(QStringLiteral("Annabelle"));
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        QVERIFY(sent_.isEmpty());
        QCOMPARE(chat_->History(), QString());
        QCOMPARE(chat_->InputLine()->text(), typed);
    }

    void conversationKeepsBothSidesInOrder() {
        chat_->ShowChat(QStringLiteral("Ann"));
        // The peer's line has no space after its colon. It must be stored as received, not rebuilt
        // in the format ChatLine uses for the user's own lines.
        chat_->ReceiveChat(QStringLiteral("Tavrik:\r\nI only play.\r\n"), QStringLiteral("Ann"));
        QTest::keyClicks(chat_->InputLine(), QStringLiteral("ok"));
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        const QString history = QStringLiteral("Tavrik:\r\nI only play.\r\nAnn: \r\nok\r\n");
        QCOMPARE(chat_->History(), history);
        // The box shows the same lines.
        QCOMPARE(chat_->HistoryBox()->toPlainText(), QStringLiteral("Tavrik:\nI only play.\nAnn: \nok"));
    }

    // An arriving line opens the hidden window where it is told (beside the
    // table) and leaves an open one where the player put it. Whether it
    // takes the focus is the window manager's part: table_chat_focus_test
    // checks it on an X screen with one.
    void arrivingLineOpensTheWindowWhereItIsTold() {
        QWidget main;  // the table window the chat belongs to
        main.setGeometry(100, 100, 300, 200);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        ChatWindow chat(&main);
        QVERIFY(!chat.isVisible());
        const QPoint beside(420, 100);
        chat.AppendReceived(QStringLiteral("Bob: \r\nyour turn\r\n"));
        chat.ShowIncoming(QStringLiteral("Ann"), &beside);
        QVERIFY(chat.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&chat));
        QCOMPARE(chat.pos(), beside);
        QVERIFY(!chat.testAttribute(Qt::WA_ShowWithoutActivating));  // only for that showing
        QCOMPARE(chat.OwnName(), QStringLiteral("Ann"));
        chat.move(30, 40);
        const QPoint elsewhere(600, 300);
        chat.ShowIncoming(QStringLiteral("Ann"), &elsewhere);
        QCOMPARE(chat.pos(), QPoint(30, 40));
        chat.ReceiveChat(QStringLiteral("Bob: \r\nstill there?\r\n"), QStringLiteral("Ann"));
        QCOMPARE(chat.pos(), QPoint(30, 40));
        QCOMPARE(chat.History(), QStringLiteral("Bob: \r\nyour turn\r\nBob: \r\nstill there?\r\n"));
    }

    void historyScrollsToItsEnd() {
        chat_->ShowChat(QStringLiteral("Ann"));
        for (int i = 0; i < 40; ++i) chat_->AppendReceived(QStringLiteral("Bob: \r\nline %1\r\n").arg(i));
        QScrollBar* bar = chat_->HistoryBox()->verticalScrollBar();
        // Without this the next check would pass for a history too short to scroll, where both
        // value and maximum are 0.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClicks(chat_->InputLine(), QStringLiteral("last"));
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        QCOMPARE(bar->value(), bar->maximum());
        gin::test::SaveScreenshot(chat_.get(), QStringLiteral("chat"));
    }

    void endlessPeerLinesKeepOnlyTheNewestWholeLines() {
        QString all;
        // The lengths vary, so the trimming point cannot fall on a line start by chance of equal
        // sizes. Together the lines make 52,990 characters, which must exceed HISTORY_LIMIT or
        // nothing is trimmed and the last check has no character to look at.
        for (int i = 0; i < 400; ++i) {
            const QString line = QStringLiteral("Bob: \r\n%1 ").arg(i) + QString(i % 290, QLatin1Char('x')) +
                                 QStringLiteral("\r\n");
            all += line;
            chat_->AppendReceived(line);
        }
        const QString history = chat_->History();
        QVERIFY(history.size() <= ChatWindow::HISTORY_LIMIT);
        // Dropping whole lines may leave the history somewhat below the limit; this lower bound
        // catches a trim that throws away much more than needed.
        QVERIFY(history.size() > ChatWindow::HISTORY_LIMIT - 300);
        // The newest lines, starting where a line starts.
        QVERIFY(all.endsWith(history));
        // The character just before the kept part must be a line feed, or the history would begin
        // in the middle of a line.
        QCOMPARE(all.at(all.size() - history.size() - 1), QLatin1Char('\n'));
    }

    void escapeAndCloseHideAndKeepTheHistory() {
        chat_->ShowChat(QStringLiteral("Ann"));
        QTest::keyClicks(chat_->InputLine(), QStringLiteral("first"));
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        QTest::keyClick(chat_->InputLine(), Qt::Key_Escape);
        QVERIFY(!chat_->isVisible());
        chat_->ShowChat(QStringLiteral("Ann"));
        QVERIFY(chat_->isVisible());
        QCOMPARE(chat_->History(), QStringLiteral("Ann: \r\nfirst\r\n"));
        chat_->close();
        QVERIFY(!chat_->isVisible());
        // A new name applies to lines sent from now on; the line already in the history keeps
        // "Ann".
        chat_->ShowChat(QStringLiteral("Ann B"));
        QTest::keyClicks(chat_->InputLine(), QStringLiteral("second"));
        QTest::keyClick(chat_->InputLine(), Qt::Key_Return);
        QCOMPARE(chat_->History(), QStringLiteral("Ann: \r\nfirst\r\nAnn B: \r\nsecond\r\n"));
        QCOMPARE(sent_.size(), 2);
    }

  private:
    gin::test::TemporarySettings temp_;
    // close() must merely hide the window, because this pointer keeps owning it until cleanup
    // resets it. By then sent_, which the send function writes to through this, still exists.
    std::unique_ptr<ChatWindow> chat_;
    QStringList sent_;
};

QTEST_MAIN(ChatWindowTest)
#include "ChatWindowTest.moc"
