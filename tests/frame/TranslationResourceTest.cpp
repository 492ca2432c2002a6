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
};

QTEST_GUILESS_MAIN(TranslationResourceTest)
#include "TranslationResourceTest.moc"
