// Tests of the client's pictures, pointer, sounds, help pages and data files.
#include "CardImages.h"
#include "ClientResources.h"
#include "Credits.h"
#include "Cursors.h"
#include "HelpWindow.h"
#include "SoundPlayer.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

// Collects the Qt messages issued while it lives.
class MessageLog {
  public:
    MessageLog() {
        current_ = this;
        previous_ = qInstallMessageHandler(&MessageLog::Handler);
    }
    ~MessageLog() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    int Count(const QString& part) const {
        int n = 0;
        for (const QString& m : messages_) n += m.contains(part) ? 1 : 0;
        return n;
    }
    const QStringList& Messages() const { return messages_; }

  private:
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (current_) current_->messages_ << text;
    }
    static inline MessageLog* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};

// Sets environment variables for the life of the object.
class ScopedEnv {
  public:
    void Set(const char* name, const QByteArray& value) {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet) {
                qputenv(it->name, it->value);
            } else {
                qunsetenv(it->name);
            }
        }
    }

  private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved_;
};

int CountPixels(const QImage& image, const std::function<bool(QColor)>& test) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) n += test(QColor(line[x])) ? 1 : 0;
    }
    return n;
}

bool IsRed(QColor c) {
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}
bool IsWhite(QColor c) {
    return c.red() > 245 && c.green() > 245 && c.blue() > 245;
}

// Mean absolute difference of two equally sized images, 0..255.
double MeanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        for (int c = 0; c < x.width(); ++c) {
            const QColor p(x.pixel(c, r)), q(y.pixel(c, r));
            sum +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

struct MeanColor {
    double r = 0, g = 0, b = 0;
};

MeanColor Mean(const QImage& image, QRect area) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    MeanColor m;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(rgb.pixel(x, y));
            m.r += c.red();
            m.g += c.green();
            m.b += c.blue();
        }
    }
    const double n = double(area.width()) * area.height();
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

// The file name of the sound effects.
const char* const kSoundNames[] = {"start.wav", "card.wav", "message.wav",
                                   "score.wav", "win.wav",  "lose.wav"};

constexpr const char* kMissingDeck = "/nonexistent/no-such-deck.svgz";

}  // namespace

class AssetsTest : public QObject {
    Q_OBJECT
  private slots:
    void facesHaveTheCardSizeAtEachRatio_data();
    void facesHaveTheCardSizeAtEachRatio();
    void cacheKeepsAFewRatios();
    void largePicturesNoLongerAskedForAreFreed();
    void codesNameTheDeckElements();
    void facesShowTheirDeckElement();
    void facesAreRedOrBlackBySuit_data();
    void facesAreRedOrBlackBySuit();
    void allFacesDiffer_data();
    void allFacesDiffer();
    void missingDeckGivesDrawnFacesAndOneMessage();
    void backsLoadAndDiffer();
    void backsShowTheirDesigns();
    void downArrowPointsDownWithHotSpotAtTip();
    void downArrowHotSpotFollowsPixelRatio_data();
    void downArrowHotSpotFollowsPixelRatio();
    void iconsAreRendered();
    void soundFilesAre16BitPcmMono();
    void soundPlayerIsSilentWithoutFiles();
    void helpPagesLoadAndLinksResolve();
    void helpWindowFollowsLinks();
    void desktopFileAndCredits();
};

// Resizing the table through many sizes keeps the pictures of the last few
// ratios only; those still come back from the cache.
void AssetsTest::cacheKeepsAFewRatios() {
    MessageLog quiet;
    CardImages images(QString::fromLatin1(kMissingDeck));
    for (int step = 0; step < 10; ++step) {
        const qreal dpr = 1.0 + 0.05 * step;
        for (int code = 1; code <= 4; ++code) images.Face(static_cast<uint8_t>(code), dpr);
        images.Back(53, dpr);
        QVERIFY(images.CachedPictures() <= 5 * CardImages::kKeptRatios);
    }
    QCOMPARE(images.CachedPictures(), 5 * CardImages::kKeptRatios);
    const QPixmap recent = images.Face(1, 1.45);
    QCOMPARE(images.Face(1, 1.45).cacheKey(), recent.cacheKey());
    QCOMPARE(images.CachedPictures(), 5 * CardImages::kKeptRatios);
}

