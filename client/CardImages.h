// Card pictures of the table: the 52 faces and the six backs, as pixmaps of
// 69 x 92 logical pixels.
//
// Faces come from one of the KDE card decks (carddecks/svg-*/ in the XDG data
// directories, the standard deck svg-standard unless another is chosen),
// rendered with QSvgRenderer. When no usable deck is found the faces are drawn
// by our own code instead (corner indices, suit pips, framed court letters),
// and one warning says so on standard error. The backs are our own SVG artwork,
// compiled into the program as Qt resources.
//
// Every picture is rendered at the device pixel ratio it is asked for, so it
// stays crisp on high-density screens, and is cached per ratio. All of it runs
// on the GUI thread, and needs the QGuiApplication (or QApplication) to exist.
#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QSvgRenderer;

class CardImages {
  public:
    // Logical size of every card picture. The table frames it in a 71 x 96
    // white card with a black rounded outline and places it at (1, 2) inside.
    static constexpr int CARD_IMAGE_WIDTH = 69;
    static constexpr int CARD_IMAGE_HEIGHT = 92;

    // Resource numbers of the six card backs.
    static constexpr int BACK_FIRST = 53;
    static constexpr int BACK_LAST = 58;

    // Finds the KDE deck through the XDG data directories. A non-empty
    // deckPath names the .svg or .svgz file to use instead (an unreadable one
    // means the drawn faces, as when nothing is found).
    explicit CardImages(const QString& deckPath = QString());
    ~CardImages();
    CardImages(const CardImages&) = delete;
    CardImages& operator=(const CardImages&) = delete;

    // The face of card code 1..52 (1..48 two to king, four codes per rank in
    // the order spades, clubs, diamonds, hearts; 49..52 the aces). Any other
    // code gives a null pixmap.
    QPixmap Face(uint8_t code, qreal dpr);

    // The back with resource number 53..58; any other number gives back 53.
    QPixmap Back(int resource, qreal dpr);

    // True when the faces come from the KDE deck, false when they are drawn.
    bool UsingSvgDeck() const { return svg_ != nullptr; }

    // The deck file in use, empty when the faces are drawn.
    QString DeckPath() const { return deckPath_; }

    // The element of the KDE deck that shows card code 1..52, such as
    // "1_spade", "10_heart" or "queen_club"; empty for any other code.
    static QString SvgElementId(uint8_t code);

    // Where the KDE standard deck lies in the XDG data directories; empty when
    // it is not installed.
    static QString FindStandardDeck();

    // A KDE SVG deck as installed: its directory name ("svg-oxygen"), the
    // name its index.desktop gives ("Oxygen") and the SVG file it names.
    struct Deck {
        QString id;
        QString name;
        QString path;
    };
    // The id of the deck used unless another is chosen.
    static constexpr const char* kDefaultDeck = "svg-standard";
    // Every svg-* deck of the XDG data directories whose index.desktop names
    // an SVG file beside it, sorted by name; where two data directories hold
    // a deck of the same id, the first one's.
    static QList<Deck> InstalledDecks();
    // The SVG file of the installed deck with this id; empty when there is none.
    static QString FindDeck(const QString& id);
    // The deck file the faces of the deck `id` come from: its installed
    // file, else the default deck's; none for an empty id (the drawn faces).
    // `use`, when given, is handed the file: one it cannot use gives the
    // default deck, and where that fails too the drawn faces.
    static QString ChooseDeck(const QString& id, const std::function<bool(const QString&)>& use);

    // Renders the faces from another deck file from now on (an empty or
    // unusable one means the drawn faces); true when the file is used.
    bool SetDeck(const QString& deckPath);

  private:
    // A face (kind 1) or back (kind 2) from the cache, rendered on first use.
    QPixmap Cached(int kind, int number, qreal dpr);
    QPixmap RenderFace(uint8_t code, qreal dpr);
    QPixmap RenderBack(int resource, qreal dpr);
    static void DrawFallbackFace(QPainter& p, int rank, int suit);
    bool LoadDeck(const QString& path);

    std::unique_ptr<QSvgRenderer> svg_;
    QString deckPath_;
    QHash<quint64, QPixmap> cache_;
    QList<quint64> ratios_;  // the ratios cached, oldest first

  public:
    // Pictures are cached for at most this many pixel ratios at a time; those
    // of the ratios before the one asked for now only while they take at
    // most kKeptBytes together (the four table sizes at ratio 1 take about
    // 13 MB, one deck at 400 % about 24 MB).
    static constexpr int kKeptRatios = 3;
    static constexpr qint64 kKeptBytes = 16 << 20;
    int CachedPictures() const { return cache_.size(); }
    // The ratios pictures are cached for, oldest first.
    QList<qreal> CachedRatios() const;
};
