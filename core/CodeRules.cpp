#include "CodeRules.h"

namespace CodeRules {

// Narrower than QString::trimmed(), which also removes Unicode spaces: a no-break space (code 160)
// at an end stays here. In a text of blanks alone the first loop brings begin up to end, the
// second does not run, and the result is empty.
QString trimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString stripOuterQuotes(const QString &text)
{
    QString s = text;
    if (!s.isEmpty() && s.front() == QLatin1Char('"'))
        s.remove(0, 1);
    // Emptiness is tested again because a lone quote is already gone here, and back() needs a
    // character. The ends are independent, so a closing quote goes even when there was no opening
    // one.
    if (!s.isEmpty() && s.back() == QLatin1Char('"'))
        s.chop(1);
    return s;
}

bool sameSection(const QString &a, const QString &b)
{
    // QString folds case without regard to the locale, so the result is the same for every user.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

CodeFault codeFault(const QString &code)
{
    if (sameSection(code, CommonSectionName))
        return CodeFault::CommonSectionName;
    for (const QChar c : code) {
        if (c.category() == QChar::Other_Control)
            return CodeFault::ControlCharacter;
    }
    if (!code.isEmpty() && (code.front() == QLatin1Char(' ') || code.back() == QLatin1Char(' ')))
        return CodeFault::BlankAtEnd;
    if (code.contains(QLatin1Char(']')))
        return CodeFault::ClosingBracket;
    return CodeFault::None;
}

bool hasLineBreak(QStringView text)
{
    // One pass; almost every character is above CR and costs one comparison.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= u'\r' && (u == u'\n' || u == u'\r'))
            return true;
    }
    return false;
}

QString lineBreakCaption()
{
    return QStringLiteral("Invalid text");
}

QString lineBreakText(TextField field)
{
    QString name;
    switch (field) {
    case TextField::Caption:
        name = QStringLiteral("Application caption");
        break;
    case TextField::File:
        name = QStringLiteral("Start application");
        break;
    case TextField::Parameters:
        name = QStringLiteral("With parameters");
        break;
    }
    return QStringLiteral("The field \"%1\" cannot contain a line break: the settings file "
                          "keeps each text on one line.")
        .arg(name);
}

QString codeFaultCaption()
{
    return QStringLiteral("Invalid launch code");
}

QString codeFaultText(CodeFault fault)
{
    switch (fault) {
    case CodeFault::None:
        return {};
    case CodeFault::CommonSectionName:
        return QStringLiteral(
            "The launch code \"DovraneCommonSettings\" is reserved: the settings file keeps "
            "the program's options under that name.");
    case CodeFault::BlankAtEnd:
        return QStringLiteral(
            "A launch code cannot begin or end with a blank: the settings file would not "
            "keep the blank.");
    case CodeFault::ClosingBracket:
        return QStringLiteral(
            "A launch code cannot contain \"]\": the settings file would cut the code there.");
    case CodeFault::ControlCharacter:
        return QStringLiteral(
            "A launch code cannot contain a control character (such as a tab or a line "
            "break): the settings file would not keep it.");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

} // namespace CodeRules

size_t CodeRules::foldedHash(QStringView text)
{
    size_t h = 0x9E3779B97F4A7C15ull;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (c < 0x80)
            c = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        else
            c = QChar::toCaseFolded(c);
        h = (h ^ c) * 0x100000001B3ull;
    }
    return h;
}
