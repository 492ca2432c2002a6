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
};

QTEST_GUILESS_MAIN(TranslationResourceTest)
#include "TranslationResourceTest.moc"