// The pictures of a large table size are let go once another size is asked
// for; the small sizes a window goes through stay cached.
void AssetsTest::largePicturesNoLongerAskedForAreFreed() {
    MessageLog quiet;
    CardImages images(QString::fromLatin1(kMissingDeck));
    auto deck = [&](qreal dpr) {
        for (int code = 1; code <= 52; ++code) images.Face(static_cast<uint8_t>(code), dpr);
        for (int back = CardImages::BACK_FIRST; back <= CardImages::BACK_LAST; ++back) images.Back(back, dpr);
    };
    deck(1.25);
    deck(1.5);
    deck(4.0);
    QCOMPARE(images.CachedRatios(), (QList<qreal>{1.25, 1.5, 4.0}));
    deck(1.0);
    QCOMPARE(images.CachedRatios(), (QList<qreal>{1.25, 1.5, 1.0}));
    QCOMPARE(images.CachedPictures(), 3 * 58);
    // A deck larger than the budget on its own is kept while it is the one
    // asked for, and let go at the next size.
    deck(6.0);
    QCOMPARE(images.CachedRatios(), (QList<qreal>{1.5, 1.0, 6.0}));
    const QPixmap back = images.Back(CardImages::BACK_FIRST, 1.0);
    QCOMPARE(images.CachedRatios(), (QList<qreal>{1.5, 1.0}));
    QCOMPARE(images.CachedPictures(), 2 * 58);
    QCOMPARE(images.Back(CardImages::BACK_FIRST, 1.0).cacheKey(), back.cacheKey());  // still the cached one
    images.Face(1, 2.0);
    QCOMPARE(images.CachedRatios(), (QList<qreal>{1.5, 1.0, 2.0}));
}

void AssetsTest::facesHaveTheCardSizeAtEachRatio_data() {
    QTest::addColumn<QString>("deck");
    QTest::addColumn<qreal>("dpr");
    for (qreal dpr : {1.0, 1.5, 2.0}) {
        QTest::addRow("svg %.1f", dpr) << QString() << dpr;
        QTest::addRow("drawn %.1f", dpr) << QString::fromLatin1(kMissingDeck) << dpr;
    }
}

void AssetsTest::facesHaveTheCardSizeAtEachRatio() {
    QFETCH(QString, deck);
    QFETCH(qreal, dpr);
    MessageLog quiet;
    CardImages images(deck);
    QCOMPARE(images.UsingSvgDeck(), deck.isEmpty());
    const QSize pixels(qRound(69 * dpr), qRound(92 * dpr));
    for (int code = 1; code <= 52; ++code) {
        const QPixmap face = images.Face(static_cast<uint8_t>(code), dpr);
        QVERIFY2(!face.isNull(), qPrintable(QString::number(code)));
        QCOMPARE(face.size(), pixels);
        QCOMPARE(face.devicePixelRatio(), dpr);
        // Whole device pixels: at fractional ratios the logical size is
        // within half a pixel of the card's.
        QVERIFY(std::abs(face.deviceIndependentSize().width() - 69) <= 0.5);
        QVERIFY(std::abs(face.deviceIndependentSize().height() - 92) <= 0.5);
        // Something is drawn on the white card, and the card is white.
        const QImage image = face.toImage();
        const int white = CountPixels(image, IsWhite);
        QVERIFY2(white < pixels.width() * pixels.height(), qPrintable(QString::number(code)));
        QVERIFY2(white > pixels.width() * pixels.height() / 4, qPrintable(QString::number(code)));
        // Asked again, the cached picture comes back.
        QCOMPARE(images.Face(static_cast<uint8_t>(code), dpr).cacheKey(), face.cacheKey());
    }
    QVERIFY(images.Face(0, dpr).isNull());
    QVERIFY(images.Face(53, dpr).isNull());
    QVERIFY(images.Face(255, dpr).isNull());
}

