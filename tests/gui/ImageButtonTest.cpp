#include "gui/ui/ImageButton.h"

#include "gui/ui/LockPair.h"
#include "gui/ui/ProgressCntrl.h"
#include "gui/ui/Skin.h"
#include "tests/gui/MouseEvents.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tavelin::gui;
using namespace tavelin::test;

class ImageButtonTest : public QObject {
    Q_OBJECT

  private:
    static ImageButton* makeButton() {
        const QPixmap p = Skin::button("Run", Skin::Face::Normal);
        auto* b = new ImageButton("cmdRun", p, p, p);
        b->resize(76, 20);
        return b;
    }

  private slots:
    void restHoverPressedRest() {
        std::unique_ptr<ImageButton> b(makeButton());
        QSignalSpy pressed(b.get(), &ImageButton::pressedDown);
        QSignalSpy released(b.get(), &ImageButton::releasedUp);
        QCOMPARE(b->top(), QString("cmdRunNormal"));
        hover(b.get());
        QCOMPARE(b->state(), ImageButton::State::Hover);
        QVERIFY(!b->isShown("cmdRunNormal") && !b->isShown("cmdRunDown"));
        press(b.get(), Qt::RightButton); // any mouse button presses
        QCOMPARE(b->state(), ImageButton::State::Pressed);
        QCOMPARE(pressed.count(), 1);
        hover(b.get()); // moving while held changes nothing
        QCOMPARE(b->state(), ImageButton::State::Pressed);
        releaseOutside(b.get(), Qt::RightButton); // the pointer has left: back to rest
        QCOMPARE(b->state(), ImageButton::State::Rest);
        QCOMPARE(released.count(), 1); // a release acts wherever the pointer is

        hover(b.get());
        b->toRest();
        QCOMPARE(b->top(), QString("cmdRunNormal"));
        QVERIFY(!b->isShown("cmdRunActive") && !b->isShown("cmdRunDown"));
    }

    // A second click in place, a tap without a movement before it, a pointer that came
    // straight from another control: each press acts.
    void everyPressInPlaceActs() {
        std::unique_ptr<ImageButton> b(makeButton());
        QSignalSpy pressed(b.get(), &ImageButton::pressedDown);
        QSignalSpy released(b.get(), &ImageButton::releasedUp);
        press(b.get()); // on the Normal picture: no movement came first
        QCOMPARE(b->state(), ImageButton::State::Pressed);
        release(b.get());
        QCOMPARE(b->state(), ImageButton::State::Hover); // still under the pointer
        press(b.get());
        release(b.get());
        QCOMPARE(pressed.count(), 2);
        QCOMPARE(released.count(), 2);
        QCOMPARE(b->top(), QString("cmdRunActive"));
    }

    void lockPairShowsThePressedPictureOfTheOtherButton() {
        LockPair pair;
        pair.resize(76, 20);
        QSignalSpy toggles(&pair, &LockPair::toggleRequested);
        // The owner toggles the lock and tells the pair, as the window does.
        connect(&pair, &LockPair::toggleRequested, &pair,
                [&pair] { pair.setUnlocked(!pair.unlocked()); });
        QCOMPARE(pair.top(), QString("cmdUnlockNormal"));
        hover(&pair);
        QCOMPARE(pair.top(), QString("cmdUnlockActive"));
        press(&pair);
        QCOMPARE(toggles.count(), 1);
        QCOMPARE(pair.top(), QString("cmdLockDown"));
        releaseOutside(&pair); // the pointer left: the pressed picture stays until a panel
        QCOMPARE(pair.top(), QString("cmdLockDown"));
        pair.toRest();
        QCOMPARE(pair.top(), QString("cmdLockNormal"));
        hover(&pair);
        QCOMPARE(pair.top(), QString("cmdLockActive"));
        press(&pair);
        QCOMPARE(pair.top(), QString("cmdUnlockDown"));
        QCOMPARE(toggles.count(), 2);
        release(&pair); // still over it: the button of the new state, lit for the next click
        QCOMPARE(pair.top(), QString("cmdUnlockActive"));
        press(&pair);
        QCOMPARE(toggles.count(), 3);
        releaseOutside(&pair);
        pair.toRest();
        QCOMPARE(pair.top(), QString("cmdLockNormal"));
        for (const char* hidden : {"cmdUnlockNormal", "cmdUnlockActive", "cmdUnlockDown",
                                   "cmdLockActive", "cmdLockDown"}) {
            QVERIFY2(!pair.isShown(hidden), hidden);
        }
    }

