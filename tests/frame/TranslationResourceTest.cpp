#include "frame/MemoryBudget.h"

#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

class TranslationResourceTest : public QObject
{
    Q_OBJECT
private slots:
    void embeddedCatalogueLoads()
    {
        QTranslator tr;
        QVERIFY(tr.load(":Lumetra_ja_JP"));
        QVERIFY(!tr.isEmpty());
    }

    // The texts that name a stack's panel by an argument keep their
    // Japanese for either panel.
    void panelTextsTakeThePanel()
    {
        QTranslator tr;
        QVERIFY(tr.load(":Lumetra_ja_JP"));
        QCOMPARE(tr.translate("Body", "a New stack chosen in the %1 Data panel").arg(QStringLiteral("I0")),
                 QStringLiteral("I0 データパネルでの新規読み込み"));
        QCOMPARE(tr.translate("Body", "Clear in the %1 Data panel").arg(QStringLiteral("I1")),
                 QStringLiteral("I1 データパネルのクリア"));
    }

    // A refusal for memory is composed of the needer's words and the one
    // sentence around them: in Japanese it reads as the whole sentence did
    // when each caller wrote its own.
    void memoryLinesReadWhole()
    {
        QTranslator tr;
        QVERIFY(tr.load(":Lumetra_ja_JP"));
        QVERIFY(QCoreApplication::installTranslator(&tr));
        auto removed = qScopeGuard([&tr] { QCoreApplication::removeTranslator(&tr); });
        constexpr qint64 MiB = qint64(1) << 20;
        QCOMPARE(MemoryBudget::shortfallLine(QCoreApplication::translate("TiffData", "the image needs"), 8 * MiB,
                                             3 * MiB),
                 QStringLiteral("メモリが足りません (画像に 8 MB 必要、残り 3 MB)"));
        QCOMPARE(QCoreApplication::translate("Body", "2D analysis not started: %1")
                     .arg(MemoryBudget::shortfallLine(QCoreApplication::translate("Body", "its maps need"), 2040 * MiB,
                                                      1030 * MiB)),
                 QStringLiteral("2D 解析を開始しません: メモリが足りません (マップに 2040 MB 必要、残り 1030 MB)"));
    }
};

QTEST_GUILESS_MAIN(TranslationResourceTest)
#include "TranslationResourceTest.moc"