void AssetsTest::codesNameTheDeckElements() {
    // code -> element: two to king in four codes per rank (spades, clubs,
    // diamonds, hearts), then the four aces.
    const QList<QPair<int, QString>> rows = {
        {1, "2_spade"},
        {2, "2_club"},
        {3, "2_diamond"},
        {4, "2_heart"},
        {5, "3_spade"},
        {32, "9_heart"},
        {33, "10_spade"},
        {36, "10_heart"},
        {37, "jack_spade"},
        {43, "queen_diamond"},
        {45, "king_spade"},
        {48, "king_heart"},
        {49, "1_spade"},
        {50, "1_club"},
        {51, "1_diamond"},
        {52, "1_heart"},
        {0, ""},
        {53, ""},
    };
    for (const auto& [code, id] : rows) QCOMPARE(CardImages::SvgElementId(static_cast<uint8_t>(code)), id);

    // All 52 are different elements, and the installed deck has every one.
    QSvgRenderer deck(CardImages::FindStandardDeck());
    QVERIFY2(deck.isValid(), "the KDE card deck is not installed (scripts/setup installs it)");
    QSet<QString> ids;
    for (int code = 1; code <= 52; ++code) {
        const QString id = CardImages::SvgElementId(static_cast<uint8_t>(code));
        QVERIFY2(deck.elementExists(id), qPrintable(id));
        ids.insert(id);
    }
    QCOMPARE(ids.size(), 52);
}

