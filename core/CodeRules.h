#pragma once

#include <QLatin1String>
#include <QString>

// The text rules of the item editor.
namespace CodeRules {

// Removes every leading and trailing character whose code is 32 or less
// (blanks and control characters), and nothing else.
QString trimControl(const QString &text);

// Removes at most one double quote at the start and then at most one at the
// end: "\"a b\"" gives "a b", "\"" and "\"\"" give "".
QString stripOuterQuotes(const QString &text);

// Why a launch code cannot be kept by the settings file, which names each
// item's section by its code: the file matches section names ignoring letter
// case, trims blanks around a name and ends it at the first ']', so such a
// code would not come back as it was typed, or would take the options' place.
enum class CodeFault {
    None,
    CommonSectionName, // the options' own section, in any letter case
    BlankAtEnd,        // a blank at the start or the end
    ClosingBracket,    // a ']'
    ControlCharacter,  // a control character (tab, line break, ...)
};

// The name of the section that holds the options (the settings file's
// common section: SettingsKeys::CommonSection is this one constant).
inline constexpr QLatin1String CommonSectionName("DovraneCommonSettings");

CodeFault codeFault(const QString &code);

// The message that names the fault; empty for CodeFault::None.
QString codeFaultText(CodeFault fault);

// The caption of that message.
QString codeFaultCaption();

// The editor's texts that the settings file keeps as values, one line each.
enum class TextField {
    Caption,    // "Application caption"
    File,       // "Start application"
    Parameters, // "With parameters"
};

// True when the text holds a line break (CR or LF), which would end its line
// in the settings file: the rest would be read as other keys or items.
bool hasLineBreak(QStringView text);

// The message that names the field whose text holds a line break, and its caption.
QString lineBreakText(TextField field);
QString lineBreakCaption();

// Two codes the settings file cannot keep apart.
bool sameSection(const QString &a, const QString &b);

// A hash of the text that ignores letter case: texts equal ignoring case
// (each character case-folded, as QString's comparison ignoring case does)
// hash alike. Folded as it goes: no folded copy of the text is made.
size_t foldedHash(QStringView text);

} // namespace CodeRules
