<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en">
<context>
    <name>gin</name>
    <message>
        <source>Please, enter your name:</source>
        <translation>Veuillez saisir votre nom :</translation>
    </message>
    <message>
        <source>Game beginning</source>
        <translation>Début de la partie</translation>
    </message>
    <message>
        <source>As the Game Server</source>
        <translation>Comme serveur de jeu</translation>
    </message>
    <message>
        <source>Connect to the Game Server</source>
        <translation>Se connecter au serveur de jeu</translation>
    </message>
    <message>
        <source>Connect through the Velmora Server</source>
        <translation>Se connecter par le serveur Velmora</translation>
    </message>
    <message>
        <source>Host a game online</source>
        <translation>Héberger une partie en ligne</translation>
    </message>
    <message>
        <source>Join a friend&apos;s game, invite code:</source>
        <translation>Rejoindre la partie d&apos;un ami, code d&apos;invitation :</translation>
    </message>
    <message>
        <source>Please enter the invite code your friend was given (for example K7X-2QF).</source>
        <translation>Veuillez saisir le code d&apos;invitation que votre ami a reçu (par exemple K7X-2QF).</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Enter the name or IP address of the Server computer:</source>
        <translation>Saisissez le nom ou l&apos;adresse IP de l&apos;ordinateur serveur :</translation>
    </message>
    <message>
        <source>Please wait for connection...</source>
        <translation>Veuillez attendre la connexion...</translation>
    </message>
    <message>
        <source>Please wait for connection... F2 - run the computer opponent</source>
        <translation>Veuillez attendre la connexion... F2 - lancer l&apos;adversaire ordinateur</translation>
    </message>
    <message>
        <source>You should enter your name!</source>
        <translation>Vous devez saisir votre nom !</translation>
    </message>
    <message>
        <source>Network error.</source>
        <translation>Erreur réseau.</translation>
    </message>
    <message>
        <source>Your opponent has quitted the game.</source>
        <translation>Votre adversaire a quitté la partie.</translation>
    </message>
    <message>
        <source>Score</source>
        <translation>Score</translation>
    </message>
    <message>
        <source>Gin Rummy Variations</source>
        <translation>Variantes du gin-rami</translation>
    </message>
    <message>
        <source>Simple (requires Gin to knock)</source>
        <translation>Simple (gin exigé pour frapper)</translation>
    </message>
    <message>
        <source>Standart (max. knock score is 10)</source>
        <translation>Standard (frappe à 10 points au plus)</translation>
    </message>
    <message>
        <source>Play To</source>
        <translation>Jouer jusqu&apos;à</translation>
    </message>
    <message>
        <source>100 points</source>
        <translation>100 points</translation>
    </message>
    <message>
        <source>150 points</source>
        <translation>150 points</translation>
    </message>
    <message>
        <source>300 points</source>
        <translation>300 points</translation>
    </message>
    <message>
        <source>500 points</source>
        <translation>500 points</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Discussion</translation>
    </message>
    <message>
        <source>Put down your message and press &quot;enter&quot; please:</source>
        <translation>Écrivez votre message et appuyez sur « Entrée », s&apos;il vous plaît :</translation>
    </message>
    <message>
        <source>Card Backs</source>
        <translation>Dos des cartes</translation>
    </message>
    <message>
        <source>Copyright (C) 2026 Velmora</source>
        <translation>Copyright (C) 2026 Velmora</translation>
    </message>
    <message>
        <source>Game authors:</source>
        <translation>Auteurs du jeu :</translation>
    </message>
    <message>
        <source>The Velmora game team</source>
        <translation>L&apos;équipe de jeux Velmora</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>The web page could not be opened on this computer.
Its address is:
</source>
        <translation>La page web n&apos;a pas pu être ouverte sur cet ordinateur.