void AssetsTest::facesShowTheirDeckElement() {
    // Render the named element of the deck straight, into the card picture's
    // window (the deck's 71 x 96 card box seen from 1 right and 2 down), and
    // compare it with the face of the code.
    const QList<QPair<int, QString>> rows = {
        {1, "2_spade"},        {4, "2_heart"},     {37, "jack_spade"},
        {43, "queen_diamond"}, {48, "king_heart"}, {51, "1_diamond"},
    };
    MessageLog quiet;
    CardImages images;
    QVERIFY(images.UsingSvgDeck());
    QSvgRenderer deck(images.DeckPath());
    for (const auto& [code, id] : rows) {
        QImage expected(69 * 2, 92 * 2, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(2);
        expected.fill(Qt::white);
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        deck.render(&p, id, QRectF(-1, -2, 71, 96));
        p.end();
        const QImage face = images.Face(static_cast<uint8_t>(code), 2).toImage();
        QVERIFY2(MeanDifference(face, expected) < 0.5, qPrintable(id));
    }
}

void AssetsTest::facesAreRedOrBlackBySuit_data() {
    QTest::addColumn<QString>("deck");
    QTest::addColumn<int>("highestRank");
    // The deck's court cards wear every colour; only its aces and numbers are
    // plain red or black. Our own drawn faces are red or black throughout.
    QTest::newRow("svg") << QString() << 10;
    QTest::newRow("drawn") << QString::fromLatin1(kMissingDeck) << 13;
}

void AssetsTest::facesAreRedOrBlackBySuit() {
    QFETCH(QString, deck);
    QFETCH(int, highestRank);
    MessageLog quiet;
    CardImages images(deck);
    for (int rank = 1; rank <= highestRank; ++rank) {
        for (int suit = 0; suit < 4; ++suit) {
            const int code = rank == 1 ? 49 + suit : 1 + 4 * (rank - 2) + suit;
            const int red = CountPixels(images.Face(static_cast<uint8_t>(code), 1).toImage(), IsRed);
            const QString what =
                QStringLiteral("rank %1 suit %2: %3 red pixels").arg(rank).arg(suit).arg(red);
            if (suit >= 2) {
                QVERIFY2(red > 40, qPrintable(what));
            } else {
                QVERIFY2(red == 0, qPrintable(what));
            }
        }
    }
}

void AssetsTest::allFacesDiffer_data() {
    QTest::addColumn<QString>("deck");
    QTest::newRow("svg") << QString();
    QTest::newRow("drawn") << QString::fromLatin1(kMissingDeck);
}

void AssetsTest::allFacesDiffer() {
    QFETCH(QString, deck);
    MessageLog quiet;
    CardImages images(deck);
    QList<QImage> faces;
    for (int code = 1; code <= 52; ++code) faces << images.Face(static_cast<uint8_t>(code), 1).toImage();
    for (int a = 0; a < 52; ++a) {
        for (int b = a + 1; b < 52; ++b) {
            QVERIFY2(faces[a] != faces[b],
                     qPrintable(QStringLiteral("codes %1 and %2").arg(a + 1).arg(b + 1)));
        }
    }
    // Ace and king of each suit, and one rank in two suits of one colour,
    // differ by more than a few pixels.
    for (int suit = 0; suit < 4; ++suit) QVERIFY(MeanDifference(faces[48 + suit], faces[44 + suit]) > 2.0);
    QVERIFY(MeanDifference(faces[0], faces[1]) > 0.5);  // two of spades, two of clubs
}

void AssetsTest::missingDeckGivesDrawnFacesAndOneMessage() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    {
        ScopedEnv env;
        env.Set("XDG_DATA_DIRS", empty.path().toLocal8Bit());
        env.Set("XDG_DATA_HOME", empty.path().toLocal8Bit());
        QVERIFY(CardImages::FindStandardDeck().isEmpty());

        MessageLog log;
        CardImages images;
        QVERIFY(!images.UsingSvgDeck());
        QVERIFY(images.DeckPath().isEmpty());
        for (qreal dpr : {1.0, 2.0}) {
            for (int code = 1; code <= 52; ++code)
                QVERIFY(!images.Face(static_cast<uint8_t>(code), dpr).isNull());
            for (int back = 53; back <= 58; ++back) QVERIFY(!images.Back(back, dpr).isNull());
        }
        QCOMPARE(log.Count(QStringLiteral("card deck")), 1);
        QVERIFY(log.Messages().join('\n').contains(QStringLiteral("kdegames-card-data-kf5")));
    }
    // With the ordinary data folders the deck is found again, silently.
    MessageLog log;
    QVERIFY(CardImages::FindStandardDeck().endsWith(QStringLiteral("carddecks/svg-standard/standard.svgz")));
    CardImages images;
    QVERIFY(images.UsingSvgDeck());
    QCOMPARE(log.Count(QStringLiteral("card deck")), 0);
}

void AssetsTest::backsLoadAndDiffer() {
    CardImages images;
    for (qreal dpr : {1.0, 2.0}) {
        QList<QImage> backs;
        for (int back = CardImages::BACK_FIRST; back <= CardImages::BACK_LAST; ++back) {
            const QPixmap pixmap = images.Back(back, dpr);
            QVERIFY(!pixmap.isNull());
            QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(69, 92));
            QCOMPARE(pixmap.size(), QSize(qRound(69 * dpr), qRound(92 * dpr)));
            const QImage image = pixmap.toImage();
            // A picture, not an empty card: most of it is not white.
            QVERIFY2(CountPixels(image, IsWhite) < image.width() * image.height() / 3,
                     qPrintable(QString::number(back)));
            backs << image;
        }
        for (int a = 0; a < backs.size(); ++a) {
            for (int b = a + 1; b < backs.size(); ++b) {
                QVERIFY2(MeanDifference(backs[a], backs[b]) > 20.0,
                         qPrintable(QStringLiteral("backs %1 and %2").arg(53 + a).arg(53 + b)));
            }
        }
    }
    // A number outside 53..58 gives the first back.
    QCOMPARE(images.Back(0, 1).toImage(), images.Back(53, 1).toImage());
    QCOMPARE(images.Back(59, 1).toImage(), images.Back(53, 1).toImage());
}

