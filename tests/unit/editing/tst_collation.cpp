#include "Collation.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <numeric>
#include <vector>

// The table that orders printable ASCII without the collator gives the
// collator's own order: every comparison and every key is checked against
// the same collation made to compare everything by the collator (ICU).
class TestCollation : public QObject
{
    Q_OBJECT

    // Every text of up to two characters over signs that collations treat
    // apart (blank, the light hyphen and apostrophe, punctuation, symbols,
    // digits, both cases, the ends of the alphabet), and words whose order
    // hangs on case, prefixes, digits, blanks and the light signs.
    static QStringList trickyTexts()
    {
        const QString signs = QStringLiteral(" -'_.,~$`\"09aAbBzZ");
        QStringList texts{QString()};
        for (const QChar first : signs) {
            texts.append(QString(first));
            for (const QChar second : signs)
                texts.append(QString(first) + second);
        }
        texts << QStringLiteral("co-op") << QStringLiteral("coop") << QStringLiteral("Co-op")
              << QStringLiteral("co'op") << QStringLiteral("cook") << QStringLiteral("cop")
              << QStringLiteral("coo") << QStringLiteral("co--op") << QStringLiteral("-coop")
              << QStringLiteral("coop-") << QStringLiteral("a b") << QStringLiteral("a_b")
              << QStringLiteral("ab") << QStringLiteral("aB") << QStringLiteral("Ab")
              << QStringLiteral("AB") << QStringLiteral("abc") << QStringLiteral("abC")
              << QStringLiteral("a1") << QStringLiteral("a10") << QStringLiteral("a2")
              << QStringLiteral("A10") << QStringLiteral("np") << QStringLiteral("NP")
              << QStringLiteral("np ") << QStringLiteral(" np") << QStringLiteral("notepad")
              << QStringLiteral("Notepad") << QStringLiteral("note-pad") << QStringLiteral("o'neil")
              << QStringLiteral("oneil") << QStringLiteral("O'Neil") << QStringLiteral("x{y}")
              << QStringLiteral("x[y]") << QStringLiteral("x(y)") << QStringLiteral("a@b")
              << QStringLiteral("a&b") << QStringLiteral("a#b") << QStringLiteral("a%b")
              << QStringLiteral("a^b") << QStringLiteral("a|b") << QStringLiteral("a\\b")
              << QStringLiteral("a/b") << QStringLiteral("a*b") << QStringLiteral("a+b")
              << QStringLiteral("a<b") << QStringLiteral("a=b") << QStringLiteral("a>b")
              << QStringLiteral("a!b") << QStringLiteral("a?b") << QStringLiteral("a;b")
              << QStringLiteral("a:b") << QStringLiteral("~") << QStringLiteral("Zeta")
              << QStringLiteral("alpha") << QStringLiteral("Beta");
        return texts;
    }

    // Random texts of printable ASCII, the light signs and blanks more often
    // than their share, some of them in several cases of one word.
    static QStringList randomTexts(int count)
    {
        QRandomGenerator random(20270104);
        QStringList texts;
        while (texts.size() < count) {
            QString text;
            const int length = random.bounded(9);
            for (int i = 0; i < length; ++i) {
                const int pick = random.bounded(10);
                if (pick == 0)
                    text.append(random.bounded(2) ? QLatin1Char('-') : QLatin1Char('\''));
                else if (pick == 1)
                    text.append(QLatin1Char(' '));
                else
                    text.append(QChar(char16_t(0x20 + random.bounded(0x7f - 0x20))));
            }
            texts.append(text);
            if (random.bounded(4) == 0)
                texts.append(random.bounded(2) ? text.toUpper() : text.toLower());
        }
        return texts;
    }

    static void checkKeysOrder(const Collation &table, const Collation &collator,
                               const QStringList &texts)
    {
        // The texts in the collator's order, stably; then each pair of
        // neighbours by the table's keys.
        std::vector<int> order(std::size_t(texts.size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return collator.compare(texts.at(a), texts.at(b)) < 0;
        });
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            const QString &a = texts.at(order[i]);
            const QString &b = texts.at(order[i + 1]);
            const int expected = collator.order(a, b);
            const int byKeys = table.sortKey(a, true).compare(table.sortKey(b, true));
            const int byPlainKeys =
                table.plainSortKey(a, true).compare(table.plainSortKey(b, true));
            if ((byKeys > 0) - (byKeys < 0) != expected)
                QFAIL(qPrintable(QStringLiteral("keys order \"%1\" and \"%2\" as %3, the collator "
                                                "as %4")
                                     .arg(a, b)
                                     .arg(byKeys)
                                     .arg(expected)));
            // Plain keys leave the light signs their place: they agree with
            // the collator where neither text has them.
            if (!Collation::hasLightSigns(a) && !Collation::hasLightSigns(b) &&
                (byPlainKeys > 0) - (byPlainKeys < 0) != expected)
                QFAIL(qPrintable(QStringLiteral("plain keys order \"%1\" and \"%2\" as %3, the "
                                                "collator as %4")
                                     .arg(a, b)
                                     .arg(byPlainKeys)
                                     .arg(expected)));
        }
    }