Son adresse est :
</translation>
    </message>
    <message>
        <source>Matches played</source>
        <translation>Parties jouées</translation>
    </message>
    <message>
        <source>Matches won</source>
        <translation>Parties gagnées</translation>
    </message>
    <message>
        <source>Win rate</source>
        <translation>Taux de victoire</translation>
    </message>
    <message>
        <source>Hands played</source>
        <translation>Manches jouées</translation>
    </message>
    <message>
        <source>Hands won</source>
        <translation>Manches gagnées</translation>
    </message>
    <message>
        <source>Gins</source>
        <translation>Gins</translation>
    </message>
    <message>
        <source>Undercuts</source>
        <translation>Contres</translation>
    </message>
    <message>
        <source>Best match score</source>
        <translation>Meilleur score de partie</translation>
    </message>
    <message>
        <source>Longest winning run</source>
        <translation>Plus longue série de victoires</translation>
    </message>
    <message>
        <source>Current winning run</source>
        <translation>Série de victoires en cours</translation>
    </message>
    <message>
        <source>Matches abandoned</source>
        <translation>Parties abandonnées</translation>
    </message>
    <message>
        <source>Gin only</source>
        <translation>Gin seulement</translation>
    </message>
    <message>
        <source>Max. knock %1</source>
        <translation>Frappe à %1 au plus</translation>
    </message>
    <message>
        <source>, play to %1</source>
        <translation>, jusqu&apos;à %1</translation>
    </message>
    <message>
        <source> (computer)</source>
        <translation> (ordinateur)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Per opponent:</source>
        <translation>Par adversaire :</translation>
    </message>
    <message>
        <source>Opponent</source>
        <translation>Adversaire</translation>
    </message>
    <message>
        <source>Matches</source>
        <translation>Parties</translation>
    </message>
    <message>
        <source>Won</source>
        <translation>Gagnées</translation>
    </message>
    <message>
        <source>Hands</source>
        <translation>Manches</translation>
    </message>
    <message>
        <source>Last 20 matches:</source>
        <translation>Les 20 dernières parties :</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Terminée</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Variation</source>
        <translation>Variante</translation>
    </message>
    <message>
        <source>&amp;Reset...</source>
        <translation>&amp;Réinitialiser...</translation>
    </message>
    <message>
        <source>%1 : %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>abandoned</source>
        <translation>abandonnée</translation>
    </message>
    <message>
        <source>won</source>
        <translation>gagnée</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>perdue</translation>
    </message>
    <message>
        <source>Remove all your statistics?</source>
        <translation>Effacer toutes vos statistiques ?</translation>
    </message>
    <message>
        <source>Crestwell Help</source>
        <translation>Aide de Crestwell</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Sommaire</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>It is %1&apos;s turn; please wait.</source>
        <translation>C&apos;est au tour de %1 ; veuillez patienter.</translation>
    </message>
    <message>
        <source>You have taken your card; please knock or discard.</source>
        <translation>Vous avez pris votre carte ; frappez ou défaussez.</translation>
    </message>
    <message>
        <source>On the first turn only the upcard is offered: take it or pass.</source>
        <translation>Au premier tour, seule la carte retournée est proposée : prenez-la ou passez.</translation>
    </message>
    <message>
        <source>The discard pile is empty; take a card from the stock.</source>
        <translation>La défausse est vide ; prenez une carte dans la pioche.</translation>
    </message>
    <message>
        <source>Both passed: you must take a card from the stock.</source>
        <translation>Les deux ont passé : vous devez prendre une carte dans la pioche.</translation>
    </message>
    <message>
        <source>Take a card first; then you may knock.</source>
        <translation>Prenez d&apos;abord une carte ; vous pourrez ensuite frapper.</translation>
    </message>
    <message>
        <source>Take a card first; then discard.</source>
        <translation>Prenez d&apos;abord une carte ; défaussez ensuite.</translation>
    </message>
    <message>
        <source>Select the card to knock with first.</source>
        <translation>Choisissez d&apos;abord la carte avec laquelle frapper.</translation>
    </message>
    <message>
        <source>Select the card to discard first.</source>
        <translation>Choisissez d&apos;abord la carte à défausser.</translation>
    </message>
    <message>
        <source>You cannot knock with the upcard you have just taken.</source>
        <translation>Vous ne pouvez pas frapper avec la carte retournée que vous venez de prendre.</translation>
    </message>
    <message>
        <source>You cannot discard the upcard you have just taken.</source>
        <translation>Vous ne pouvez pas défausser la carte retournée que vous venez de prendre.</translation>
    </message>
    <message>
        <source>Knocking needs %1 or fewer unmatched points; you have %2.</source>
        <translation>Pour frapper, il faut %1 points non combinés au plus ; vous en avez %2.</translation>
    </message>
    <message>
        <source>This game needs gin to knock; you have %1 unmatched points.</source>
        <translation>Dans ce jeu, il faut un gin pour frapper ; vous avez %1 points non combinés.</translation>
    </message>
    <message>
        <source>Your statistics cannot be kept: the SQLite driver of Qt (package libqt6sql6-sqlite) is not installed. The game goes on.</source>
        <translation>Vos statistiques ne peuvent pas être tenues : le pilote SQLite de Qt (paquet libqt6sql6-sqlite) n&apos;est pas installé. La partie continue.</translation>
    </message>
    <message>
        <source>Your statistics cannot be kept: the folder %1 cannot be made. The game goes on.</source>
        <translation>Vos statistiques ne peuvent pas être tenues : le dossier %1 ne peut pas être créé. La partie continue.</translation>
    </message>
    <message>
        <source>Your statistics file was damaged. It was kept as %1 and a new one was started.</source>
        <translation>Votre fichier de statistiques était endommagé. Il a été conservé sous %1 et un nouveau a été créé.</translation>
    </message>
    <message>
        <source>Your statistics file %1 is damaged and cannot be replaced. The game goes on without statistics.</source>
        <translation>Votre fichier de statistiques %1 est endommagé et ne peut pas être remplacé. La partie continue sans statistiques.</translation>
    </message>
    <message>
        <source>Your statistics file was a link or not a file of your own. It was kept as %1, left unchanged, and a new one was started.</source>
        <translation>Votre fichier de statistiques était un lien ou un fichier qui n&apos;est pas à vous. Il a été conservé tel quel sous %1 et un nouveau a été créé.</translation>
    </message>
    <message>
        <source>Your statistics file %1 is a link or not a file of your own and cannot be replaced. The game goes on without statistics.</source>
        <translation>Votre fichier de statistiques %1 est un lien ou un fichier qui n&apos;est pas à vous et ne peut pas être remplacé. La partie continue sans statistiques.</translation>
    </message>
    <message>
        <source>Your statistics cannot be read (%1). The game goes on.</source>
        <translation>Vos statistiques ne peuvent pas être lues (%1). La partie continue.</translation>
    </message>
    <message>
        <source>Your statistics file %1 cannot be opened (%2). The game goes on.</source>
        <translation>Votre fichier de statistiques %1 ne peut pas être ouvert (%2). La partie continue.</translation>
    </message>
    <message>
        <source>Your statistics file was written by a newer version of the game and is left alone. The game goes on.</source>
        <translation>Votre fichier de statistiques a été écrit par une version plus récente du jeu et n&apos;est pas modifié. La partie continue.</translation>
    </message>
    <message>
        <source>Your statistics cannot be saved (%1). The game goes on.</source>
        <translation>Vos statistiques ne peuvent pas être enregistrées (%1). La partie continue.</translation>
    </message>
    <message>
        <source>Your statistics cannot be reset (%1).</source>
        <translation>Vos statistiques ne peuvent pas être réinitialisées (%1).</translation>
    </message>
    <message>
        <source>Ace</source>
        <translation>As</translation>
    </message>
    <message>
        <source>Two</source>
        <translation>Deux</translation>
    </message>
    <message>
        <source>Three</source>
        <translation>Trois</translation>
    </message>
    <message>
        <source>Four</source>
        <translation>Quatre</translation>
    </message>
    <message>
        <source>Five</source>
        <translation>Cinq</translation>
    </message>
    <message>
        <source>Six</source>
        <translation>Six</translation>
    </message>
    <message>
        <source>Seven</source>
        <translation>Sept</translation>
    </message>
    <message>
        <source>Eight</source>
        <translation>Huit</translation>
    </message>
    <message>
        <source>Nine</source>
        <translation>Neuf</translation>
    </message>
    <message>
        <source>Ten</source>
        <translation>Dix</translation>
    </message>
    <message>
        <source>Jack</source>
        <translation>Valet</translation>
    </message>
    <message>
        <source>Queen</source>
        <translation>Dame</translation>
    </message>
    <message>
        <source>King</source>
        <translation>Roi</translation>
    </message>
    <message>
        <source>spades</source>
        <translation>pique</translation>
    </message>
    <message>
        <source>clubs</source>
        <translation>trèfle</translation>
    </message>
    <message>
        <source>diamonds</source>
        <translation>carreau</translation>
    </message>
    <message>
        <source>hearts</source>
        <translation>cœur</translation>
    </message>
    <message>
        <source>Knock pile, %1</source>
        <translation>Tas de frappe, %1</translation>
    </message>
    <message>
        <source>Knock pile, empty</source>
        <translation>Tas de frappe, vide</translation>
    </message>
    <message>
        <source>Stock</source>
        <translation>Pioche</translation>
    </message>
    <message>
        <source>Stock, empty</source>
        <translation>Pioche, vide</translation>
    </message>
    <message>
        <source>Discard pile, %1</source>
        <translation>Défausse, %1</translation>
    </message>
    <message>
        <source>Discard pile, empty</source>
        <translation>Défausse, vide</translation>
    </message>
    <message>
        <source>K knocks with the selected card</source>
        <translation>K frappe avec la carte choisie</translation>
    </message>
    <message>
        <source>S takes the top card of the stock</source>
        <translation>S prend la carte du dessus de la pioche</translation>
    </message>
    <message>
        <source>U takes the upcard, D discards the selected card</source>
        <translation>U prend la carte retournée, D défausse la carte choisie</translation>
    </message>
    <message>
        <source>Your card; Space selects it or moves the selected card here</source>
        <translation>Votre carte ; Espace la choisit ou y place la carte choisie</translation>
    </message>
    <message>
        <source>Your opponent&apos;s card</source>
        <translation>Carte de votre adversaire</translation>
    </message>
    <message>
        <source>Card table</source>
        <translation>Table de jeu</translation>
    </message>
    <message>
        <source>Your hand below, your opponent&apos;s above, the knock pile, the stock and the discard pile between. Left and Right move the focus in your hand, Space selects, S takes from the stock, U takes the upcard, P passes, D discards, K knocks.</source>
        <translation>Votre main en bas, celle de votre adversaire en haut, entre les deux le tas de frappe, la pioche et la défausse. Gauche et Droite déplacent le focus dans votre main, Espace choisit, S prend dans la pioche, U prend la carte retournée, P passe, D défausse, K frappe.</translation>
    </message>
    <message>
        <source>Face-down card</source>
        <translation>Carte face cachée</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 de %2</translation>
    </message>
    <message>
        <source>Waiting for %1&apos;s answer...</source>
        <translation>En attente de la réponse de %1...</translation>
    </message>
    <message>
        <source>Deal of cards</source>
        <translation>Distribution des cartes</translation>
    </message>
    <message>
        <source>Results of the hands</source>
        <translation>Résultats des manches</translation>
    </message>
    <message>
        <source>Congratulations, you win this game!</source>
        <translation>Félicitations, vous gagnez cette partie !</translation>
    </message>
    <message>
        <source>Sorry, you lose this game</source>
        <translation>Désolé, vous perdez cette partie</translation>
    </message>
    <message>
        <source>Congratulations, you win this game!
 Do you wish to play new game?</source>
        <translation>Félicitations, vous gagnez cette partie !
 Voulez-vous jouer une nouvelle partie ?</translation>
    </message>
    <message>
        <source>Sorry, you lose this game.
 Do you wish to play new game?</source>
        <translation>Désolé, vous perdez cette partie.
 Voulez-vous jouer une nouvelle partie ?</translation>
    </message>
    <message>
        <source>%1&apos;s play</source>
        <translation>%1 joue</translation>
    </message>
    <message>
        <source>Please knock or discard a card</source>
        <translation>Veuillez frapper ou défausser une carte</translation>
    </message>
    <message>
        <source>Please take the upcard or pass</source>
        <translation>Veuillez prendre la carte retournée ou passer</translation>
    </message>
    <message>
        <source>%1 passes: take the upcard or pass</source>
        <translation>%1 passe : prenez la carte retournée ou passez</translation>
    </message>
    <message>
        <source>You should take a card from stock</source>
        <translation>Vous devez prendre une carte dans la pioche</translation>
    </message>
    <message>
        <source>Please take a new card</source>
        <translation>Veuillez prendre une nouvelle carte</translation>
    </message>
    <message>
        <source>Please wait for card moving</source>
        <translation>Veuillez attendre la fin du mouvement de la carte</translation>
    </message>
    <message>
        <source>Play to: %1</source>
        <translation>Jusqu&apos;à : %1</translation>
    </message>
    <message>
        <source>Max. knock score: %1</source>
        <translation>Frappe max. : %1</translation>
    </message>
    <message>
        <source>your opponent</source>
        <translation>votre adversaire</translation>
    </message>
    <message>
        <source>%1 - Crestwell - invite code %2</source>
        <translation>%1 - Crestwell - code d&apos;invitation %2</translation>
    </message>
    <message>
        <source>Your invite code: %1 - give it to your friend</source>
        <translation>Votre code d&apos;invitation : %1 - donnez-le à votre ami</translation>
    </message>
    <message>
        <source>Your invite code&lt;br&gt;&lt;span style=&quot;font-size: xx-large; font-weight: bold&quot;&gt;%1&lt;/span&gt;&lt;br&gt;&lt;br&gt;Give it to your friend: they choose &amp;quot;Join a friend&apos;s game&amp;quot; and type it.</source>
        <translation>Votre code d&apos;invitation&lt;br&gt;&lt;span style=&quot;font-size: xx-large; font-weight: bold&quot;&gt;%1&lt;/span&gt;&lt;br&gt;&lt;br&gt;Donnez-le à votre ami : il choisit &amp;quot;Rejoindre la partie d&apos;un ami&amp;quot; et le saisit.</translation>
    </message>
    <message>
        <source>The match is not over yet. Leave it?</source>
        <translation>La partie n&apos;est pas encore finie. La quitter ?</translation>
    </message>
    <message>
        <source>%1 went gin</source>
        <translation>%1 a fait gin</translation>
    </message>
    <message>
        <source>%1 knocked with %2</source>
        <translation>%1 a frappé avec %2</translation>
    </message>
    <message>
        <source>, %1 undercut with %2</source>
        <translation>, %1 a contré avec %2</translation>
    </message>
    <message>
        <source>: no points.</source>
        <translation> : aucun point.</translation>
    </message>
    <message>
        <source>%1 gin bonus</source>
        <translation>%1 de bonus de gin</translation>
    </message>
    <message>
        <source>%1 undercut bonus</source>
        <translation>%1 de bonus de contre</translation>
    </message>
    <message>
        <source>: %1 scores %2</source>
        <translation> : %1 marque %2</translation>
    </message>
    <message>
        <source> Match to %1: %2 match bonus; %3 per hand won: %4 %5, %6 %7.</source>
        <translation> Partie pour %1 : %2 de bonus de partie ; %3 par manche gagnée : %4 %5, %6 %7.</translation>
    </message>
    <message>
        <source>Unmatched: %1</source>
        <translation>Non combinés : %1</translation>
    </message>
    <message>
        <source>Hints are given in games against the computer only</source>
        <translation>Les indices ne sont donnés que dans les parties contre l&apos;ordinateur</translation>
    </message>
    <message>
        <source>Hint: take a card from the stock</source>
        <translation>Indice : prenez une carte dans la pioche</translation>
    </message>
    <message>
        <source>Hint: take the upcard</source>
        <translation>Indice : prenez la carte retournée</translation>
    </message>
    <message>
        <source>Hint: pass</source>
        <translation>Indice : passez</translation>
    </message>
    <message>
        <source>Hint: discard the %1</source>
        <translation>Indice : défaussez la carte %1</translation>
    </message>
    <message>
        <source>Hint: knock with the %1</source>
        <translation>Indice : frappez avec la carte %1</translation>
    </message>
    <message>
        <source>Show your statistics</source>
        <translation>Afficher vos statistiques</translation>
    </message>
    <message>
        <source>Arrange your hand: the melds first, then the other cards by suit and rank</source>
        <translation>Ranger votre main : d&apos;abord les combinaisons, puis les autres cartes par couleur et par rang</translation>
    </message>
    <message>
        <source>Arrange your hand by rank</source>
        <translation>Ranger votre main par rang</translation>
    </message>
    <message>
        <source>Show the move the expert computer opponent would make in your place</source>
        <translation>Montrer le coup que l&apos;adversaire ordinateur expert jouerait à votre place</translation>
    </message>
    <message>
        <source>Display the table of contents</source>
        <translation>Afficher la table des matières</translation>
    </message>
    <message>
        <source>Open the Velmora home page</source>
        <translation>Ouvrir la page d&apos;accueil de Velmora</translation>
    </message>
    <message>
        <source>Display the chat dialog</source>
        <translation>Afficher la fenêtre de discussion</translation>
    </message>
    <message>
        <source>Enable or disable start sound notice</source>
        <translation>Activer ou désactiver le signal sonore de début</translation>
    </message>
    <message>
        <source>Enable or disable income message sound notice</source>
        <translation>Activer ou désactiver le signal sonore des messages reçus</translation>
    </message>
    <message>
        <source>Run the intellectual computer opponent</source>
        <translation>Lancer l&apos;adversaire ordinateur intelligent</translation>
    </message>
    <message>
        <source>Slow animation</source>
        <translation>Animation lente</translation>
    </message>
    <message>
        <source>Normal animation</source>
        <translation>Animation normale</translation>
    </message>
    <message>
        <source>Fast animation</source>
        <translation>Animation rapide</translation>
    </message>
    <message>
        <source>Enable or disable the sound effects</source>
        <translation>Activer ou désactiver les effets sonores</translation>
    </message>
    <message>
        <source>Choose card back</source>
        <translation>Choisir le dos des cartes</translation>
    </message>
    <message>
        <source>Two repeated attempts of the sending</source>
        <translation>Deux tentatives d&apos;envoi</translation>
    </message>
    <message>
        <source>Five repeated attempts of the sending</source>
        <translation>Cinq tentatives d&apos;envoi</translation>
    </message>
    <message>
        <source>Ten repeated attempts of the sending</source>
        <translation>Dix tentatives d&apos;envoi</translation>
    </message>
    <message>
        <source>Five second between attempts</source>
        <translation>Cinq secondes entre les tentatives</translation>
    </message>
    <message>
        <source>Ten second between attempts</source>
        <translation>Dix secondes entre les tentatives</translation>
    </message>
    <message>
        <source>Twenty second between attempts</source>
        <translation>Vingt secondes entre les tentatives</translation>
    </message>
    <message>
        <source>Thirty second between attempts</source>
        <translation>Trente secondes entre les tentatives</translation>
    </message>
    <message>
        <source>None autochecks</source>
        <translation>Aucune vérification automatique</translation>
    </message>
    <message>
        <source>Fifteen second between autochecks</source>
        <translation>Quinze secondes entre les vérifications</translation>
    </message>
    <message>
        <source>Thirty second between autochecks</source>
        <translation>Trente secondes entre les vérifications</translation>
    </message>
    <message>
        <source>Sixty second between autochecks</source>
        <translation>Soixante secondes entre les vérifications</translation>
    </message>
    <message>
        <source>The standard computer opponent, from the next F2</source>
        <translation>L&apos;adversaire ordinateur standard, à partir du prochain F2</translation>
    </message>
    <message>
        <source>The expert computer opponent, from the next F2</source>
        <translation>L&apos;adversaire ordinateur expert, à partir du prochain F2</translation>
    </message>
    <message>
        <source>Draw the table at its own size</source>
        <translation>Dessiner la table à sa taille normale</translation>
    </message>
    <message>
        <source>Draw the table at 125%</source>
        <translation>Dessiner la table à 125 %</translation>
    </message>
    <message>
        <source>Draw the table at 150%</source>
        <translation>Dessiner la table à 150 %</translation>
    </message>
    <message>
        <source>Draw the table at twice its size</source>
        <translation>Dessiner la table au double de sa taille</translation>
    </message>
    <message>
        <source>Display the program information and copyright</source>
        <translation>Afficher les informations sur le programme et le copyright</translation>
    </message>
    <message>
        <source>Exit Crestwell</source>
        <translation>Quitter Crestwell</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>Passer</translation>
    </message>
    <message>
        <source>Refuse the upcard offered (P)</source>
        <translation>Refuser la carte retournée proposée (P)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stop waiting and go back to the start (Escape)</source>
        <translation>Arrêter d&apos;attendre et revenir au début (Échap)</translation>
    </message>
    <message>
        <source>Connection has lost.