void AssetsTest::backsShowTheirDesigns() {
    CardImages images;
    auto back = [&](int n) { return images.Back(n, 1).toImage(); };
    const QRect field(4, 4, 61, 84);
    const QRect sky(4, 4, 61, 30);

    const MeanColor blue = Mean(back(53), field);  // blue basket-weave
    QVERIFY(blue.b > blue.r + 60 && blue.b > blue.g + 20);

    const QImage rose = back(54);  // red rose on a dark ground
    const MeanColor roseField = Mean(rose, field);
    QVERIFY(roseField.r + roseField.g + roseField.b < 3 * 80);
    QVERIFY(CountPixels(rose, IsRed) > 200);

    const QImage holly = back(55);  // green leaves with red berries
    QVERIFY(CountPixels(holly, [](QColor c) {
                return c.green() > c.red() + 30 && c.green() > c.blue() + 20;
            }) > 1000);
    QVERIFY(CountPixels(holly, IsRed) > 100);

    const MeanColor night = Mean(back(56), sky);  // castle under a night sky
    QVERIFY(night.r + night.g + night.b < 3 * 70 && night.b > night.r);

    const QImage weave = back(57);  // blue and yellow woven pattern
    const int area = weave.width() * weave.height();
    QVERIFY(CountPixels(weave, [](QColor c) { return c.red() > 170 && c.green() > 130 && c.blue() < 100; }) >
            area / 6);
    QVERIFY(CountPixels(weave, [](QColor c) { return c.blue() > c.red() + 60; }) > area / 6);

    const QImage beach = back(58);  // palm tree on a beach by the sea
    const MeanColor day = Mean(beach, sky);
    QVERIFY(day.b > 170 && day.b > day.r + 30);
    const MeanColor sand = Mean(beach, QRect(40, 78, 20, 8));
    QVERIFY(sand.r > 190 && sand.g > 150 && sand.b < sand.g);
}

void AssetsTest::downArrowPointsDownWithHotSpotAtTip() {
    const QCursor cursor = DownArrowCursor();
    QCOMPARE(cursor.hotSpot(), QPoint(24, 16));
    const QImage image = DownArrowPixmap(1).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(32, 32));
    auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    auto isBlack = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qAlpha(p) > 200 && qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
    };
    auto isWhite = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
    };
    // The tip is black and ends at the hot spot's row; below it is empty.
    QVERIFY(isBlack(24, 15));
    QVERIFY(alpha(24, 17) < 60);
    // White shaft and head with a thick black outline.
    QVERIFY(isWhite(24, 4));
    QVERIFY(isWhite(24, 10));
    QVERIFY(isBlack(21, 4) && isBlack(27, 4));
    // The head is wider than the shaft: it points down, not up.
    int headWidth = 0, shaftWidth = 0;
    for (int x = 0; x < 32; ++x) {
        headWidth += alpha(x, 10) > 128 ? 1 : 0;
        shaftWidth += alpha(x, 4) > 128 ? 1 : 0;
    }
    QVERIFY(headWidth > shaftWidth + 4);
    // Nothing in the left half or the lower half.
    QCOMPARE(alpha(5, 5), 0);
    QCOMPARE(alpha(24, 28), 0);
    // Crisp at twice the pixels.
    const QPixmap twice = DownArrowPixmap(2);
    QCOMPARE(twice.size(), QSize(64, 64));
    QCOMPARE(twice.deviceIndependentSize(), QSizeF(32, 32));
}

void AssetsTest::downArrowHotSpotFollowsPixelRatio_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("1x") << qreal(1.0);
    QTest::newRow("1.5x") << qreal(1.5);
    QTest::newRow("2x") << qreal(2.0);
}

