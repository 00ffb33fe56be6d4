// Placeholder replaced below.
#include <QtTest>
class RemoteTest : public QObject { Q_OBJECT };
QTEST_MAIN(RemoteTest)
#include "tst_remote.moc"
