#include "LaunchItem.h"

#include <QTest>

// An item packed into one block reads as the item it was made from, and
// each of its texts changes alone.
class TestLaunchItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void packedReadsAsGiven_data();
    void packedReadsAsGiven();
    void aChangedTextLeavesTheOthers_data();
    void aChangedTextLeavesTheOthers();
    void textsOutliveTheirItem();
};

void TestLaunchItem::packedReadsAsGiven_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("params");
    QTest::newRow("all four") << "ed"
                              << "Editor"
                              << "/usr/bin/ed"
                              << "-p '*'";
    QTest::newRow("no parameters") << "ed"
                                   << "Editor"
                                   << "/usr/bin/ed" << QString();
    QTest::newRow("empty, not null") << "ed" << QString(u""_qs) << "/usr/bin/ed"
                                     << "";
    QTest::newRow("one text alone") << QString() << QString() << "/bin/true" << QString();
    QTest::newRow("none") << QString() << QString() << QString() << QString();
    QTest::newRow("beyond the first plane")
        << QStringLiteral("\U0001F600x") << QStringLiteral("Caf\u00e9") << "/x"
        << "\u00fc";
}

void TestLaunchItem::packedReadsAsGiven()
{
    QFETCH(QString, code);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, params);
    const LaunchItem item = LaunchItem::packed(code, caption, name, params);
    const LaunchItem plain{code, caption, name, params};
    QCOMPARE(item, plain);
    const QString *texts[] = {&item.LaunchCode, &item.AppCaption, &item.AppName, &item.AppParams};
    const QString *given[] = {&code, &caption, &name, &params};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(texts[i]->isNull(), given[i]->isNull());
        QCOMPARE(texts[i]->size(), given[i]->size());
        // Each ends where a text of its own would: callers may read up to the terminator.
        if (!texts[i]->isEmpty())
            QCOMPARE(texts[i]->utf16()[texts[i]->size()], u'\0');
    }
}

void TestLaunchItem::aChangedTextLeavesTheOthers_data()
{
    QTest::addColumn<int>("field");
    for (int i = 0; i < 4; ++i)
        QTest::newRow(qPrintable(QString::number(i))) << i;
}

void TestLaunchItem::aChangedTextLeavesTheOthers()
{
    QFETCH(int, field);
    LaunchItem item = LaunchItem::packed(u"co"_qs, u"Caption"_qs, u"/bin/x"_qs, u"-a"_qs);
    const LaunchItem before = item;
    QString *texts[] = {&item.LaunchCode, &item.AppCaption, &item.AppName, &item.AppParams};
    texts[field]->append(u"-longer than the block had room for"_qs);
    texts[field]->prepend(u">"_qs);
    (*texts[field])[1] = u'Z';
    const QString *old[] = {&before.LaunchCode, &before.AppCaption, &before.AppName,
                            &before.AppParams};
    for (int i = 0; i < 4; ++i) {
        if (i == field)
            QCOMPARE(*texts[i],
                     u">Z"_qs + old[i]->mid(1) + u"-longer than the block had room for"_qs);
        else
            QCOMPARE(*texts[i], *old[i]);
    }
    QCOMPARE(before, LaunchItem::packed(u"co"_qs, u"Caption"_qs, u"/bin/x"_qs, u"-a"_qs));
}

void TestLaunchItem::textsOutliveTheirItem()
{
    // The block stays while any of its texts does (the sanitizer build
    // checks that it is neither read after it went nor kept for ever).
    QString name;
    QString code;
    {
        LaunchItem item = LaunchItem::packed(u"code"_qs, u"Caption"_qs, u"/bin/x"_qs, u"-a"_qs);
        name = item.AppName;
        code = std::move(item.LaunchCode);
    }
    QCOMPARE(name, u"/bin/x"_qs);
    code.append(u"+more"_qs); // shared still: copied first
    QCOMPARE(code, u"code+more"_qs);
    QCOMPARE(name, u"/bin/x"_qs);

    // The last text of a block, standing after the others' places in it,
    // grown and shrunk alone.
    QString last;
    {
        const LaunchItem item =
            LaunchItem::packed(u"code"_qs, u"Caption"_qs, u"/bin/x"_qs, u"-a"_qs);
        last = item.AppParams;
    }
    for (int i = 0; i < 200; ++i)
        last.append(QChar(u'a' + i % 26));
    QCOMPARE(last.size(), 202);
    QVERIFY(last.startsWith(u"-aabc"_qs));
    last.truncate(1);
    last.squeeze();
    QCOMPARE(last, u"-"_qs);
}

QTEST_APPLESS_MAIN(TestLaunchItem)
#include "tst_launchitem.moc"
