#include "features/pdf_export/domain/safe_pdf_file_name.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestSafePdfFileName : public QObject
{
    Q_OBJECT

private slots:
    void namesTheFile_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Тихий Дон"
                               << "Тихий Дон";
        QTest::newRow("trimmed, blanks joined") << "  Тихий \u00a0  Дон "
                                                << "Тихий Дон";
        QTest::newRow("white space only") << " \t\n "
                                          << "Рукопись";
        QTest::newRow("empty") << ""
                               << "Рукопись";
        QTest::newRow("slash and colon") << "Том 1/2: Начало"
                                         << "Том 1_2_ Начало";
        QTest::newRow("every refused character") << "a\\b/c:d*e?f\"g<h>i|j"
                                                 << "a_b_c_d_e_f_g_h_i_j";
        QTest::newRow("tab and line break inside") << "Глава\tпервая\nвторая"
                                                   << "Глава_первая_вторая";
    }
    void namesTheFile()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(safePdfFileName(title), name);
    }
};

MORVANE_TEST(TestSafePdfFileName)
#include "tst_safe_pdf_file_name.moc"
