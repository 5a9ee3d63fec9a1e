/*
 * Answers whether a sway configuration text already binds a key combination, by walking its lines
 * and comparing each counted binding with the wanted one. bindsCombination() makes a Scanner; its
 * scan() hands include lines to scanIncluded(), which finds the files through includedPaths() and
 * calls scan() on their texts. These nested calls share one list of variables and one set of read
 * files, so a variable set in an included file holds for the lines after the include. The first
 * match ends the whole walk. environmentOf() and mainConfigPath() supply what a Context needs, the
 * environment first, because the path search takes it.
 */
#include "SwayConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <glob.h>
#include <pwd.h>
#include <utility>

namespace {

// Two combinations are equal only when key and modifiers both agree, so "Mod4+Shift+q" does not
// match "Mod4+q". The set makes the order and repetition of modifiers irrelevant.
struct Combination
{
    QSet<QString> modifiers;
    QString key;
    bool operator==(const Combination &other) const = default;
};

// Both sides of a comparison pass through here, so any spelling would do as the common one. Words
// without a synonym here, such as "Shift", are only lowered.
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

// The last part is the key and the parts before it are modifiers: "Ctrl+Alt+Q" gives {ctrl, mod1}
// and "q". An empty text leaves the key empty, which matches() rejects.
Combination parse(const QString &text)
{
    Combination c;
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
    // A flag not listed counts as keeping the binding apart, so such a binding is never reported
    // as a match.
    return !sameBinding.contains(flag);
}

// The combination of a binding's words (after its command word, or inside a
// binding block); empty when the binding is kept apart from a plain one.
QString combinationOf(const QStringList &words, qsizetype from)
{
    // Flags are passed over until the first other word: "bindsym --no-warn Mod4+q nop" read from 1
    // gives "Mod4+q". Words after the combination belong to the command and are not looked at.
    for (qsizetype i = from; i < words.size(); ++i) {
        if (!words.at(i).startsWith(QLatin1String("--")))
            return words.at(i);
        if (flagKeepsApart(words.at(i)))
            return {};
    }
    return {};
}

enum class Binding { None, Keysym, Keycode };

Binding bindingCommand(const QString &word)
{
    if (word == QLatin1String("bindsym"))
        return Binding::Keysym;
    if (word == QLatin1String("bindcode"))
        return Binding::Keycode;
    return Binding::None;
}

// An empty file gives an empty text, not nullopt; mainConfigPath() relies on the difference to
// tell a file that is there from one it cannot open.
std::optional<QString> readFromDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// Reads configuration texts in sway's order, the included files at their
// place, with the variables set so far.
class Scanner
{
public:
    Scanner(const QString &combination, const SwayConfig::Context &context)
        : m_wanted(parse(combination)), m_context(context)
    {
        // m_context is a copy, so filling in the default reader leaves the caller's Context as it
        // was.
        if (!m_context.read)
            m_context.read = readFromDisk;
    }

    // True as soon as a binding matches; the rest of the text is then not read. `path` is the file
    // the text came from and `depth` the number of includes that led to it.
    bool scan(const QString &config, const QString &path, int depth);

private:
    // Replaces names anywhere in the word, in list order: with $mod set to Mod4, "$mod+Shift+q"
    // becomes "Mod4+Shift+q". Only variables set earlier in the walk are known, so a later "set"
    // does not change a binding already compared.
    QString expand(QString word) const
    {
        for (const auto &[name, value] : m_variables)
            word.replace(name, value);
        return word;
    }
    bool matches(const QString &bound, Binding kind) const
    {
        Combination c = parse(expand(bound));
        // For "Mod4+24" the key is the number 24, which keyOfCode turns into a key name before the
        // comparison. A key that is no number, a missing keyOfCode or an empty answer from it
        // means no match.
        if (kind == Binding::Keycode) {
            bool isNumber = false;
            const uint code = c.key.toUInt(&isNumber);
            if (!isNumber || !m_context.keyOfCode)
                return false;
            c.key = m_context.keyOfCode(code).toLower();
        }
        return !c.key.isEmpty() && c == m_wanted;
    }
    bool scanIncluded(const QString &argument, const QString &path, int depth);

