// Work off the window's thread: the result comes back on the receiver's thread, never to a
// receiver that is gone, and the work never outlives its job.
#include "gui/run/BackgroundJob.h"

#include <QtTest>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>

using tavelin::gui::BackgroundJob;

// Each slot starts a job against a receiver and checks one promise of BackgroundJob::start: which
// thread runs the work and the callback, whether the callback fires, and that destroying or
// replacing a job waits for its work.
class BackgroundJobTest : public QObject {
    Q_OBJECT

  private slots:
    void resultArrivesOnTheReceiversThread() {
        QObject receiver;
        QThread* workThread = nullptr;
        QThread* doneThread = nullptr;
        int value = 0;
        // A result that can only be moved reaches the callback whole.
        auto job = BackgroundJob::start(
            &receiver,
            [&workThread] {
                workThread = QThread::currentThread();
                // A move-only result, so the callback can only receive it moved through whole.
                return std::make_unique<int>(42);
            },
            [&](std::unique_ptr<int> result) {
                doneThread = QThread::currentThread();
                value = *result;
            });
        // QTRY_COMPARE spins the event loop until the callback, queued to the receiver's thread,
        // has run and set the value.
        QTRY_COMPARE(value, 42);
        QCOMPARE(doneThread, receiver.thread());
        QVERIFY(workThread != nullptr);
        // The work must have run on some thread other than the receiver's.
        QVERIFY(workThread != receiver.thread());
    }

    void workWithoutAResultStillCallsBack() {
        QObject receiver;
        std::atomic<bool> worked{false};
        bool called = false;
        auto job = BackgroundJob::start(
            &receiver, [&worked] { worked = true; }, [&called] { called = true; });
        QTRY_VERIFY(called);
        QVERIFY(worked.load());
        // Once the callback has run, the job no longer reports itself running.
        QVERIFY(!job.running());
    }

    void aReceiverGoneBeforeTheEndGetsNoCallback() {
        auto receiver = std::make_unique<QObject>();
        std::latch release(1);
        bool called = false;
        auto job = BackgroundJob::start(
            receiver.get(),
            [&release] {
                // The latch holds the work until the receiver has been deleted, so its result is
                // certain to arrive after the receiver is gone.
                release.wait();
                return 1;
            },
            [&called](int) { called = true; });
        QVERIFY(job.running());
        receiver.reset();
        release.count_down();
        // wait() returns once the work has ended. Processing events and waiting 50 ms then gives
        // any queued callback its chance to run before called is checked.
        job.wait();
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QVERIFY(!called);
    }

    void aDestroyedJobHasWaitedForItsWork() {
        QObject receiver;
        std::atomic<bool> ended{false};
        {
            // The job leaves scope while its 100 ms sleep is still running.
            auto job = BackgroundJob::start(
                &receiver,
                [&ended] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    ended = true;
                },
                [] {});
        }
        // ended is read right after the scope closes, so it is true only if the destructor blocked
        // until the work finished.
        QVERIFY(ended.load());
    }

    void aReplacedJobHasWaitedForItsWork() {
        QObject receiver;
        std::atomic<bool> firstEnded{false};
        auto job = BackgroundJob::start(
            &receiver,
            [&firstEnded] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                firstEnded = true;
            },
            [] {});
        // Assigning a new job over a running one must first wait for the old work; this is checked
        // the same way as the destructor.
        job = BackgroundJob::start(
            &receiver, [] {}, [] {});
        QVERIFY(firstEnded.load());
    }
};

// Expands to a main() that creates the application object and runs every private slot in order.
QTEST_MAIN(BackgroundJobTest)
#include "BackgroundJobTest.moc"
