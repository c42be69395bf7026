<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>gin</name>
    <message>
        <source>Please, enter your name:</source>
        <translation>Bitte geben Sie Ihren Namen ein:</translation>
    </message>
    <message>
        <source>Game beginning</source>
        <translation>Spielbeginn</translation>
    </message>
    <message>
        <source>As the Game Server</source>
        <translation>Als Spielserver</translation>
    </message>
    <message>
        <source>Connect to the Game Server</source>
        <translation>Mit dem Spielserver verbinden</translation>
    </message>
    <message>
        <source>Connect through the Velmora Server</source>
        <translation>Über den Velmora-Server verbinden</translation>
    </message>
    <message>
        <source>Host a game online</source>
        <translation>Ein Online-Spiel eröffnen</translation>
    </message>
    <message>
        <source>Join a friend&apos;s game, invite code:</source>
        <translation>Dem Spiel eines Freundes beitreten, Einladungscode:</translation>
    </message>
    <message>
        <source>Please enter the invite code your friend was given (for example K7X-2QF).</source>
        <translation>Bitte geben Sie den Einladungscode ein, den Ihr Freund erhalten hat (zum Beispiel K7X-2QF).</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Enter the name or IP address of the Server computer:</source>
        <translation>Geben Sie den Namen oder die IP-Adresse des Server-Computers ein:</translation>
    </message>
    <message>
        <source>Please wait for connection...</source>
        <translation>Bitte warten Sie auf die Verbindung...</translation>
    </message>
    <message>
        <source>Please wait for connection... F2 - run the computer opponent</source>
        <translation>Bitte warten Sie auf die Verbindung... F2 - Computergegner starten</translation>
    </message>
    <message>
        <source>You should enter your name!</source>
        <translation>Sie müssen Ihren Namen eingeben!</translation>
    </message>
    <message>
        <source>Network error.</source>
        <translation>Netzwerkfehler.</translation>
    </message>
    <message>
        <source>Your opponent has quitted the game.</source>
        <translation>Ihr Gegner hat das Spiel verlassen.</translation>
    </message>
    <message>
        <source>Score</source>
        <translation>Punktestand</translation>
    </message>
    <message>
        <source>Gin Rummy Variations</source>
        <translation>Gin-Rummy-Varianten</translation>
    </message>
    <message>
        <source>Simple (requires Gin to knock)</source>
        <translation>Einfach (Klopfen nur mit Gin)</translation>
    </message>
    <message>
        <source>Standart (max. knock score is 10)</source>
        <translation>Standard (höchster Klopfwert 10)</translation>
    </message>
    <message>
        <source>Play To</source>
        <translation>Spielen bis</translation>
    </message>
    <message>
        <source>100 points</source>
        <translation>100 Punkte</translation>
    </message>
    <message>
        <source>150 points</source>
        <translation>150 Punkte</translation>
    </message>
    <message>
        <source>300 points</source>
        <translation>300 Punkte</translation>
    </message>
    <message>
        <source>500 points</source>
        <translation>500 Punkte</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>Put down your message and press &quot;enter&quot; please:</source>
        <translation>Schreiben Sie Ihre Nachricht und drücken Sie bitte &quot;Eingabe&quot;:</translation>
    </message>
    <message>
        <source>Card Backs</source>
        <translation>Kartenrücken</translation>
    </message>
    <message>
        <source>Copyright (C) 2026 Velmora</source>
        <translation>Copyright (C) 2026 Velmora</translation>
    </message>
    <message>
        <source>Game authors:</source>
        <translation>Spielautoren:</translation>
    </message>
    <message>
        <source>The Velmora game team</source>
        <translation>Das Velmora-Spielteam</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>The web page could not be opened on this computer.
Its address is:
</source>
        <translation>Die Webseite konnte auf diesem Computer nicht geöffnet werden.
