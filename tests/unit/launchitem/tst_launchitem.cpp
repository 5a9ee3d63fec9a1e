/*
 * Packs items with LaunchItemPacker and holds them against items built from separate strings,
 * which serve as the reference. It covers reading back, changing one text, texts that outlive item
 * and packer, and texts too long for a block. Neighbouring items are packed around the one under
 * test, so a write outside an item's own place shows up as a changed neighbour.
 */
#include "LaunchItem.h"

#include <QTest>

// Items packed side by side read as the items they were made from, and
// each of their texts changes alone.
class TestLaunchItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the _data slot of the same name first, then runs the test slot once for a row,
    // so the two names must stay paired.
    void packedReadsAsGiven_data();
    void packedReadsAsGiven();
    void aChangedTextLeavesTheOthers_data();
    void aChangedTextLeavesTheOthers();
    void textsOutliveThePackerAndTheirItems();
    void largeItemsAndManyItems();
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
    // QString's == takes null and empty as equal, so this row only means something through the
    // isNull comparison in packedReadsAsGiven.
    QTest::newRow("empty, not null") << "ed" << QString(u""_qs) << "/usr/bin/ed"
                                     << "";
    QTest::newRow("one text alone") << QString() << QString() << "/bin/true" << QString();
    QTest::newRow("none") << QString() << QString() << QString() << QString();
    // U+1F600 takes two UTF-16 units, so this code has size 3 for two characters.
    QTest::newRow("beyond the first plane")
        << QStringLiteral("\U0001F600x") << QStringLiteral("Caf\u00e9") << "/x"
        << "\u00fc";
    // The text has size 3; a copy that stopped at the NUL would come back with size 1.
    QTest::newRow("a NUL inside") << QString(u"a\0b"_qs) << "c"
                                  << "/x"
                                  << "";
}

void TestLaunchItem::packedReadsAsGiven()
{
    QFETCH(QString, code);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QFETCH(QString, params);
    LaunchItemPacker packer;
    // Packed before and after the tested item, and compared only once the three are packed, so an
    // overrun in either direction is seen.
    const LaunchItem before = packer.pack(u"x"_qs, u"y"_qs, u"z"_qs, u"w"_qs);
    const LaunchItem item = packer.pack(code, caption, name, params);
    const LaunchItem after = packer.pack(u"x2"_qs, u"y2"_qs, u"z2"_qs, u"w2"_qs);
    const LaunchItem plain{code, caption, name, params};
    QCOMPARE(item, plain);
    QCOMPARE(before, (LaunchItem{u"x"_qs, u"y"_qs, u"z"_qs, u"w"_qs}));
    QCOMPARE(after, (LaunchItem{u"x2"_qs, u"y2"_qs, u"z2"_qs, u"w2"_qs}));
    // Same order as given below: the loop pairs the two arrays by index.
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
    // The row's number is the index into the texts array of the test.
    for (int i = 0; i < 4; ++i)
        QTest::newRow(qPrintable(QString::number(i))) << i;
}

void TestLaunchItem::aChangedTextLeavesTheOthers()
{
    QFETCH(int, field);
    LaunchItemPacker packer;
    LaunchItem item = packer.pack(u"co"_qs, u"Caption"_qs, u"/bin/x"_qs, u"-a"_qs);
    const LaunchItem next = packer.pack(u"nx"_qs, u"Next"_qs, u"/bin/n"_qs, u"-n"_qs);
    // Copied before the edits, so it also shows that changing item does not reach through to a
    // copy of it.
    const LaunchItem before = item;
    QString *texts[] = {&item.LaunchCode, &item.AppCaption, &item.AppName, &item.AppParams};
    // Grows the text at its end, then at its front, then overwrites one character. For field 0,
    // "co" ends as ">Zo-longer than the block had room for", which is why the expected value takes
    // mid(1) of the old text.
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
    QCOMPARE(before, (LaunchItem{u"co"_qs, u"Caption"_qs, u"/bin/x"_qs, u"-a"_qs}));
    QCOMPARE(next, (LaunchItem{u"nx"_qs, u"Next"_qs, u"/bin/n"_qs, u"-n"_qs}));
}

void TestLaunchItem::textsOutliveThePackerAndTheirItems()
{
    // A block stays while any of its texts does (the sanitizer build checks
    // that it is neither read after it went nor kept for ever).
    QString name;
    QString code;
    QString last;
    {
        LaunchItemPacker packer;
        LaunchItem item = packer.pack(u"code"_qs, u"Caption"_qs, u"/bin/x"_qs, u"-a"_qs);
        name = item.AppName;
        // Moved out rather than copied, so code takes over the item's own hold on the text; item
        // and packer are both gone at the closing brace.
        code = std::move(item.LaunchCode);
        last = packer.pack(u"c2"_qs, u"C2"_qs, u"/bin/y"_qs, u"-b"_qs).AppParams;
    }
    QCOMPARE(name, u"/bin/x"_qs);
    code.append(u"+more"_qs); // shared still: copied first
    QCOMPARE(code, u"code+more"_qs);
    QCOMPARE(name, u"/bin/x"_qs);
    // code became a copy of its own when it was appended to, so this drops the last hold on the
    // first item's texts.
    name = QString();
    // The last text of the block, after the others' places in it, grown and
    // shrunk alone.
    for (int i = 0; i < 200; ++i)
        last.append(QChar(u'a' + i % 26));
    // "-b" has 2 characters and the loop adds 200, starting with "abc".
    QCOMPARE(last.size(), 202);
    QVERIFY(last.startsWith(u"-babc"_qs));
    last.truncate(1);
    // Gives up the spare room, so the text is moved once more while only "-" is left of it.
    last.squeeze();
    QCOMPARE(last, u"-"_qs);
}

void TestLaunchItem::largeItemsAndManyItems()
{
    LaunchItemPacker packer;
    QList<LaunchItem> items;
    QList<LaunchItem> plain;
    // Longer than BlockSize by itself, so it cannot share a block of the usual size.
    const QString large(LaunchItemPacker::BlockSize + 10, u'L');
    for (int i = 0; i < 3000; ++i) {
        const QString n = QString::number(i);
        // Captions are large for i = 7, 507 and so on up to 2507, six in 3000; three of them go
        // with the first 1500 items. Odd items have null parameters, even ones "-0", "-2" and so
        // on.
        const LaunchItem one{u"c"_qs + n, i % 500 == 7 ? large + n : u"Caption "_qs + n,
                             u"/usr/bin/p"_qs + n, i % 2 ? QString() : u"-"_qs + n};
        plain << one;
        items << packer.pack(one.LaunchCode, one.AppCaption, one.AppName, one.AppParams);
    }
    // Compared after the last pack, so a later item that disturbed an earlier one would be
    // noticed.
    QCOMPARE(items, plain);
    items.remove(0, 1500); // the first blocks go
    plain.remove(0, 1500);
    QCOMPARE(items, plain);
}

QTEST_APPLESS_MAIN(TestLaunchItem)
#include "tst_launchitem.moc"
