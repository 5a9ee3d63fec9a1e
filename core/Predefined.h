#pragma once

#include <QString>

#include <span>

// The built-in two-letter codes for common tools, tried when a code is not in
// the catalogue. The rows are in the order in which the codes are compared.
struct PredefinedCombination
{
    const char *code;
    const char *file;
    const char *label; // as the "List" text shows it
};

std::span<const PredefinedCombination> PredefinedCombinations();

// The row whose code equals `code` exactly (letter case included); -1 if none.
int findPredefinedCombination(const QString &code);

// The text of the "List" box: fifteen lines, each ending with a single CR.
QString PredefinedListText();

// A text with CR line ends as a message box shows it: each CR becomes a
// line break.
QString crLinesForDisplay(const QString &text);