// The window system places the pointer's picture by its hot spot in the
// picture's own pixels: at every density the hot spot is the arrow's tip.
void AssetsTest::downArrowHotSpotFollowsPixelRatio() {
    QFETCH(qreal, dpr);
    const QCursor cursor = DownArrowCursor(dpr);
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const int side = int(std::lround(32 * dpr));
    QCOMPARE(image.size(), QSize(side, side));
    const QPoint hot = cursor.hotSpot();
    QCOMPARE(hot, DownArrowHotSpot(dpr));
    // The tip's black outline ends on the hot spot's row, in its column.
    const QRgb tip = image.pixel(hot.x(), hot.y() - 1);
    QVERIFY2(qAlpha(tip) > 200 && qRed(tip) < 60,
             qPrintable(QString("hot spot %1,%2").arg(hot.x()).arg(hot.y())));
    const int below = hot.y() + int(std::ceil(dpr));
    for (int x = 0; x < side; ++x) QVERIFY(qAlpha(image.pixel(x, below)) < 60);
    // Nothing of the arrow lies right or left of the tip's column at its row.
    QCOMPARE(qAlpha(image.pixel(hot.x() - int(4 * dpr), hot.y())), 0);
    QCOMPARE(qAlpha(image.pixel(hot.x() + int(4 * dpr), hot.y())), 0);
}

void AssetsTest::iconsAreRendered() {
    InitClientResources();
    QSvgRenderer icon(QString::fromLatin1(ICON_RESOURCE_PATH));
    QVERIFY(icon.isValid());
    for (int size : {32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(GIN_ICON_BUILD_DIR "/%1x%1/gin.png").arg(size);
        QImage png(path);
        QVERIFY2(!png.isNull(), qPrintable(path));
        QCOMPARE(png.size(), QSize(size, size));
        // The red diamond and heart and the black lettering are there.
        QVERIFY(CountPixels(png, IsRed) > size * size / 40);
        QVERIFY(CountPixels(png, [](QColor c) { return c.alpha() > 200 && c.lightness() < 40; }) >
                size * size / 60);
    }
}

void AssetsTest::soundFilesAre16BitPcmMono() {
    for (const char* name : kSoundNames) {
        const QString path = QStringLiteral(GIN_SOUNDS_SOURCE_DIR "/") + QLatin1String(name);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray data = file.readAll();
        auto u16 = [&](int at) { return quint16(uchar(data[at]) | uchar(data[at + 1]) << 8); };
        auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        QVERIFY(data.size() > 44);
        QCOMPARE(data.mid(0, 4), QByteArray("RIFF"));
        QCOMPARE(data.mid(8, 4), QByteArray("WAVE"));
        // Walk the chunks for "fmt " and "data".
        int format = 0, channels = 0, bits = 0;
        quint32 rate = 0, dataBytes = 0;
        for (int at = 12; at + 8 <= data.size();) {
            const QByteArray id = data.mid(at, 4);
            const quint32 size = u32(at + 4);
            if (id == "fmt ") {
                format = u16(at + 8);
                channels = u16(at + 10);
                rate = u32(at + 12);
                bits = u16(at + 22);
            } else if (id == "data") {
                dataBytes = size;
            }
            at += 8 + int(size + (size & 1));
        }
        QCOMPARE(format, 1);  // PCM
        QCOMPARE(channels, 1);
        QCOMPARE(bits, 16);
        QVERIFY(rate >= 8000);
        const double seconds = double(dataBytes) / (rate * 2);
        if (QLatin1String(name) == QLatin1String("card.wav")) {
            QVERIFY2(seconds >= 0.06 && seconds <= 0.12, qPrintable(QString::number(seconds)));
        } else {
            QVERIFY2(seconds > 0.2 && seconds < 1.5, qPrintable(QString::number(seconds)));
        }
        // The build tree holds the same file beside the program.
        QFile copy(QStringLiteral(GIN_SOUNDS_BUILD_DIR "/") + QLatin1String(name));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
        QVERIFY(copy.readAll() == data);
    }
}

void AssetsTest::soundPlayerIsSilentWithoutFiles() {
    QTemporaryDir empty;
    MessageLog log;
    {
        SoundPlayer player(empty.path());
        QCOMPARE(player.Folder(), empty.path());
        for (const char* name : kSoundNames) QVERIFY(!player.Play(QLatin1String(name)));
        // Only plain names inside the folder are played.
        SoundPlayer real(QStringLiteral(GIN_SOUNDS_SOURCE_DIR));
        QVERIFY(!real.Play(QStringLiteral("../sounds/card.wav")));
        QVERIFY(!real.Play(QStringLiteral("/etc/passwd")));
        QVERIFY(!real.Play(QString()));
        QVERIFY(!real.Play(QStringLiteral("missing.wav")));
        // A real file plays where there is an audio output and is silent
        // where there is none.
        QCOMPARE(real.Play(QStringLiteral("card.wav")), SoundPlayer::AudioAvailable());
        SoundPlayer nowhere{QString()};
        QVERIFY(!nowhere.Play(QStringLiteral("card.wav")));
    }
    QCoreApplication::processEvents();
    if (!SoundPlayer::AudioAvailable())
        QVERIFY2(log.Messages().isEmpty(), qPrintable(log.Messages().join(QLatin1Char('\n'))));
}

void AssetsTest::helpPagesLoadAndLinksResolve() {
    InitClientResources();
    const QStringList pages = {"index.html", "playing.html", "rules.html", "menus.html", "network.html"};
    QSet<QString> linked;
    for (const QString& page : pages) {
        QFile file(QStringLiteral(":/help/") + page);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
        const QString html = QString::fromUtf8(file.readAll());
        QTextDocument doc;
        doc.setHtml(html);
        QVERIFY2(!doc.metaInformation(QTextDocument::DocumentTitle).isEmpty(), qPrintable(page));
        QVERIFY2(doc.toPlainText().size() > 400, qPrintable(page));
        // Every link to another page of the help names one that exists.
        static const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(#[^\"]*)?\""));
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.isEmpty() || target.startsWith(QLatin1String("http"))) continue;
            QVERIFY2(QFile::exists(QStringLiteral(":/help/") + target), qPrintable(page + " -> " + target));
            linked.insert(target);
        }
    }
    // The contents page reaches every page.
    for (const QString& page : pages.mid(1)) QVERIFY2(linked.contains(page), qPrintable(page));
}

