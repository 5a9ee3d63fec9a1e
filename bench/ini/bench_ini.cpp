// Times the settings file of a large catalogue the way the program uses it:
// the load reads the file once, lists the sections and reads three keys of
// each; the save writes the common keys and three keys per item into the
// loaded document and writes it once. Prints the median of several runs.
#include "IniFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kCaption = u"AppCaption"_s;
const QString kName = u"AppName"_s;
const QString kParams = u"AppParams"_s;

QByteArray catalogue(int items)
{
    QByteArray out("[DovraneCommonSettings]\nFormLeft=382\nFormTop=235\nSecondsToWait=2,5\n");
    out.reserve(qsizetype(items) * 96);
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "[c" + n + "]\nAppCaption=Program number " + n + "\nAppName=/usr/bin/program" + n +
               "\nAppParams=\"--option value " + n + "\"\n";
    }
    return out;
}

struct Row
{
    QString code, caption, name, params;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? atoi(argv[2]) : 11;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tavolin.ini"_s);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(catalogue(items)) < 0)
            return 1;
    }

    std::vector<double> loads, saves, saveChanged, readRef, writeRef;
    std::vector<Row> rows;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        IniFile ini;
        ini.load(path);
        rows.clear();
        rows.reserve(size_t(items));
        const QStringList names = ini.sectionNames();
        for (const QString &name : names) {
            if (name == u"DovraneCommonSettings")
                continue;
            rows.push_back({name, ini.readString(name, kCaption), ini.readString(name, kName),
                            ini.readString(name, kParams)});
        }
        loads.push_back(double(t.nsecsElapsed()) / 1e6);

        // The save of an unchanged catalogue: clean-up listing, then every value again.
        t.restart();
        ini.writeString(u"DovraneCommonSettings"_s, u"FormLeft"_s, u"400"_s);
        QSet<QString> codes;
        codes.reserve(qsizetype(rows.size()));
        for (const Row &r : rows)
            codes.insert(r.code);
        for (const QString &name : ini.sectionNames())
            if (name != u"DovraneCommonSettings" && !codes.contains(name))
                ini.eraseSection(name);
        for (const Row &r : rows) {
            ini.writeString(r.code, kCaption, r.caption);
            ini.writeString(r.code, kName, r.name);
            ini.writeString(r.code, kParams, u'"' + r.params + u'"');
        }
        ini.save(path);
        saves.push_back(double(t.nsecsElapsed()) / 1e6);

        // The floor for both: reading the bytes, and writing them through QSaveFile.
        t.restart();
        QByteArray bytes;
        {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
        readRef.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        {
            QSaveFile f(dir.filePath(u"plain.ini"_s));
            f.setDirectWriteFallback(false);
            if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
                f.commit();
        }
        writeRef.push_back(double(t.nsecsElapsed()) / 1e6);

        // A save where every item changed and a tenth are new.
        t.restart();
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row &r = rows[i];
            const QString code = i % 10 == 0 ? r.code + u"n"_s : r.code;
            ini.writeString(code, kCaption, r.caption + u'!');
            ini.writeString(code, kName, r.name);
            ini.writeString(code, kParams, u"\"x\""_s);
        }
        ini.save(dir.filePath(u"changed.ini"_s));
        saveChanged.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("items %d, file %lld bytes, %d runs\n", items,
                static_cast<long long>(QFile(path).size()), runs);
    std::printf("load + read all items:      median %.1f ms\n", median(loads));
    std::printf("write all items + save:     median %.1f ms\n", median(saves));
    std::printf("changed/new items + save:   median %.1f ms\n", median(saveChanged));
    std::printf("reference: read the bytes:  median %.1f ms\n", median(readRef));
    std::printf("reference: QSaveFile write: median %.1f ms\n", median(writeRef));
    return 0;
}