private Q_SLOTS:
    // The languages ordered by the table, with more than one territory where
    // a territory's collation could differ.
    void tableOrdersAsCollator_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *name :
             {"C", "en_US", "en_GB", "en_IN", "de_DE", "de_AT", "de_CH", "fr_FR", "fr_CA", "it_IT",
              "es_ES", "es_MX", "pt_BR", "pt_PT", "nl_NL", "nl_BE", "pl_PL", "ru_RU", "uk_UA"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void tableOrdersAsCollator()
    {
        QFETCH(QString, locale);
        const Collation table{QLocale(locale)};
        const Collation collator = Collation::withoutTable(QLocale(locale));
        QVERIFY(table.ordersByTable(QStringLiteral("a")));
        QVERIFY(!collator.ordersByTable(QStringLiteral("a")));

        const QStringList texts = trickyTexts();
        for (const QString &a : texts) {
            for (const QString &b : texts) {
                const int expected = collator.order(a, b);
                if (table.order(a, b) != expected)
                    QFAIL(qPrintable(QStringLiteral("\"%1\" and \"%2\": the table says %3, the "
                                                    "collator %4")
                                         .arg(a, b)
                                         .arg(table.order(a, b))
                                         .arg(expected)));
            }
        }
        checkKeysOrder(table, collator, texts);

        const QStringList random = randomTexts(3000);
        for (qsizetype i = 0; i + 1 < random.size(); ++i) {
            const QString &a = random.at(i);
            const QString &b = random.at(i + 1);
            QCOMPARE(table.order(a, b), collator.order(a, b));
        }
        checkKeysOrder(table, collator, random);
    }

    // What the table does not hold goes to the collator: other characters,
    // and every text in a language whose collation orders ASCII its own way.
    void collatorOrdersTheRest_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("byTable");
        QTest::newRow("accent after the plain letter")
            << u"en_US"_qs << u"e"_qs << u"\u00e9"_qs << false;
        QTest::newRow("accented letter before the next one")
            << u"en_US"_qs << u"\u00e9t\u00e9"_qs << u"f"_qs << false;
        QTest::newRow("umlaut as a in German")
            << u"de_DE"_qs << u"\u00c4rger"_qs << u"b"_qs << false;
        QTest::newRow("tab") << u"en_US"_qs << u"a\tb"_qs << u"ab"_qs << false;
        QTest::newRow("DEL") << u"en_US"_qs << u"a"_qs
                             << u"a\x7f"
                                "b"_qs
                             << false;
        QTest::newRow("Czech ch after h") << u"cs_CZ"_qs << u"hz"_qs << u"ch"_qs << false;
        QTest::newRow("Danish aa after z") << u"da_DK"_qs << u"zz"_qs << u"aa"_qs << false;
        QTest::newRow("Lithuanian y before j") << u"lt_LT"_qs << u"y"_qs << u"j"_qs << false;
        QTest::newRow("Estonian z after s") << u"et_EE"_qs << u"s"_qs << u"z"_qs << false;
        QTest::newRow("ch before h in English") << u"en_US"_qs << u"ch"_qs << u"hz"_qs << true;
    }
    void collatorOrdersTheRest()
    {
        QFETCH(QString, locale);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, byTable);
        const Collation collation{QLocale(locale)};
        QCOMPARE(collation.ordersByTable(before) && collation.ordersByTable(after), byTable);
        QCOMPARE(collation.order(before, after), -1);
        QCOMPARE(collation.order(after, before), 1);
        QVERIFY(collation.sortKey(before, byTable).compare(collation.sortKey(after, byTable)) < 0);
    }
};

QTEST_GUILESS_MAIN(TestCollation)
#include "tst_collation.moc"