    // Space or Enter toggles as a click does, and the label follows the state at once.
    void aKeyOnTheLockPairSwitchesItsLabelWithTheLock_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }

    void aKeyOnTheLockPairSwitchesItsLabelWithTheLock() {
        QFETCH(int, key);
        LockPair pair;
        pair.resize(76, 20);
        connect(&pair, &LockPair::toggleRequested, &pair,
                [&pair] { pair.setUnlocked(!pair.unlocked()); });
        click(&pair); // unlocked by the mouse
        QCOMPARE(pair.top(), QString("cmdLockActive"));
        QTest::keyClick(&pair, static_cast<Qt::Key>(key));
        QVERIFY(!pair.unlocked());
        QCOMPARE(pair.top(), QString("cmdUnlockNormal"));
        QTest::keyClick(&pair, static_cast<Qt::Key>(key));
        QVERIFY(pair.unlocked());
        QCOMPARE(pair.top(), QString("cmdLockNormal"));
    }

    // The bar's number is grouped as the counter boxes' ("1,537,508") and sits in the middle
    // of the bar's height.
    void progressNumberIsGroupedAndCentred() {
        ProgressCntrl bar;
        bar.resize(521, 17);
        bar.setMaximum(2000000);
        bar.setValue(1537508);
        bar.setCaption("1537508");
        QCOMPARE(bar.caption(), QString("1537508")); // what the status line's summary reads
        QCOMPARE(bar.shownCaption(), QString("1,537,508"));
        const QImage image = bar.grab().toImage();
        int top = image.height();
        int bottom = -1;
        for (int y = 1; y < image.height() - 1; ++y) {
            for (int x = 1; x < 120; ++x) {
                if (QColor(image.pixel(x, y)) == QColor(192, 255, 255)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        QVERIFY2(bottom >= 0, "no number drawn");
        const int above = top;
        const int below = image.height() - 1 - bottom;
        QVERIFY2(std::abs(above - below) <= 2,
                 qPrintable(QString("%1 pixels above the number, %2 below").arg(above).arg(below)));
    }

    void progressGeometry_data() {
        QTest::addColumn<qint64>("max");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("width");
        QTest::newRow("quarter") << qint64(120) << qint64(30) << true << 100;
        QTest::newRow("zero hides") << qint64(120) << qint64(0) << false << 0;
        QTest::newRow("above max fills") << qint64(120) << qint64(150) << true << 500;
        QTest::newRow("max 0 keeps width") << qint64(0) << qint64(30) << true << 1;
        QTest::newRow("negative keeps width") << qint64(120) << qint64(-5) << true << 1;
        QTest::newRow("beyond 32 bits") << (qint64(3) << 30) << (qint64(3) << 29) << true << 200;
    }

    void progressGeometry() {
        QFETCH(qint64, max);
        QFETCH(qint64, value);
        QFETCH(bool, visible);
        QFETCH(int, width);
        ProgressCntrl bar;
        bar.resize(400, 17);
        bar.setMaximum(max);
        bar.setValue(value);
        bar.setCaption(QString::number(value));
        QCOMPARE(bar.barVisible(), visible);
        if (visible) {
            QCOMPARE(bar.barWidth(), width);
        }
        QCOMPARE(bar.caption(), QString::number(value));
    }
};

QTEST_MAIN(ImageButtonTest)
#include "ImageButtonTest.moc"
