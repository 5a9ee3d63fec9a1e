#pragma once

// A settings file with a catalogue of `items` random items (the same for
// the same count), for the benchmarks that load one.
#include <QByteArray>
#include <QRandomGenerator>
#include <QSet>

namespace BenchCatalogue {

inline QByteArray randomWord(QRandomGenerator &random, int minLength, int maxLength)
{
    QByteArray s;
    const int n = minLength + random.bounded(maxLength - minLength + 1);
    for (int k = 0; k < n; ++k)
        s += char('a' + random.bounded(26));
    return s;
}

// `common` is the options' section, header included.
inline QByteArray settingsFile(int items, const QByteArray &common)
{
    QRandomGenerator random(42);
    QByteArray out = common;
    out.reserve(qsizetype(items) * 80 + common.size());
    QSet<QByteArray> taken;
    while (taken.size() < items) {
        // A code in three of ten has a capital, as typed codes often do.
        QByteArray code = randomWord(random, 2, 8);
        if (random.bounded(10) < 3)
            code[0] = char(code[0] - 32);
        if (taken.contains(code.toLower()))
            continue;
        taken.insert(code.toLower());
        out += '[' + code + "]\nAppCaption=" + randomWord(random, 3, 20) + "\nAppName=/usr/bin/" +
               randomWord(random, 3, 12) + "\nAppParams=\"" +
               (random.bounded(2) ? QByteArray() : '-' + randomWord(random, 1, 5)) + "\"\n";
    }
    return out;
}

} // namespace BenchCatalogue
