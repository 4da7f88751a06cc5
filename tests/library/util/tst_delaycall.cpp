#include "delaycall.h"
#include "testmain.h"

#include <QMutex>
#include <QPointer>

#include <memory>

class TestDelayCall : public QObject
{
    Q_OBJECT
private slots:
    void callsOnceWithoutGuard()
    {
        int calls = 0;
        auto *call = new DelayCall([&] { ++calls; }, 10, nullptr);
        QPointer<DelayCall> watch(call);
        QTRY_COMPARE(calls, 1);
        QTRY_VERIFY(watch.isNull());
        QTest::qWait(30);
        QCOMPARE(calls, 1);
    }

    // A timer refuses a negative interval; such a call runs at once instead
    // of never.
    void negativeDelayRunsAtOnce()
    {
        int calls = 0;
        QPointer<DelayCall> watch(new DelayCall([&] { ++calls; }, -5, nullptr));
        QTRY_COMPARE(calls, 1);
        QTRY_VERIFY(watch.isNull());
    }

    void guardDiesFirst()
    {
        int calls = 0;
        auto *guard = new QObject;
        auto *call = new DelayCall([&] { ++calls; }, 20, guard);
        QPointer<DelayCall> watch(call);
        delete guard;
        QTRY_VERIFY(watch.isNull());
        QTest::qWait(60);
        QCOMPARE(calls, 0);
    }

    void guardOutlivesCall()
    {
        int calls = 0;
        QObject guard;
        delay_call([&] { ++calls; }, 5, &guard);
        QTRY_COMPARE(calls, 1);
    }

    void emptyFunctionStillEnds()
    {
        QPointer<DelayCall> watch(new DelayCall(std::function<void()>(), 5, nullptr));
        QTRY_VERIFY(watch.isNull());
    }

    // A delayed function that destroys another call's guard must neither
    // dead-lock nor let the other call run.
    void functionDestroysOtherGuard()
    {
        int otherCalls = 0;
        auto *otherGuard = new QObject;
        QPointer<DelayCall> other(new DelayCall([&] { ++otherCalls; }, 200, otherGuard));
        bool ran = false;
        delay_call(
            [&] {
                delete otherGuard;
                ran = true;
            },
            5, nullptr);
        QTRY_VERIFY(ran);
        QTRY_VERIFY(other.isNull());
        QTest::qWait(250);
        QCOMPARE(otherCalls, 0);
    }

    // The other half: a cancelled call lets go of its function only after
    // the lock is released, as what the function owns may be another call's
    // guard, whose cancellation takes the same lock.
    void cancelledFunctionDiesOutsideTheLock()
    {
        struct Owned
        {
            bool *lockFree;
            ~Owned()
            {
                if (DelayCall::_mutex->tryLock()) {
                    *lockFree = true;
                    DelayCall::_mutex->unlock();
                }
            }
        };
        bool lockFree = false;
        auto owned = std::make_shared<Owned>(Owned { &lockFree });
        auto *guard = new QObject;
        QPointer<DelayCall> call(new DelayCall([owned] { Q_UNUSED(owned); }, 200, guard));
        lockFree = false; // the temporary's end above does not count
        owned.reset();
        delete guard;
        QVERIFY(lockFree);
        QTRY_VERIFY(call.isNull());
    }

    void functionDestroysOwnGuard()
    {
        auto *guard = new QObject;
        bool ran = false;
        QPointer<DelayCall> call(new DelayCall(
            [&] {
                delete guard;
                ran = true;
            },
            5, guard));
        QTRY_VERIFY(ran);
        QTRY_VERIFY(call.isNull());
    }
};

VZ_TEST_MAIN(TestDelayCall)
#include "tst_delaycall.moc"
