#include "CatalogueModel.h"

#include <QRandomGenerator>
#include <QTest>

// The code look-ups of the list (the Run command's, and the editor's check
// for a code the settings file would take for another) against a plain
// reading of the rows in row order, after every step of a series of edits
// and reorderings.
class TestLookup : public QObject
{
    Q_OBJECT

    int m_serial = 0;

    // Captions and files that order the rows differently from their codes.
    LaunchItem item(const QString &code)
    {
        ++m_serial;
        return {code,
                QStringLiteral("%1").arg(1000 - m_serial, 4, 10, QLatin1Char('0')),
                QStringLiteral("/f%1").arg(m_serial * 7 % 13, 2, 10, QLatin1Char('0')),
                {}};
    }

    static int firstRow(const CatalogueModel &m, const QString &code, Qt::CaseSensitivity cs,
                        int exceptRow = -1)
    {
        for (int row = 0; row < m.count(); ++row) {
            if (row != exceptRow && m.item(row).LaunchCode.compare(code, cs) == 0)
                return row;
        }
        return -1;
    }

    static QString swapCase(const QString &text)
    {
        QString out = text;
        for (QChar &c : out)
            c = c.isUpper() ? c.toLower() : c.toUpper();
        return out;
    }

    // Every look-up answers what reading the rows answers, for each code of
    // the rows in several letter cases and for codes no row has.
    static void checkLookUps(const CatalogueModel &m, const QString &step)
    {
        QStringList probes{QStringLiteral("absent"), QString()};
        for (const LaunchItem &i : m.items())
            probes << i.LaunchCode << i.LaunchCode.toUpper() << i.LaunchCode.toLower()
                   << swapCase(i.LaunchCode);
        for (const QString &p : std::as_const(probes)) {
            const QString where = step + QLatin1String(": ") + p;
            QVERIFY2(m.findExact(p) == firstRow(m, p, Qt::CaseSensitive), qPrintable(where));
            const int folded = firstRow(m, p, Qt::CaseInsensitive);
            QVERIFY2(m.findIgnoringCase(p) == folded, qPrintable(where));
            QVERIFY2(m.findSameSection(p) == folded, qPrintable(where));
            for (const int except : {folded, 0, m.count() - 1}) {
                QVERIFY2(m.findSameSection(p, except) ==
                             firstRow(m, p, Qt::CaseInsensitive, except),
                         qPrintable(where + QLatin1String(" except ") + QString::number(except)));
            }
        }
    }