    Combination m_wanted;
    SwayConfig::Context m_context;
    // Names keep their "$". scan() holds the list sorted with the longest name first, which
    // expand() depends on.
    QList<std::pair<QString, QString>> m_variables;
    QSet<QString> m_read; // files read already, which sway does not read again
};

bool Scanner::scan(const QString &config, const QString &path, int depth)
{
    // Continued lines are one line.
    QString text = config;
    // Joining comes before splitting into lines, so a combination on the line after the backslash
    // is still seen as part of its bindsym, and a continued comment is skipped whole.
    text.replace(QRegularExpression(QStringLiteral("\\\\\\r?\\n")), QStringLiteral(" "));
    QList<Binding> blocks; // Binding::None for a block of another kind
    bool blockKeepsApart = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        // Trimming also takes off a carriage return and ensures that the first word is not empty.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (line == QLatin1String("}")) {
            // A closing brace with no open block is ignored, as removeLast() needs a non-empty
            // list.
            if (!blocks.isEmpty())
                blocks.removeLast();
            continue;
        }
        const QString first = words.first().toLower();
        if (line.endsWith(QLatin1Char('{'))) {
            // Only an outermost block can be a binding block. One nested in a mode block is stored
            // as None, so its lines are skipped and the mode's bindings stay out of the result.
            const Binding kind = blocks.isEmpty() ? bindingCommand(first) : Binding::None;
            if (kind != Binding::None) {
                // The range leaves out the command word and the last word, which holds the brace.
                // It is valid because a line that starts with exactly "bindsym" or "bindcode" and
                // ends in a brace has at least two words.
                blockKeepsApart = std::any_of(words.cbegin() + 1, words.cend() - 1,
                                              [](const QString &w) { return flagKeepsApart(w); });
            }
            blocks.append(kind);
            continue;
        }
        // Nothing inside a block reaches the code below, so "set" and "include" lines take effect
        // only at the top level.
        if (!blocks.isEmpty()) {
            if (blocks.last() != Binding::None && !blockKeepsApart &&
                matches(words.first(), blocks.last()))
                return true;
            continue;
        }
        if (first == QLatin1String("set") && words.size() >= 3 &&
            words.at(1).startsWith(QLatin1Char('$'))) {
            // The value is the rest of the line, with runs of blanks reduced to one space. It is
            // stored unexpanded.
            m_variables.append({words.at(1), words.mid(2).join(QLatin1Char(' '))});
            // The longest name first, so "$mod" does not cut into "$modkey".
            std::sort(m_variables.begin(), m_variables.end(),
                      [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
            continue;
        }
        if (first == QLatin1String("include") && words.size() >= 2) {
            // Config variables are replaced before the argument is split into shell words.
            // Scanning at once, not after the loop, lets the included file see just the variables
            // set above this line.
            if (scanIncluded(expand(words.mid(1).join(QLatin1Char(' '))), path, depth))
                return true;
            continue;
        }
        const Binding kind = bindingCommand(first);
        if (kind != Binding::None) {
            const QString bound = combinationOf(words, 1);
            if (!bound.isEmpty() && matches(bound, kind))
                return true;
        }
    }
    return false;
}

bool Scanner::scanIncluded(const QString &argument, const QString &path, int depth)
{
    // Each file's relative includes start from its own folder; a file that
    // includes itself, or the main one, is not read again.
    constexpr int MostNested = 16;
    // The main text has depth 0, so files down to depth 16 are scanned, but the includes of a file
    // at depth 16 are not followed.
    if (path.isEmpty() || depth >= MostNested)
        return false;
    m_read.insert(QFileInfo(path).canonicalFilePath());
    // The canonical path resolves links first: when the configuration is a link into another
    // folder, relative includes start from the folder of the real file.
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath();
    const QStringList files = SwayConfig::includedPaths(argument, folder, m_context.environment);
    for (const QString &file : files) {
        const QString real = QFileInfo(file).canonicalFilePath();
        // An empty canonical path means the file does not exist, for example a dangling link that
        // the wildcard matched.
        if (real.isEmpty() || m_read.contains(real))
            continue;
        // Marked before it is read and scanned, so that an include of the same file from inside it
        // finds it here and stops.
        m_read.insert(real);
        const std::optional<QString> text = m_context.read(real);
        if (text && scan(*text, real, depth + 1))
            return true;
    }
    return false;
}

// The words of an include argument as the shell splits them, quotes taken
// off; a word of quoted characters only keeps them from the wildcards.
QStringList shellWords(const QString &text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && quote == QLatin1Char('"') && i + 1 < text.size())
                word += text.at(++i);
            else
                word += c;
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
            continue;
        }
        // Set before the quote is examined, so an empty pair of quotes still makes a word, an
        // empty one.
        inWord = true;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('\\') && i + 1 < text.size())
            word += text.at(++i);
        else
            word += c;
    }
    // The last word has no blank after it to end it; a quote left open also ends here, with what
    // it has gathered.
    if (inWord)
        words.append(word);
    return words;
}

