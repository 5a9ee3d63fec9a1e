#pragma once

#include <QString>

// Why this session cannot show a window; empty when it can. Asked before the
// toolkit starts, which would otherwise abort without a clear word.
QString displayProblem();