void AssetsTest::helpWindowFollowsLinks() {
    HelpWindow help;
    help.ShowContents();
    QCOMPARE(help.CurrentPage(), QUrl(QStringLiteral("qrc:/help/index.html")));
    QVERIFY(help.isVisible());
    emit help.Browser()->anchorClicked(QUrl(QStringLiteral("rules.html")));
    QCOMPARE(help.CurrentPage(), QUrl(QStringLiteral("qrc:/help/rules.html")));
    QVERIFY(help.Browser()->toPlainText().contains(QStringLiteral("undercut"), Qt::CaseInsensitive));
    help.Browser()->backward();
    QCOMPARE(help.CurrentPage(), QUrl(QStringLiteral("qrc:/help/index.html")));
    // Only pages of the help are shown in the window.
    help.ShowPage(QStringLiteral("https://example.invalid/"));
    QCOMPARE(help.CurrentPage(), QUrl(QStringLiteral("qrc:/help/index.html")));
    help.ShowPage(QStringLiteral("network.html"));
    QVERIFY(help.Browser()->toPlainText().contains(QStringLiteral("8000")));
}

void AssetsTest::desktopFileAndCredits() {
    QFile file(QStringLiteral(GIN_RESOURCES_SOURCE_DIR "/example.velmora.Crestwell.desktop"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    for (const char* line :
         {"Type=Application", "Exec=gin", "Icon=example.velmora.Crestwell", "Categories=Game;CardGame;"}) {
        QVERIFY2(lines.contains(QLatin1String(line)), line);
    }
    const QString credits = QString::fromUtf8(ARTWORK_CREDITS);
    QVERIFY(credits.contains(QStringLiteral("KDE")) && credits.contains(QStringLiteral("GPL")));
}

QTEST_MAIN(AssetsTest)
#include "AssetsTest.moc"