// An empty user means the owner of the given environment, whose HOME goes before this process's
// own home. A user name the system does not know gives an empty string.
QString homeOf(const QString &user, const QHash<QString, QString> &environment)
{
    if (user.isEmpty())
        return environment.contains(QStringLiteral("HOME"))
                   ? environment.value(QStringLiteral("HOME"))
                   : QDir::homePath();
    const passwd *entry = ::getpwnam(user.toLocal8Bit().constData());
    return entry ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

// "~", "~user" and "$NAME", "${NAME}" of a word.
QString expandWord(const QString &word, const QHash<QString, QString> &environment)
{
    QString out = word;
    if (out.startsWith(QLatin1Char('~'))) {
        const qsizetype slash = out.indexOf(QLatin1Char('/'));
        // In "~bob/x" the slash is at 4, so three characters from 1 give "bob"; "~/x" gives an
        // empty user. Without a slash the length -1 takes the rest of the word.
        const QString user = out.mid(1, slash < 0 ? -1 : slash - 1);
        out = homeOf(user, environment) + (slash < 0 ? QString() : out.mid(slash));
    }
    static const QRegularExpression variable(
        QStringLiteral("\\$(?:\\{([A-Za-z_][A-Za-z0-9_]*)\\}|([A-Za-z_][A-Za-z0-9_]*))"));
    // The result is built beside the text being matched, so a "$" inside an inserted value is not
    // expanded again. A name missing from the given environment is looked up in this process's
    // own.
    QString result;
    qsizetype at = 0;
    for (auto it = variable.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        result += out.mid(at, m.capturedStart() - at);
        result += environment.contains(name) ? environment.value(name)
                                             : qEnvironmentVariable(name.toLatin1());
        at = m.capturedEnd();
    }
    return result + out.mid(at);
}

} // namespace

namespace SwayConfig {

bool bindsCombination(const QString &config, const QString &combination, const Context &context)
{
    // A fresh Scanner for each question, since its variables and read files carry over from one
    // scan to the next.
    return Scanner(combination, context).scan(config, context.path, 0);
}

QStringList includedPaths(const QString &argument, const QString &folder,
                          const QHash<QString, QString> &environment)
{
    QStringList paths;
    const QStringList words = shellWords(argument);
    for (const QString &w : words) {
        QString pattern = expandWord(w, environment);
        if (pattern.isEmpty())
            continue;
        if (!pattern.startsWith(QLatin1Char('/')))
            pattern = folder + QLatin1Char('/') + pattern;
        glob_t found{};
        // Without flags glob() sorts its matches and reports failure when nothing matches, so a
        // plain name whose file is missing adds no path either.
        if (::glob(QFile::encodeName(pattern).constData(), 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; ++i)
                paths.append(QFile::decodeName(found.gl_pathv[i]));
        }
        ::globfree(&found);
    }
    return paths;
}

QHash<QString, QString> environmentOf(qint64 pid)
{
    QHash<QString, QString> environment;
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    // A pid of zero or less is no process to look up and gives the empty result without opening
    // anything.
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return environment;
    const QList<QByteArray> entries = file.readAll().split('\0');
    for (const QByteArray &entry : entries) {
        const qsizetype equals = entry.indexOf('=');
        // Splits at the first "=", so a value may contain more of them. The empty piece after the
        // last NUL has no "=" and is dropped.
        if (equals > 0)
            environment.insert(QString::fromLocal8Bit(entry.left(equals)),
                               QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return environment;
}

QString mainConfigPath(const QString &config, qint64 swayPid,
                       const QHash<QString, QString> &environment)
{
    QStringList candidates;
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(swayPid));
    if (swayPid > 0 && commandLine.open(QIODevice::ReadOnly)) {
        // Arguments are separated by NUL bytes; the loop starts at 1 to pass over the program
        // name. It accepts "-c file", "--config file", "--config=file" and "-cfile".
        const QList<QByteArray> args = commandLine.readAll().split('\0');
        // A relative path on the command line is meant from sway's working directory, not from
        // this process's.
        const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(swayPid));
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString arg = QString::fromLocal8Bit(args.at(i));
            QString path;
            if ((arg == QLatin1String("-c") || arg == QLatin1String("--config")) &&
                i + 1 < args.size())
                path = QString::fromLocal8Bit(args.at(++i));
            else if (arg.startsWith(QLatin1String("--config=")))
                path = arg.mid(9);
            else if (arg.startsWith(QLatin1String("-c")) && arg.size() > 2)
                path = arg.mid(2);
            // sway does not start without the file it was given.
            if (!path.isEmpty())
                return QDir(cwd).absoluteFilePath(path);
        }
    }
    // sway's own search, in its order.
    const QString home = homeOf(QString(), environment);
    // An empty XDG_CONFIG_HOME counts as unset and falls back to .config in the home folder.
    QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (configHome.isEmpty())
        configHome = home + QStringLiteral("/.config");
    candidates << home + QStringLiteral("/.sway/config")
               << configHome + QStringLiteral("/sway/config")
               << home + QStringLiteral("/.i3/config") << configHome + QStringLiteral("/i3/config")
               << QStringLiteral("/etc/sway/config") << QStringLiteral("/etc/i3/config");
    QString firstThere;
    for (const QString &candidate : std::as_const(candidates)) {
        const std::optional<QString> text = readFromDisk(candidate);
        if (!text)
            continue;
        // The text must agree exactly. If the first place holds another text and the second holds
        // this one, the second is returned; a file edited since sway loaded it no longer agrees,
        // and then the first readable place is the answer.
        if (*text == config)
            return candidate;
        if (firstThere.isEmpty())
            firstThere = candidate;
    }
    return firstThere;
}

} // namespace SwayConfig
