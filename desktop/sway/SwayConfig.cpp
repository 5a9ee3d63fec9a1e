/*
 * Tells whether a sway config text already binds a combination with a plain bindsym. One pass over
 * the lines keeps a stack of open blocks and the variables set so far; each candidate has its
 * variables expanded, is parsed into a Combination and compared with the wanted one. Bindings
 * count at the top level or in a top-level bindsym block.
 */
#include "SwayConfig.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// The modifiers are a set, so their order and repeats do not matter: "Shift+Ctrl+q" equals
// "control+shift+Q".
struct Combination
{
    QSet<QString> modifiers;
    QString key;
    bool operator==(const Combination &other) const = default;
};

QString modifierName(const QString &word)
{
    const QString w = word.toLower();
    if (w == QLatin1String("ctrl") || w == QLatin1String("control"))
        return QStringLiteral("ctrl");
    if (w == QLatin1String("alt") || w == QLatin1String("mod1"))
        return QStringLiteral("mod1");
    if (w == QLatin1String("super") || w == QLatin1String("mod4"))
        return QStringLiteral("mod4");
    return w;
}

Combination parse(const QString &text)
{
    Combination c;
    // The last part is the key, those before it modifiers; a text without parts leaves both empty.
    const QStringList parts = text.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        c.modifiers.insert(modifierName(parts.at(i)));
    if (!parts.isEmpty())
        c.key = parts.last().toLower();
    return c;
}

// Flags after which sway keeps a binding apart from a plain one.
bool flagKeepsApart(const QString &flag)
{
    static const QStringList sameBinding{QStringLiteral("--to-code"), QStringLiteral("--no-warn"),
                                         QStringLiteral("--no-repeat")};
    return !sameBinding.contains(flag);
}

// The combination of a binding's words (after its command word, or inside a
// binding block); empty when the binding is kept apart from a plain one.
QString combinationOf(const QStringList &words, qsizetype from)
{
    for (qsizetype i = from; i < words.size(); ++i) {
        if (!words.at(i).startsWith(QLatin1String("--")))
            return words.at(i);
        if (flagKeepsApart(words.at(i)))
            return {};
    }
    return {};
}

} // namespace

namespace SwayConfig {

bool bindsCombination(const QString &config, const QString &combination)
{
    const Combination wanted = parse(combination);
    // Continued lines are one line.
    QString text = config;
    // A space takes the place of the break, so the words on either side stay apart.
    text.replace(QRegularExpression(QStringLiteral("\\\\\\r?\\n")), QStringLiteral(" "));
    QList<std::pair<QString, QString>> variables;
    auto expand = [&variables](QString word) {
        for (const auto &[name, value] : variables)
            word.replace(name, value);
        return word;
    };
    enum class Block { Other, Bindings };
    QList<Block> blocks;
    bool blockKeepsApart = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (line == QLatin1String("}")) {
            if (!blocks.isEmpty())
                blocks.removeLast();
            continue;
        }
        const QString first = words.first().toLower();
        if (line.endsWith(QLatin1Char('{'))) {
            const bool bindings = blocks.isEmpty() && first == QLatin1String("bindsym");
            if (bindings) {
                // The range leaves out "bindsym" and the closing "{", so a plain "bindsym {" has
                // no flags to test.
                blockKeepsApart = std::any_of(words.cbegin() + 1, words.cend() - 1,
                                              [](const QString &w) { return flagKeepsApart(w); });
            }
            // Blocks of other kinds are stacked too, so that each "}" closes the right one.
            blocks.append(bindings ? Block::Bindings : Block::Other);
            continue;
        }
        // A line in a bindsym block starts with its combination. Lines in other blocks are
        // skipped, "set" included.
        if (!blocks.isEmpty()) {
            if (blocks.last() == Block::Bindings && !blockKeepsApart &&
                parse(expand(words.first())) == wanted)
                return true;
            continue;
        }
        if (first == QLatin1String("set") && words.size() >= 3 &&
            words.at(1).startsWith(QLatin1Char('$'))) {
            variables.append({words.at(1), words.mid(2).join(QLatin1Char(' '))});
            // The longest name first, so "$mod" does not cut into "$modkey".
            std::sort(variables.begin(), variables.end(),
                      [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
            continue;
        }
        // With $mod set to Mod4, "bindsym --no-warn $mod+Shift+q kill" yields "$mod+Shift+q",
        // expands to "Mod4+Shift+q" and matches a wanted "super+shift+q". With --release it yields
        // nothing and is passed over.
        if (first == QLatin1String("bindsym")) {
            const QString bound = combinationOf(words, 1);
            if (!bound.isEmpty() && parse(expand(bound)) == wanted)
                return true;
        }
    }
    return false;
}

} // namespace SwayConfig
