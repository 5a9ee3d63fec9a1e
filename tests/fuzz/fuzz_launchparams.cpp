// The launch parameters: splitting never crashes, agrees with the shell's
// word splitting without any expansion (blanks, quotes, backslashes; '#' is
// text), and no plan hands a NUL or an empty program to the spawn.
#include "LaunchPlan.h"

#include <QString>
#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: [%s]\n", what, text.toUtf8().toPercentEncoding(" ").constData());
    std::abort();
}

bool blank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// The shell's rules for one command line's words, with no expansion: blanks
// separate words; in single quotes everything is text; in double quotes a
// backslash escapes only $ ` " \ and the line break; outside quotes it
// escapes any character; a backslash and a line break vanish together
// (outside single quotes). Nothing when a quote is left open or the text
// ends in a lone backslash. A NUL cannot be in an argument: nothing either.
std::optional<QStringList> shellWords(const QString &text)
{
    if (text.contains(QChar(0)))
        return std::nullopt;
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            if (i + 1 >= text.size())
                return std::nullopt;
            const QChar next = text.at(++i);
            if (next == u'\n')
                continue;
            word += next;
            inWord = true;
        } else if (c == u'\'') {
            const qsizetype end = text.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            word += text.mid(i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == u'"') {
            inWord = true;
            for (++i;; ++i) {
                if (i >= text.size())
                    return std::nullopt;
                const QChar d = text.at(i);
                if (d == u'"')
                    break;
                if (d == u'\\' && i + 1 < text.size()) {
                    const QChar next = text.at(i + 1);
                    if (next == u'\n') {
                        ++i;
                        continue;
                    }
                    if (next == u'$' || next == u'`' || next == u'"' || next == u'\\') {
                        word += next;
                        ++i;
                        continue;
                    }
                }
                word += d;
            }
        } else if (blank(c)) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString file = QString::fromStdString(input.ConsumeRandomLengthString(64));
    const QString params = QString::fromStdString(input.ConsumeRemainingBytesAsString());

    QStringList args{QStringLiteral("stale")};
    QString error;
    const bool ok = splitParameters(params, &args, &error);
    const std::optional<QStringList> expected = shellWords(params);
    if (ok != expected.has_value())
        fail(ok ? "split text the shell refuses" : "refused text the shell splits", params);
    if (ok && args != *expected)
        fail("split differently from the shell", params);
    if (!ok && (error.isEmpty() || !args.isEmpty()))
        fail("a refusal without a reason, or with arguments", params);

    // Any bare name is a program on this made-up PATH, so most plans spawn.
    LaunchEnvironment env;
    env.homeDir = QStringLiteral("/nonexistent-home");
    env.findProgram = [](const QString &name) {
        return name.isEmpty() ? QString() : QStringLiteral("/nonexistent-bin/") + name;
    };
    const LaunchPlan plan = planLaunch(file, params, env);
    if (plan.kind == LaunchPlan::Kind::Spawn) {
        if (plan.program.isEmpty() || plan.program.contains(QChar(0)))
            fail("an empty program or one with a NUL", file);
        if (plan.argv.isEmpty() || plan.argv.first().isEmpty())
            fail("no argv[0]", file);
        for (const QString &a : plan.argv)
            if (a.contains(QChar(0)))
                fail("an argument with a NUL", params);
    } else if (plan.kind == LaunchPlan::Kind::Fail && plan.reason.isEmpty()) {
        fail("a failure without a reason", file);
    }
    return 0;
}
