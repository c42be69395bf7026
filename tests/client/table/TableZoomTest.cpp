// The table's scale for a view: steps of 5 %, a pixel of rounding forgiven,
// never below three quarters nor above the largest screen's; the image
// rendered at the ratio; what is pinned to the table kept at its place.
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "client/TableRenderer.h"
#include "client/TableStatusBar.h"
#include "client/TableZoom.h"
#include "client/dialogs/ClientSettings.h"
#include "platform/sim/SimWorld.h"

using namespace gin;

namespace {

// A view in a window, the status bar under it, settings at 100 %, and
// pictures that count their loads.
struct Table {
    explicit Table(const QString& settingsFile) : settings(settingsFile) {
        settings.SetZoom(100);
        renderer.SetPictureSource(&source);
    }
    sim::SimWorld world;
    QMainWindow window;
    QWidget* view = new QWidget(&window);
    TableStatusBar status{window, world};
    ClientSettings settings;
    TableRenderer renderer;
    int pictures = 0;
    const TableRenderer::CardPicture source = [this](int code, qreal dpr) {
        if (code == 1) ++pictures;
        return QPixmap(QSize(69, 92) * dpr);
    };
    TableZoom zoom{window, *view, status, settings, renderer, {}};
};

}  // namespace

class TableZoomTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

  private Q_SLOTS:
    void scaleFitsTheView() {
        Table t(dir_.filePath("gin.conf"));
        TableZoom& zoom = t.zoom;
        QWidget* view = t.view;
        const QMainWindow& window = t.window;
        const TableRenderer& renderer = t.renderer;
        const int& pictures = t.pictures;
        QCOMPARE(zoom.Scale(), 1.0);
        struct Case {
            QSize view;
            qreal scale;
        };
        const Case cases[] = {
            {{600, 377}, 1.0},   {{599, 376}, 1.0},  // a pixel short of the table is its own size
            {{598, 377}, 0.95},  {{631, 397}, 1.05},
            {{900, 377}, 1.0},  // the narrower side decides
            {{1200, 1000}, 2.0}, {{300, 200}, kMinTableScale},
            {{600, 300}, 0.75},  {{60000, 40000}, MaxTableScale()},
        };
        for (const Case& c : cases) {
            const int before = pictures;
            const qreal old = zoom.Scale();
            view->resize(c.view);
            zoom.FitTableToView();
            const QByteArray name =
                QByteArray::number(c.view.width()) + "x" + QByteArray::number(c.view.height());
            QVERIFY2(qFuzzyCompare(zoom.Scale(), c.scale), name.constData());
            // Rendered at the screen's pixels a unit, at least one.
            QVERIFY2(
                qFuzzyCompare(renderer.Ratio(), std::max<qreal>(1.0, c.scale * window.devicePixelRatioF())),
                name.constData());
            // The pictures are loaded again only when the scale changes.
            QVERIFY2((pictures > before) == (zoom.Scale() != old), name.constData());
        }
    }

    // A button pinned to the table stands at its place at every scale, as
    // wide as the place unless its text is longer than the one it was made for.
    void pinnedButtonsKeepTheirPlace() {
        Table t(dir_.filePath("pin.conf"));
        TableZoom& zoom = t.zoom;
        QWidget* view = t.view;
        auto* same = new QPushButton(QStringLiteral("Cancel"), view);
        auto* longer = new QPushButton(QStringLiteral("Abbrechen und zurück"), view);
        const Rect place{470, 281, 540, 301};
        zoom.Pin(same, place, 12, "Cancel");
        zoom.Pin(longer, place, 12, "Cancel");
        for (const qreal scale : {1.0, 2.0}) {
            view->resize(QSize(600, 377) * scale);
            zoom.FitTableToView();
            QCOMPARE(zoom.Scale(), scale);
            QCOMPARE(same->geometry(), QRect(QPoint(470, 281) * scale, QSize(70, 20) * scale));
            QCOMPARE(same->font().pixelSize(), qRound(12 * scale));
            QCOMPARE(longer->geometry().topLeft(), same->geometry().topLeft());
            QVERIFY(longer->width() > same->width());
        }
    }
};

QTEST_MAIN(TableZoomTest)
#include "TableZoomTest.moc"