    // One step of a script: "add:x", "bulk:a,b", "set:old>new" (the first
    // row of `old`), "del:x", "delrow:N", "sort:C" / "sort:Cd" (a header
    // sort of column C, descending), "clear".
    void apply(CatalogueModel &m, const QString &step)
    {
        const QString op = step.section(u':', 0, 0);
        const QString arg = step.section(u':', 1);
        if (op == QLatin1String("add")) {
            m.addItem(item(arg));
        } else if (op == QLatin1String("bulk")) {
            QList<LaunchItem> items;
            for (const QString &code : arg.split(u','))
                items << item(code);
            m.addItems(items);
        } else if (op == QLatin1String("set")) {
            const int row = firstRow(m, arg.section(u'>', 0, 0), Qt::CaseSensitive);
            QVERIFY2(row >= 0, qPrintable(step));
            LaunchItem changed = m.item(row);
            changed.LaunchCode = arg.section(u'>', 1);
            m.setItem(row, changed);
        } else if (op == QLatin1String("del")) {
            const int row = firstRow(m, arg, Qt::CaseSensitive);
            QVERIFY2(row >= 0, qPrintable(step));
            m.removeItem(row);
        } else if (op == QLatin1String("delrow")) {
            m.removeItem(arg.toInt());
        } else if (op == QLatin1String("sort")) {
            m.sortRowsByColumn(arg.left(1).toInt(), arg.endsWith(u'd'));
        } else if (op == QLatin1String("clear")) {
            m.clear();
        } else {
            QFAIL(qPrintable(QLatin1String("unknown step ") + step));
        }
    }

private Q_SLOTS:
    void staysTrueThroughEdits_data()
    {
        QTest::addColumn<QString>("script");
        // Codes that differ only in letter case cannot be entered by hand,
        // but a settings file may bring them; the first row still wins.
        QTest::newRow("adds in code order") << u"add:m;add:b;add:z;add:a;add:B"_qs;
        QTest::newRow("an empty code") << u"add:b;add:;add:a;add:"_qs;
        QTest::newRow("bulk load, then more") << u"bulk:d,b,D,a,c;add:bb;bulk:e,A"_qs;
        QTest::newRow("deletes") << u"bulk:a,b,c,d,e;del:a;del:c;del:e;del:b;del:d"_qs;
        QTest::newRow("delete the first of several")
            << u"bulk:x,X,x,a,XX;del:x;del:x;del:X;delrow:0"_qs;
        QTest::newRow("rename moves the row")
            << u"bulk:a,b,c,d,e;set:a>zz;set:e>0;set:c>cc;set:zz>b"_qs;
        QTest::newRow("rename in letter case only") << u"bulk:a,b,c;set:b>B;set:B>b;set:a>A"_qs;
        QTest::newRow("rename onto a code another row has")
            << u"bulk:a,b,c;set:a>C;set:C>c;set:c>b"_qs;
        QTest::newRow("header sorts") << u"bulk:e,c,a,d,b;sort:1;sort:2d;sort:2;sort:0d"_qs;
        QTest::newRow("header sorts with shared codes")
            << u"bulk:e,E,c,a,A,b;sort:1;add:q;sort:2;del:E;sort:1d"_qs;
        QTest::newRow("edits after a header sort")
            << u"bulk:e,c,a,d,b;sort:1;set:c>x;sort:2;add:f;sort:1d;del:e;delrow:1"_qs;
        QTest::newRow("the code order reversed")
            << u"bulk:e,c,a,d,B,b;sort:0d;set:d>D;sort:0d;del:B"_qs;
        QTest::newRow("clear and again") << u"bulk:a,b;clear;add:b;bulk:B,c"_qs;
    }
    void staysTrueThroughEdits()
    {
        QFETCH(QString, script);
        CatalogueModel m;
        checkLookUps(m, QStringLiteral("empty"));
        for (const QString &step : script.split(u';')) {
            apply(m, step);
            checkLookUps(m, step);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A long random series over a few codes and their case variants, and
    // over many codes, so that the index grows, and loses entries amid
    // others, well past its first size.
    void staysTrueThroughARandomSeries_data()
    {
        QTest::addColumn<int>("moreCodes");
        QTest::addColumn<int>("clearAbove"); // rows
        QTest::newRow("a few codes") << 0 << 30;
        QTest::newRow("many codes") << 300 << 400;
    }
    void staysTrueThroughARandomSeries()
    {
        QFETCH(int, moreCodes);
        QFETCH(int, clearAbove);
        QRandomGenerator random(7);
        QStringList codes{u"a"_qs, u"A"_qs, u"ab"_qs, u"aB"_qs, u"b"_qs,
                          u"c"_qs, u"C"_qs, u"d"_qs,  u"ę"_qs,  u"Ę"_qs};
        for (int i = 0; i < moreCodes; ++i)
            codes << (i % 7 ? u"k"_qs : u"K"_qs) + QString::number(i);
        auto pick = [&] { return codes.at(random.bounded(int(codes.size()))); };
        CatalogueModel m;
        for (int i = 0; i < 600 + 3 * moreCodes; ++i) {
            QString step;
            switch (random.bounded(7)) {
            case 0:
            case 1:
                step = u"add:"_qs + pick();
                break;
            case 2:
                step = m.count() ? u"delrow:"_qs + QString::number(random.bounded(m.count()))
                                 : u"add:"_qs + pick();
                break;
            case 3:
                step = m.count() ? u"set:"_qs + m.item(random.bounded(m.count())).LaunchCode +
                                       u'>' + pick()
                                 : u"bulk:"_qs + pick() + u',' + pick();
                break;
            case 4:
                step = u"sort:"_qs + QString::number(random.bounded(3)) +
                       (random.bounded(2) ? u"d"_qs : QString());
                break;
            case 5:
                step = u"sort:0d"_qs;
                break;
            default:
                step = m.count() > clearAbove ? u"clear"_qs : u"bulk:"_qs + pick() + u',' + pick();
                break;
            }
            apply(m, step);
            checkLookUps(m, QString::number(i) + u' ' + step);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"