Please run new session of the program.</source>
        <translation>La connexion est perdue.
Veuillez relancer le programme.</translation>
    </message>
    <message>
        <source>Max. knock score: 10</source>
        <translation>Frappe max. : 10</translation>
    </message>
    <message>
        <source>Play to: 500</source>
        <translation>Jusqu&apos;à : 500</translation>
    </message>
    <message>
        <source>Knock</source>
        <translation>Frappe</translation>
    </message>
    <message>
        <source>UpCard</source>
        <translation>Retournée</translation>
    </message>
    <message>
        <source>&amp;Game</source>
        <translation>&amp;Partie</translation>
    </message>
    <message>
        <source>&amp;Computer opponent</source>
        <translation>Adversaire &amp;ordinateur</translation>
    </message>
    <message>
        <source>&amp;Score</source>
        <translation>&amp;Score</translation>
    </message>
    <message>
        <source>S&amp;tatistics...</source>
        <translation>S&amp;tatistiques...</translation>
    </message>
    <message>
        <source>Sort by &amp;melds</source>
        <translation>Trier par &amp;combinaisons</translation>
    </message>
    <message>
        <source>Sort by &amp;rank</source>
        <translation>Trier par &amp;rang</translation>
    </message>
    <message>
        <source>&amp;Hint</source>
        <translation>&amp;Indice</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>&amp;Chat</source>
        <translation>&amp;Discussion</translation>
    </message>
    <message>
        <source>&amp;Start notice</source>
        <translation>&amp;Signal de début</translation>
    </message>
    <message>
        <source>&amp;Message notice</source>
        <translation>Signal de &amp;message</translation>
    </message>
    <message>
        <source>&amp;Animation</source>
        <translation>&amp;Animation</translation>
    </message>
    <message>
        <source>&amp;Slow</source>
        <translation>&amp;Lente</translation>
    </message>
    <message>
        <source>&amp;Normal</source>
        <translation>&amp;Normale</translation>
    </message>
    <message>
        <source>&amp;Fast</source>
        <translation>&amp;Rapide</translation>
    </message>
    <message>
        <source>Sound &amp;effects</source>
        <translation>&amp;Effets sonores</translation>
    </message>
    <message>
        <source>C&amp;omputer opponent</source>
        <translation>Adversaire &amp;ordinateur</translation>
    </message>
    <message>
        <source>&amp;Standard</source>
        <translation>&amp;Standard</translation>
    </message>
    <message>
        <source>&amp;Expert</source>
        <translation>&amp;Expert</translation>
    </message>
    <message>
        <source>Card &amp;backs</source>
        <translation>Dos des &amp;cartes</translation>
    </message>
    <message>
        <source>Card &amp;faces</source>
        <translation>&amp;Faces des cartes</translation>
    </message>
    <message>
        <source>&amp;Plain</source>
        <translation>&amp;Simples</translation>
    </message>
    <message>
        <source>Draw plain card faces</source>
        <translation>Dessiner des faces de cartes simples</translation>
    </message>
    <message>
        <source>Draw the card faces of the %1 deck</source>
        <translation>Dessiner les faces de cartes du jeu %1</translation>
    </message>
    <message>
        <source>&amp;Table size</source>
        <translation>&amp;Taille de la table</translation>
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
        <translation>Jeu par &amp;Internet</translation>
    </message>
    <message>
        <source>&amp;Repeated attempts</source>
        <translation>&amp;Tentatives répétées</translation>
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
        <translation>&amp;Délai entre les tentatives</translation>
    </message>
    <message>
        <source>&amp;5 second</source>
        <translation>&amp;5 secondes</translation>
    </message>
    <message>
        <source>&amp;10 second</source>
        <translation>&amp;10 secondes</translation>
    </message>
    <message>
        <source>&amp;20 second</source>
        <translation>&amp;20 secondes</translation>
    </message>
    <message>
        <source>&amp;30 second</source>
        <translation>&amp;30 secondes</translation>
    </message>
    <message>
        <source>&amp;Online autocheck time</source>
        <translation>Intervalle de &amp;vérification en ligne</translation>
    </message>
    <message>
        <source>&amp;None</source>
        <translation>&amp;Aucune</translation>
    </message>
    <message>
        <source>&amp;15 second</source>
        <translation>&amp;15 secondes</translation>
    </message>
    <message>
        <source>&amp;60 second</source>
        <translation>&amp;60 secondes</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Sommaire</translation>
    </message>
    <message>
        <source>&amp;Velmora on the Web</source>
        <translation>&amp;Velmora sur le Web</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>À &amp;propos...</translation>
    </message>
    <message>
        <source>The expert level applies to the next computer opponent (F2).</source>
        <translation>Le niveau expert s&apos;applique au prochain adversaire ordinateur (F2).</translation>
    </message>
    <message>
        <source>The standard level applies to the next computer opponent (F2).</source>
        <translation>Le niveau standard s&apos;applique au prochain adversaire ordinateur (F2).</translation>
    </message>
    <message>
        <source>Invite codes need ICE, which cannot run here: %1.</source>
        <translation>Les codes d&apos;invitation nécessitent ICE, qui ne peut pas fonctionner ici : %1.</translation>
    </message>
    <message>
        <source>The lobby at %1 does not know invite codes.</source>
        <translation>Le salon %1 ne connaît pas les codes d&apos;invitation.</translation>
    </message>
    <message>
        <source>No game is waiting with the invite code &quot;%1&quot; (wrong, used or expired).</source>
        <translation>Aucune partie n&apos;attend avec le code d&apos;invitation « %1 » (erroné, déjà utilisé ou expiré).</translation>
    </message>
    <message>
        <source>Too many invite codes were tried from this computer; please try again later.</source>
        <translation>Trop de codes d&apos;invitation ont été essayés depuis cet ordinateur ; veuillez réessayer plus tard.</translation>
    </message>
    <message>
        <source>The lobby at %1 could not be reached.</source>
        <translation>Le salon %1 est injoignable.</translation>
    </message>
    <message>
        <source>The lobby at %1 could not be reached (%2).</source>
        <translation>Le salon %1 est injoignable (%2).</translation>
    </message>
    <message>
        <source>The lobby at %1 refused the connection&apos;s set-up (%2).</source>
        <translation>Le salon %1 a refusé l&apos;établissement de la connexion (%2).</translation>
    </message>
    <message>
        <source>No answer from the STUN server at %1, UDP port %2.</source>
        <translation>Pas de réponse du serveur STUN %1, port UDP %2.</translation>
    </message>
    <message>
        <source>No answer from the TURN server at %1, UDP port %2.</source>
        <translation>Pas de réponse du serveur TURN %1, port UDP %2.</translation>
    </message>
    <message>
        <source>The TURN server at %1, UDP port %2, refused the credential (wrong or expired).</source>
        <translation>Le serveur TURN %1, port UDP %2, a refusé les identifiants (erronés ou expirés).</translation>
    </message>
    <message>
        <source>No network path to the other player was found within %1 seconds.</source>
        <translation>Aucun chemin réseau vers l&apos;autre joueur n&apos;a été trouvé en %1 secondes.</translation>
    </message>
    <message>
        <source>No network path to the other player was found (%1).</source>
        <translation>Aucun chemin réseau vers l&apos;autre joueur n&apos;a été trouvé (%1).</translation>
    </message>
    <message>
        <source>The other player left before the connection was made.</source>
        <translation>L&apos;autre joueur est parti avant que la connexion soit établie.</translation>
    </message>
    <message>
        <source>The other player did not answer within %1 seconds.</source>
        <translation>L&apos;autre joueur n&apos;a pas répondu en %1 secondes.</translation>
    </message>
    <message>
        <source>UDP port %1 is already in use on this computer.</source>
        <translation>Le port UDP %1 est déjà utilisé sur cet ordinateur.</translation>
    </message>
    <message>
        <source>No network socket could be opened on this computer.</source>
        <translation>Aucune socket réseau n&apos;a pu être ouverte sur cet ordinateur.</translation>
    </message>
    <message>
        <source>The host name &quot;%1&quot; could not be found.</source>
        <translation>Le nom d&apos;hôte « %1 » est introuvable.</translation>
    </message>
    <message>
        <source>Nothing could be sent to %1, UDP port %2.</source>
        <translation>Rien n&apos;a pu être envoyé à %1, port UDP %2.</translation>
    </message>
    <message>
        <source>The lobby at %1 did not answer.</source>
        <translation>Le salon %1 n&apos;a pas répondu.</translation>
    </message>
    <message>
        <source>The lobby at %1 did not answer (%2).</source>
        <translation>Le salon %1 n&apos;a pas répondu (%2).</translation>
    </message>
    <message>
        <source>The lobby at %1 gave an answer this program does not understand.</source>
        <translation>Le salon %1 a donné une réponse que ce programme ne comprend pas.</translation>
    </message>
    <message>
        <source>Nobody answered within %1 seconds.</source>
        <translation>Personne n&apos;a répondu en %1 secondes.</translation>
    </message>
    <message>
        <source>The lobby at %1, UDP port %2, did not answer within %3 seconds.</source>
        <translation>Le salon %1, port UDP %2, n&apos;a pas répondu en %3 secondes.</translation>
    </message>
    <message>
        <source>Nobody answered at %1, UDP port %2, within %3 seconds.</source>
        <translation>Personne n&apos;a répondu à %1, port UDP %2, en %3 secondes.</translation>
    </message>
    <message>
        <source>Use the language of the system, from the next start</source>
        <translation>Utiliser la langue du système, à partir du prochain démarrage</translation>
    </message>
    <message>
        <source>Show the game in English, from the next start</source>
        <translation>Afficher le jeu en anglais, à partir du prochain démarrage</translation>
    </message>
    <message>
        <source>Show the game in German, from the next start</source>
        <translation>Afficher le jeu en allemand, à partir du prochain démarrage</translation>
    </message>
    <message>
        <source>Show the game in French, from the next start</source>
        <translation>Afficher le jeu en français, à partir du prochain démarrage</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Langue</translation>
    </message>
    <message>
        <source>&amp;System language</source>
        <translation>Langue du &amp;système</translation>
    </message>
    <message>
        <source>The language changes at the next start of the game.</source>
        <translation>La langue change au prochain démarrage du jeu.</translation>
    </message>
    <message>
        <source>&amp;Do not wait</source>
        <translation>&amp;Ne pas attendre</translation>
    </message>
    <message>
        <source>End the match at once when the connection is lost</source>
        <translation>Terminer la partie dès que la connexion est perdue</translation>
    </message>
    <message>
        <source>&amp;1 minute</source>
        <translation>&amp;1 minute</translation>
    </message>
    <message>
        <source>Wait one minute for an opponent whose connection was lost</source>
        <translation>Attendre une minute le retour d&apos;un adversaire dont la connexion est perdue</translation>
    </message>
    <message>
        <source>&amp;3 minutes</source>
        <translation>&amp;3 minutes</translation>
    </message>
    <message>
        <source>Wait three minutes for an opponent whose connection was lost</source>
        <translation>Attendre trois minutes le retour d&apos;un adversaire dont la connexion est perdue</translation>
    </message>
    <message>
        <source>1&amp;0 minutes</source>
        <translation>1&amp;0 minutes</translation>
    </message>
    <message>
        <source>Wait ten minutes for an opponent whose connection was lost</source>
        <translation>Attendre dix minutes le retour d&apos;un adversaire dont la connexion est perdue</translation>
    </message>
    <message>
        <source>Connection lost: waiting for %1 to come back (%2:%3)</source>
        <translation>Connexion perdue : attente du retour de %1 (%2:%3)</translation>
    </message>
    <message>
        <source>Stop waiting</source>
        <translation>Ne plus attendre</translation>
    </message>
    <message>
        <source>Stop waiting for the opponent to come back and end the match (Escape)</source>
        <translation>Ne plus attendre le retour de l&apos;adversaire et terminer la partie (Échap)</translation>
    </message>
    <message>
        <source>&amp;Wait for a lost opponent</source>
        <translation>&amp;Attendre un adversaire perdu</translation>
    </message>
    <message>
        <source>Support: %1</source>
        <translation>Assistance : %1</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistiques</translation>
    </message>
    <message>
        <source>A hint is given when it is your move.</source>
        <translation>Un indice est donné quand c’est à vous de jouer.</translation>
    </message>
    <message>
        <source>Expert</source>
        <translation>Expert</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
</context>
</TS>