Ihre Adresse lautet:
</translation>
    </message>
    <message>
        <source>Matches played</source>
        <translation>Gespielte Partien</translation>
    </message>
    <message>
        <source>Matches won</source>
        <translation>Gewonnene Partien</translation>
    </message>
    <message>
        <source>Win rate</source>
        <translation>Gewinnquote</translation>
    </message>
    <message>
        <source>Hands played</source>
        <translation>Gespielte Runden</translation>
    </message>
    <message>
        <source>Hands won</source>
        <translation>Gewonnene Runden</translation>
    </message>
    <message>
        <source>Gins</source>
        <translation>Gins</translation>
    </message>
    <message>
        <source>Undercuts</source>
        <translation>Undercuts</translation>
    </message>
    <message>
        <source>Best match score</source>
        <translation>Bester Partiestand</translation>
    </message>
    <message>
        <source>Longest winning run</source>
        <translation>Längste Siegesserie</translation>
    </message>
    <message>
        <source>Current winning run</source>
        <translation>Aktuelle Siegesserie</translation>
    </message>
    <message>
        <source>Matches abandoned</source>
        <translation>Abgebrochene Partien</translation>
    </message>
    <message>
        <source>Gin only</source>
        <translation>Nur Gin</translation>
    </message>
    <message>
        <source>Max. knock %1</source>
        <translation>Höchster Klopfwert %1</translation>
    </message>
    <message>
        <source>, play to %1</source>
        <translation>, spielen bis %1</translation>
    </message>
    <message>
        <source> (computer)</source>
        <translation> (Computer)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Per opponent:</source>
        <translation>Pro Gegner:</translation>
    </message>
    <message>
        <source>Opponent</source>
        <translation>Gegner</translation>
    </message>
    <message>
        <source>Matches</source>
        <translation>Partien</translation>
    </message>
    <message>
        <source>Won</source>
        <translation>Gewonnen</translation>
    </message>
    <message>
        <source>Hands</source>
        <translation>Runden</translation>
    </message>
    <message>
        <source>Last 20 matches:</source>
        <translation>Letzte 20 Partien:</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Beendet</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Variation</source>
        <translation>Variante</translation>
    </message>
    <message>
        <source>&amp;Reset...</source>
        <translation>&amp;Zurücksetzen...</translation>
    </message>
    <message>
        <source>%1 : %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>abandoned</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>won</source>
        <translation>gewonnen</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>verloren</translation>
    </message>
    <message>
        <source>Remove all your statistics?</source>
        <translation>Alle Ihre Statistiken löschen?</translation>
    </message>
    <message>
        <source>Crestwell Help</source>
        <translation>Crestwell-Hilfe</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>It is %1&apos;s turn; please wait.</source>
        <translation>%1 ist am Zug; bitte warten Sie.</translation>
    </message>
    <message>
        <source>You have taken your card; please knock or discard.</source>
        <translation>Sie haben Ihre Karte genommen; bitte klopfen Sie oder werfen Sie ab.</translation>
    </message>
    <message>
        <source>On the first turn only the upcard is offered: take it or pass.</source>
        <translation>Im ersten Zug wird nur die aufgedeckte Karte angeboten: Nehmen Sie sie oder passen Sie.</translation>
    </message>
    <message>
        <source>The discard pile is empty; take a card from the stock.</source>
        <translation>Der Ablagestapel ist leer; nehmen Sie eine Karte vom Stapel.</translation>
    </message>
    <message>
        <source>Both passed: you must take a card from the stock.</source>
        <translation>Beide haben gepasst: Sie müssen eine Karte vom Stapel nehmen.</translation>
    </message>
    <message>
        <source>Take a card first; then you may knock.</source>
        <translation>Nehmen Sie zuerst eine Karte; dann dürfen Sie klopfen.</translation>
    </message>
    <message>
        <source>Take a card first; then discard.</source>
        <translation>Nehmen Sie zuerst eine Karte; dann werfen Sie ab.</translation>
    </message>
    <message>
        <source>Select the card to knock with first.</source>
        <translation>Wählen Sie zuerst die Karte, mit der Sie klopfen.</translation>
    </message>
    <message>
        <source>Select the card to discard first.</source>
        <translation>Wählen Sie zuerst die Karte, die Sie abwerfen.</translation>
    </message>
    <message>
        <source>You cannot knock with the upcard you have just taken.</source>
        <translation>Mit der eben genommenen aufgedeckten Karte können Sie nicht klopfen.</translation>
    </message>
    <message>
        <source>You cannot discard the upcard you have just taken.</source>
        <translation>Die eben genommene aufgedeckte Karte können Sie nicht abwerfen.</translation>
    </message>
    <message>
        <source>Knocking needs %1 or fewer unmatched points; you have %2.</source>
        <translation>Zum Klopfen brauchen Sie höchstens %1 ungepaarte Punkte; Sie haben %2.</translation>
    </message>
    <message>
        <source>This game needs gin to knock; you have %1 unmatched points.</source>
        <translation>In diesem Spiel klopft man nur mit Gin; Sie haben %1 ungepaarte Punkte.</translation>
    </message>
    <message>
        <source>Your statistics cannot be kept: the SQLite driver of Qt (package libqt6sql6-sqlite) is not installed. The game goes on.</source>
        <translation>Ihre Statistiken können nicht geführt werden: Der SQLite-Treiber von Qt (Paket libqt6sql6-sqlite) ist nicht installiert. Das Spiel geht weiter.</translation>
    </message>
    <message>
        <source>Your statistics cannot be kept: the folder %1 cannot be made. The game goes on.</source>
        <translation>Ihre Statistiken können nicht geführt werden: Der Ordner %1 kann nicht angelegt werden. Das Spiel geht weiter.</translation>
    </message>
    <message>
        <source>Your statistics file was damaged. It was kept as %1 and a new one was started.</source>
        <translation>Ihre Statistikdatei war beschädigt. Sie wurde als %1 aufbewahrt und eine neue wurde angelegt.</translation>
    </message>
    <message>
        <source>Your statistics file %1 is damaged and cannot be replaced. The game goes on without statistics.</source>
        <translation>Ihre Statistikdatei %1 ist beschädigt und kann nicht ersetzt werden. Das Spiel geht ohne Statistiken weiter.</translation>
    </message>
    <message>
        <source>Your statistics file was a link or not a file of your own. It was kept as %1, left unchanged, and a new one was started.</source>
        <translation>Ihre Statistikdatei war ein Link oder keine eigene Datei. Sie wurde unverändert als %1 aufbewahrt und eine neue wurde angelegt.</translation>
    </message>
    <message>
        <source>Your statistics file %1 is a link or not a file of your own and cannot be replaced. The game goes on without statistics.</source>
        <translation>Ihre Statistikdatei %1 ist ein Link oder keine eigene Datei und kann nicht ersetzt werden. Das Spiel geht ohne Statistiken weiter.</translation>
    </message>
    <message>
        <source>Your statistics cannot be read (%1). The game goes on.</source>
        <translation>Ihre Statistiken können nicht gelesen werden (%1). Das Spiel geht weiter.</translation>
    </message>
    <message>
        <source>Your statistics file %1 cannot be opened (%2). The game goes on.</source>
        <translation>Ihre Statistikdatei %1 kann nicht geöffnet werden (%2). Das Spiel geht weiter.</translation>
    </message>
    <message>
        <source>Your statistics file was written by a newer version of the game and is left alone. The game goes on.</source>
        <translation>Ihre Statistikdatei stammt von einer neueren Version des Spiels und bleibt unberührt. Das Spiel geht weiter.</translation>
    </message>
    <message>
        <source>Your statistics cannot be saved (%1). The game goes on.</source>
        <translation>Ihre Statistiken können nicht gespeichert werden (%1). Das Spiel geht weiter.</translation>
    </message>
    <message>
        <source>Your statistics cannot be reset (%1).</source>
        <translation>Ihre Statistiken können nicht zurückgesetzt werden (%1).</translation>
    </message>
    <message>
        <source>Ace</source>
        <translation>Ass</translation>
    </message>
    <message>
        <source>Two</source>
        <translation>Zwei</translation>
    </message>
    <message>
        <source>Three</source>
        <translation>Drei</translation>
    </message>
    <message>
        <source>Four</source>
        <translation>Vier</translation>
    </message>
    <message>
        <source>Five</source>
        <translation>Fünf</translation>
    </message>
    <message>
        <source>Six</source>
        <translation>Sechs</translation>
    </message>
    <message>
        <source>Seven</source>
        <translation>Sieben</translation>
    </message>
    <message>
        <source>Eight</source>
        <translation>Acht</translation>
    </message>
    <message>
        <source>Nine</source>
        <translation>Neun</translation>
    </message>
    <message>
        <source>Ten</source>
        <translation>Zehn</translation>
    </message>
    <message>
        <source>Jack</source>
        <translation>Bube</translation>
    </message>
    <message>
        <source>Queen</source>
        <translation>Dame</translation>
    </message>
    <message>
        <source>King</source>
        <translation>König</translation>
    </message>
    <message>
        <source>spades</source>
        <translation>Pik</translation>
    </message>
    <message>
        <source>clubs</source>
        <translation>Kreuz</translation>
    </message>
    <message>
        <source>diamonds</source>
        <translation>Karo</translation>
    </message>
    <message>
        <source>hearts</source>
        <translation>Herz</translation>
    </message>
    <message>
        <source>Knock pile, %1</source>
        <translation>Klopfstapel, %1</translation>
    </message>
    <message>
        <source>Knock pile, empty</source>
        <translation>Klopfstapel, leer</translation>
    </message>
    <message>
        <source>Stock</source>
        <translation>Stapel</translation>
    </message>
    <message>
        <source>Stock, empty</source>
        <translation>Stapel, leer</translation>
    </message>
    <message>
        <source>Discard pile, %1</source>
        <translation>Ablagestapel, %1</translation>
    </message>
    <message>
        <source>Discard pile, empty</source>
        <translation>Ablagestapel, leer</translation>
    </message>
    <message>
        <source>K knocks with the selected card</source>
        <translation>K klopft mit der gewählten Karte</translation>
    </message>
    <message>
        <source>S takes the top card of the stock</source>
        <translation>S nimmt die oberste Karte vom Stapel</translation>
    </message>
    <message>
        <source>U takes the upcard, D discards the selected card</source>
        <translation>U nimmt die aufgedeckte Karte, D wirft die gewählte Karte ab</translation>
    </message>
    <message>
        <source>Your card; Space selects it or moves the selected card here</source>
        <translation>Ihre Karte; die Leertaste wählt sie oder legt die gewählte Karte hierher</translation>
    </message>
    <message>
        <source>Your opponent&apos;s card</source>
        <translation>Karte Ihres Gegners</translation>
    </message>
    <message>
        <source>Card table</source>
        <translation>Kartentisch</translation>
    </message>
    <message>
        <source>Your hand below, your opponent&apos;s above, the knock pile, the stock and the discard pile between. Left and Right move the focus in your hand, Space selects, S takes from the stock, U takes the upcard, P passes, D discards, K knocks.</source>
        <translation>Unten Ihre Hand, oben die Ihres Gegners, dazwischen der Klopfstapel, der Stapel und der Ablagestapel. Links und Rechts bewegen den Fokus in Ihrer Hand, die Leertaste wählt, S nimmt vom Stapel, U nimmt die aufgedeckte Karte, P passt, D wirft ab, K klopft.</translation>
    </message>
    <message>
        <source>Face-down card</source>
        <translation>Verdeckte Karte</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%2-%1</translation>
    </message>
    <message>
        <source>Waiting for %1&apos;s answer...</source>
        <translation>Warten auf die Antwort von %1...</translation>
    </message>
    <message>
        <source>Deal of cards</source>
        <translation>Kartenausgabe</translation>
    </message>
    <message>
        <source>Results of the hands</source>
        <translation>Ergebnisse der Runden</translation>
    </message>
    <message>
        <source>Congratulations, you win this game!</source>
        <translation>Glückwunsch, Sie gewinnen dieses Spiel!</translation>
    </message>
    <message>
        <source>Sorry, you lose this game</source>
        <translation>Leider verlieren Sie dieses Spiel</translation>
    </message>
    <message>
        <source>Congratulations, you win this game!
 Do you wish to play new game?</source>
        <translation>Glückwunsch, Sie gewinnen dieses Spiel!
 Möchten Sie ein neues Spiel spielen?</translation>
    </message>
    <message>
        <source>Sorry, you lose this game.
 Do you wish to play new game?</source>
        <translation>Leider verlieren Sie dieses Spiel.
 Möchten Sie ein neues Spiel spielen?</translation>
    </message>
    <message>
        <source>%1&apos;s play</source>
        <translation>%1 ist am Zug</translation>
    </message>
    <message>
        <source>Please knock or discard a card</source>
        <translation>Bitte klopfen Sie oder werfen Sie eine Karte ab</translation>
    </message>
    <message>
        <source>Please take the upcard or pass</source>
        <translation>Bitte nehmen Sie die aufgedeckte Karte oder passen Sie</translation>
    </message>
    <message>
        <source>%1 passes: take the upcard or pass</source>
        <translation>%1 passt: Nehmen Sie die aufgedeckte Karte oder passen Sie</translation>
    </message>
    <message>
        <source>You should take a card from stock</source>
        <translation>Sie müssen eine Karte vom Stapel nehmen</translation>
    </message>
    <message>
        <source>Please take a new card</source>
        <translation>Bitte nehmen Sie eine neue Karte</translation>
    </message>
    <message>
        <source>Please wait for card moving</source>
        <translation>Bitte warten Sie, bis die Karte bewegt ist</translation>
    </message>
    <message>
        <source>Play to: %1</source>
        <translation>Spielen bis: %1</translation>
    </message>
    <message>
        <source>Max. knock score: %1</source>
        <translation>Höchster Klopfwert: %1</translation>
    </message>
    <message>
        <source>your opponent</source>
        <translation>Ihr Gegner</translation>
    </message>
    <message>
        <source>%1 - Crestwell - invite code %2</source>
        <translation>%1 - Crestwell - Einladungscode %2</translation>
    </message>
    <message>
        <source>Your invite code: %1 - give it to your friend</source>
        <translation>Ihr Einladungscode: %1 - geben Sie ihn Ihrem Freund</translation>
    </message>
    <message>
        <source>Your invite code&lt;br&gt;&lt;span style=&quot;font-size: xx-large; font-weight: bold&quot;&gt;%1&lt;/span&gt;&lt;br&gt;&lt;br&gt;Give it to your friend: they choose &amp;quot;Join a friend&apos;s game&amp;quot; and type it.</source>
        <translation>Ihr Einladungscode&lt;br&gt;&lt;span style=&quot;font-size: xx-large; font-weight: bold&quot;&gt;%1&lt;/span&gt;&lt;br&gt;&lt;br&gt;Geben Sie ihn Ihrem Freund: Er wählt &amp;quot;Dem Spiel eines Freundes beitreten&amp;quot; und tippt ihn ein.</translation>
    </message>
    <message>
        <source>The match is not over yet. Leave it?</source>
        <translation>Die Partie ist noch nicht zu Ende. Verlassen?</translation>
    </message>
    <message>
        <source>%1 went gin</source>
        <translation>%1 hat Gin</translation>
    </message>
    <message>
        <source>%1 knocked with %2</source>
        <translation>%1 hat mit %2 geklopft</translation>
    </message>
    <message>
        <source>, %1 undercut with %2</source>
        <translation>, %1 unterbietet mit %2</translation>
    </message>
    <message>
        <source>: no points.</source>
        <translation>: keine Punkte.</translation>
    </message>
    <message>
        <source>%1 gin bonus</source>
        <translation>%1 Gin-Bonus</translation>
    </message>
    <message>
        <source>%1 undercut bonus</source>
        <translation>%1 Undercut-Bonus</translation>
    </message>
    <message>
        <source>: %1 scores %2</source>
        <translation>: %1 erhält %2</translation>
    </message>
    <message>
        <source> Match to %1: %2 match bonus; %3 per hand won: %4 %5, %6 %7.</source>
        <translation> Partie an %1: %2 Partiebonus; %3 je gewonnene Runde: %4 %5, %6 %7.</translation>
    </message>
    <message>
        <source>Unmatched: %1</source>
        <translation>Ungepaart: %1</translation>
    </message>
    <message>
        <source>Hints are given in games against the computer only</source>
        <translation>Tipps gibt es nur in Spielen gegen den Computer</translation>
    </message>
    <message>
        <source>Hint: take a card from the stock</source>
        <translation>Tipp: eine Karte vom Stapel nehmen</translation>
    </message>
    <message>
        <source>Hint: take the upcard</source>
        <translation>Tipp: die aufgedeckte Karte nehmen</translation>
    </message>
    <message>
        <source>Hint: pass</source>
        <translation>Tipp: passen</translation>
    </message>
    <message>
        <source>Hint: discard the %1</source>
        <translation>Tipp: %1 abwerfen</translation>
    </message>
    <message>
        <source>Hint: knock with the %1</source>
        <translation>Tipp: mit %1 klopfen</translation>
    </message>
    <message>
        <source>Show your statistics</source>
        <translation>Ihre Statistiken anzeigen</translation>
    </message>
    <message>
        <source>Arrange your hand: the melds first, then the other cards by suit and rank</source>
        <translation>Ihre Hand ordnen: zuerst die Kombinationen, dann die übrigen Karten nach Farbe und Rang</translation>
    </message>
    <message>
        <source>Arrange your hand by rank</source>
        <translation>Ihre Hand nach Rang ordnen</translation>
    </message>
    <message>
        <source>Show the move the expert computer opponent would make in your place</source>
        <translation>Den Zug zeigen, den der Experten-Computergegner an Ihrer Stelle machen würde</translation>
    </message>
    <message>
        <source>Display the table of contents</source>
        <translation>Das Inhaltsverzeichnis anzeigen</translation>
    </message>
    <message>
        <source>Open the Velmora home page</source>
        <translation>Die Velmora-Homepage öffnen</translation>
    </message>
    <message>
        <source>Display the chat dialog</source>
        <translation>Das Chatfenster anzeigen</translation>
    </message>
    <message>
        <source>Enable or disable start sound notice</source>
        <translation>Das Startsignal ein- oder ausschalten</translation>
    </message>
    <message>
        <source>Enable or disable income message sound notice</source>
        <translation>Das Signal für eingehende Nachrichten ein- oder ausschalten</translation>
    </message>
    <message>
        <source>Run the intellectual computer opponent</source>
        <translation>Den intelligenten Computergegner starten</translation>
    </message>
    <message>
        <source>Slow animation</source>
        <translation>Langsame Animation</translation>
    </message>
    <message>
        <source>Normal animation</source>
        <translation>Normale Animation</translation>
    </message>
    <message>
        <source>Fast animation</source>
        <translation>Schnelle Animation</translation>
    </message>
    <message>
        <source>Enable or disable the sound effects</source>
        <translation>Die Soundeffekte ein- oder ausschalten</translation>
    </message>
    <message>
        <source>Choose card back</source>
        <translation>Kartenrücken wählen</translation>
    </message>
    <message>
        <source>Two repeated attempts of the sending</source>
        <translation>Zwei Sendeversuche</translation>
    </message>
    <message>
        <source>Five repeated attempts of the sending</source>
        <translation>Fünf Sendeversuche</translation>
    </message>
    <message>
        <source>Ten repeated attempts of the sending</source>
        <translation>Zehn Sendeversuche</translation>
    </message>
    <message>
        <source>Five second between attempts</source>
        <translation>Fünf Sekunden zwischen den Versuchen</translation>
    </message>
    <message>
        <source>Ten second between attempts</source>
        <translation>Zehn Sekunden zwischen den Versuchen</translation>
    </message>
    <message>
        <source>Twenty second between attempts</source>
        <translation>Zwanzig Sekunden zwischen den Versuchen</translation>
    </message>
    <message>
        <source>Thirty second between attempts</source>
        <translation>Dreißig Sekunden zwischen den Versuchen</translation>
    </message>
    <message>
        <source>None autochecks</source>
        <translation>Keine automatischen Prüfungen</translation>
    </message>
    <message>
        <source>Fifteen second between autochecks</source>
        <translation>Fünfzehn Sekunden zwischen den Prüfungen</translation>
    </message>
    <message>
        <source>Thirty second between autochecks</source>
        <translation>Dreißig Sekunden zwischen den Prüfungen</translation>
    </message>
    <message>
        <source>Sixty second between autochecks</source>
        <translation>Sechzig Sekunden zwischen den Prüfungen</translation>
    </message>
    <message>
        <source>The standard computer opponent, from the next F2</source>
        <translation>Der Standard-Computergegner, ab dem nächsten F2</translation>
    </message>
    <message>
        <source>The expert computer opponent, from the next F2</source>
        <translation>Der Experten-Computergegner, ab dem nächsten F2</translation>
    </message>
    <message>
        <source>Draw the table at its own size</source>
        <translation>Den Tisch in seiner eigenen Größe zeichnen</translation>
    </message>
    <message>
        <source>Draw the table at 125%</source>
        <translation>Den Tisch mit 125% zeichnen</translation>
    </message>
    <message>
        <source>Draw the table at 150%</source>
        <translation>Den Tisch mit 150% zeichnen</translation>
    </message>
    <message>
        <source>Draw the table at twice its size</source>
        <translation>Den Tisch in doppelter Größe zeichnen</translation>
    </message>
    <message>
        <source>Display the program information and copyright</source>
        <translation>Programminformationen und Copyright anzeigen</translation>
    </message>
    <message>
        <source>Exit Crestwell</source>
        <translation>Crestwell beenden</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>Passen</translation>
    </message>
    <message>
        <source>Refuse the upcard offered (P)</source>
        <translation>Die angebotene aufgedeckte Karte ablehnen (P)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop waiting and go back to the start (Escape)</source>
        <translation>Das Warten beenden und zum Start zurückkehren (Escape)</translation>
    </message>
    <message>
        <source>Connection has lost.
Please run new session of the program.</source>
        <translation>Die Verbindung ist abgebrochen.
Bitte starten Sie das Programm neu.</translation>
    </message>
    <message>
        <source>Max. knock score: 10</source>
        <translation>Höchster Klopfwert: 10</translation>
    </message>
    <message>
        <source>Play to: 500</source>
        <translation>Spielen bis: 500</translation>
    </message>
    <message>
        <source>Knock</source>
        <translation>Klopfen</translation>
    </message>
    <message>
        <source>UpCard</source>
        <translation>Ablage</translation>
    </message>
    <message>
        <source>&amp;Game</source>
        <translation>&amp;Spiel</translation>
    </message>
    <message>
        <source>&amp;Computer opponent</source>
        <translation>&amp;Computergegner</translation>
    </message>
    <message>
        <source>&amp;Score</source>
        <translation>&amp;Punktestand</translation>
    </message>
    <message>
        <source>S&amp;tatistics...</source>
        <translation>&amp;Statistik...</translation>
    </message>
    <message>
        <source>Sort by &amp;melds</source>
        <translation>Nach &amp;Kombinationen sortieren</translation>
    </message>
    <message>
        <source>Sort by &amp;rank</source>
        <translation>Nach &amp;Rang sortieren</translation>
    </message>
    <message>
        <source>&amp;Hint</source>
        <translation>&amp;Tipp</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Chat</source>
        <translation>&amp;Chat</translation>
    </message>
    <message>
        <source>&amp;Start notice</source>
        <translation>&amp;Startsignal</translation>
    </message>
    <message>
        <source>&amp;Message notice</source>
        <translation>&amp;Nachrichtensignal</translation>
    </message>
    <message>
        <source>&amp;Animation</source>
        <translation>&amp;Animation</translation>
    </message>
    <message>
        <source>&amp;Slow</source>
        <translation>&amp;Langsam</translation>
    </message>
    <message>
        <source>&amp;Normal</source>
        <translation>&amp;Normal</translation>
    </message>
    <message>
        <source>&amp;Fast</source>
        <translation>&amp;Schnell</translation>
    </message>
    <message>
        <source>Sound &amp;effects</source>
        <translation>Sound&amp;effekte</translation>
    </message>
    <message>
        <source>C&amp;omputer opponent</source>
        <translation>C&amp;omputergegner</translation>
    </message>
    <message>
        <source>&amp;Standard</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>&amp;Expert</source>
        <translation>&amp;Experte</translation>
    </message>
    <message>
        <source>Card &amp;backs</source>
        <translation>&amp;Kartenrücken</translation>
    </message>
    <message>
        <source>Card &amp;faces</source>
        <translation>Karten&amp;bilder</translation>
    </message>
    <message>
        <source>&amp;Plain</source>
        <translation>&amp;Schlicht</translation>
    </message>
    <message>
        <source>Draw plain card faces</source>
        <translation>Schlichte Kartenbilder zeichnen</translation>
    </message>
    <message>
        <source>Draw the card faces of the %1 deck</source>
        <translation>Die Kartenbilder des Kartensatzes %1 zeichnen</translation>
    </message>
    <message>
        <source>&amp;Table size</source>
        <translation>&amp;Tischgröße</translation>
    </message>
    <message>
        <source>&amp;100%</source>
        <translation>&amp;100%</translation>
    </message>
    <message>
        <source>12&amp;5%</source>
        <translation>12&amp;5%</translation>
    </message>
    <message>
        <source>15&amp;0%</source>
        <translation>15&amp;0%</translation>
    </message>
    <message>
        <source>&amp;200%</source>
        <translation>&amp;200%</translation>
    </message>
    <message>
        <source>&amp;Internet play</source>
        <translation>&amp;Internetspiel</translation>
    </message>
    <message>
        <source>&amp;Repeated attempts</source>
        <translation>&amp;Wiederholungsversuche</translation>
    </message>
    <message>
        <source>&amp;2</source>
        <translation>&amp;2</translation>
    </message>
    <message>
        <source>&amp;5</source>
        <translation>&amp;5</translation>
    </message>
    <message>
        <source>&amp;10</source>
        <translation>&amp;10</translation>
    </message>
    <message>
        <source>&amp;Time between attempts</source>
        <translation>&amp;Zeit zwischen Versuchen</translation>
    </message>
    <message>
        <source>&amp;5 second</source>
        <translation>&amp;5 Sekunden</translation>
    </message>
    <message>
        <source>&amp;10 second</source>
        <translation>&amp;10 Sekunden</translation>
    </message>
    <message>
        <source>&amp;20 second</source>
        <translation>&amp;20 Sekunden</translation>
    </message>
    <message>
        <source>&amp;30 second</source>
        <translation>&amp;30 Sekunden</translation>
    </message>
    <message>
        <source>&amp;Online autocheck time</source>
        <translation>&amp;Online-Prüfintervall</translation>
    </message>
    <message>
        <source>&amp;None</source>
        <translation>&amp;Keine</translation>
    </message>
    <message>
        <source>&amp;15 second</source>
        <translation>&amp;15 Sekunden</translation>
    </message>
    <message>
        <source>&amp;60 second</source>
        <translation>&amp;60 Sekunden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>&amp;Velmora on the Web</source>
        <translation>&amp;Velmora im Web</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber...</translation>
    </message>
    <message>
        <source>The expert level applies to the next computer opponent (F2).</source>
        <translation>Die Expertenstufe gilt für den nächsten Computergegner (F2).</translation>
    </message>
    <message>
        <source>The standard level applies to the next computer opponent (F2).</source>
        <translation>Die Standardstufe gilt für den nächsten Computergegner (F2).</translation>
    </message>
    <message>
        <source>Invite codes need ICE, which cannot run here: %1.</source>
        <translation>Einladungscodes brauchen ICE, das hier nicht laufen kann: %1.</translation>
    </message>
    <message>
        <source>The lobby at %1 does not know invite codes.</source>
        <translation>Die Lobby unter %1 kennt keine Einladungscodes.</translation>
    </message>
    <message>
        <source>No game is waiting with the invite code &quot;%1&quot; (wrong, used or expired).</source>
        <translation>Kein Spiel wartet mit dem Einladungscode &quot;%1&quot; (falsch, benutzt oder abgelaufen).</translation>
    </message>
    <message>
        <source>Too many invite codes were tried from this computer; please try again later.</source>
        <translation>Von diesem Computer wurden zu viele Einladungscodes versucht; bitte versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>The lobby at %1 could not be reached.</source>
        <translation>Die Lobby unter %1 war nicht erreichbar.</translation>
    </message>
    <message>
        <source>The lobby at %1 could not be reached (%2).</source>
        <translation>Die Lobby unter %1 war nicht erreichbar (%2).</translation>
    </message>
    <message>
        <source>The lobby at %1 refused the connection&apos;s set-up (%2).</source>
        <translation>Die Lobby unter %1 hat den Aufbau der Verbindung abgelehnt (%2).</translation>
    </message>
    <message>
        <source>No answer from the STUN server at %1, UDP port %2.</source>
        <translation>Keine Antwort vom STUN-Server unter %1, UDP-Port %2.</translation>
    </message>
    <message>
        <source>No answer from the TURN server at %1, UDP port %2.</source>
        <translation>Keine Antwort vom TURN-Server unter %1, UDP-Port %2.</translation>
    </message>
    <message>
        <source>The TURN server at %1, UDP port %2, refused the credential (wrong or expired).</source>
        <translation>Der TURN-Server unter %1, UDP-Port %2, hat die Zugangsdaten abgelehnt (falsch oder abgelaufen).</translation>
    </message>
    <message>
        <source>No network path to the other player was found within %1 seconds.</source>
        <translation>Innerhalb von %1 Sekunden wurde kein Netzwerkweg zum anderen Spieler gefunden.</translation>
    </message>
    <message>
        <source>No network path to the other player was found (%1).</source>
        <translation>Es wurde kein Netzwerkweg zum anderen Spieler gefunden (%1).</translation>
    </message>
    <message>
        <source>The other player left before the connection was made.</source>
        <translation>Der andere Spieler ist gegangen, bevor die Verbindung stand.</translation>
    </message>
    <message>
        <source>The other player did not answer within %1 seconds.</source>
        <translation>Der andere Spieler hat nicht innerhalb von %1 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>UDP port %1 is already in use on this computer.</source>
        <translation>Der UDP-Port %1 wird auf diesem Computer schon benutzt.</translation>
    </message>
    <message>
        <source>No network socket could be opened on this computer.</source>
        <translation>Auf diesem Computer konnte kein Netzwerk-Socket geöffnet werden.</translation>
    </message>
    <message>
        <source>The host name &quot;%1&quot; could not be found.</source>
        <translation>Der Rechnername &quot;%1&quot; wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Nothing could be sent to %1, UDP port %2.</source>
        <translation>An %1, UDP-Port %2, konnte nichts gesendet werden.</translation>
    </message>
    <message>
        <source>The lobby at %1 did not answer.</source>
        <translation>Die Lobby unter %1 hat nicht geantwortet.</translation>
    </message>
    <message>
        <source>The lobby at %1 did not answer (%2).</source>
        <translation>Die Lobby unter %1 hat nicht geantwortet (%2).</translation>
    </message>
    <message>
        <source>The lobby at %1 gave an answer this program does not understand.</source>
        <translation>Die Lobby unter %1 hat eine Antwort gegeben, die dieses Programm nicht versteht.</translation>
    </message>
    <message>
        <source>Nobody answered within %1 seconds.</source>
        <translation>Innerhalb von %1 Sekunden hat niemand geantwortet.</translation>
    </message>
    <message>
        <source>The lobby at %1, UDP port %2, did not answer within %3 seconds.</source>
        <translation>Die Lobby unter %1, UDP-Port %2, hat nicht innerhalb von %3 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>Nobody answered at %1, UDP port %2, within %3 seconds.</source>
        <translation>Unter %1, UDP-Port %2, hat innerhalb von %3 Sekunden niemand geantwortet.</translation>
    </message>
    <message>
        <source>Use the language of the system, from the next start</source>
        <translation>Die Sprache des Systems verwenden, ab dem nächsten Start</translation>
    </message>
    <message>
        <source>Show the game in English, from the next start</source>
        <translation>Das Spiel auf Englisch zeigen, ab dem nächsten Start</translation>
    </message>
    <message>
        <source>Show the game in German, from the next start</source>
        <translation>Das Spiel auf Deutsch zeigen, ab dem nächsten Start</translation>
    </message>
    <message>
        <source>Show the game in French, from the next start</source>
        <translation>Das Spiel auf Französisch zeigen, ab dem nächsten Start</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>Sp&amp;rache</translation>
    </message>
    <message>
        <source>&amp;System language</source>
        <translation>&amp;Systemsprache</translation>
    </message>
    <message>
        <source>The language changes at the next start of the game.</source>
        <translation>Die Sprache wechselt beim nächsten Start des Spiels.</translation>
    </message>
    <message>
        <source>&amp;Do not wait</source>
        <translation>&amp;Nicht warten</translation>
    </message>
    <message>
        <source>End the match at once when the connection is lost</source>
        <translation>Die Partie sofort beenden, wenn die Verbindung verloren geht</translation>
    </message>
    <message>
        <source>&amp;1 minute</source>
        <translation>&amp;1 Minute</translation>
    </message>
    <message>
        <source>Wait one minute for an opponent whose connection was lost</source>
        <translation>Eine Minute auf einen Gegner warten, dessen Verbindung verloren ging</translation>
    </message>
    <message>
        <source>&amp;3 minutes</source>
        <translation>&amp;3 Minuten</translation>
    </message>
    <message>
        <source>Wait three minutes for an opponent whose connection was lost</source>
        <translation>Drei Minuten auf einen Gegner warten, dessen Verbindung verloren ging</translation>
    </message>
    <message>
        <source>1&amp;0 minutes</source>
        <translation>1&amp;0 Minuten</translation>
    </message>
    <message>
        <source>Wait ten minutes for an opponent whose connection was lost</source>
        <translation>Zehn Minuten auf einen Gegner warten, dessen Verbindung verloren ging</translation>
    </message>
    <message>
        <source>Connection lost: waiting for %1 to come back (%2:%3)</source>
        <translation>Verbindung verloren: warte auf die Rückkehr von %1 (%2:%3)</translation>
    </message>
    <message>
        <source>Stop waiting</source>
        <translation>Nicht mehr warten</translation>
    </message>
    <message>
        <source>Stop waiting for the opponent to come back and end the match (Escape)</source>
        <translation>Nicht mehr auf die Rückkehr des Gegners warten und die Partie beenden (Escape)</translation>
    </message>
    <message>
        <source>&amp;Wait for a lost opponent</source>
        <translation>Auf verlorenen &amp;Gegner warten</translation>
    </message>
    <message>
        <source>Support: %1</source>
        <translation>Unterstützung: %1</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>A hint is given when it is your move.</source>
        <translation>Einen Tipp gibt es, wenn Sie am Zug sind.</translation>
    </message>
    <message>
        <source>Expert</source>
        <translation>Experte</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
</context>
</TS>
