/*
 * Chooses what to launch without launching it: the catalogue item comes first, then a built-in
 * code, then the typed text as a file. Fields a branch leaves alone keep the defaults of
 * RunDecision.
 */
#include "RunDecision.h"

#include "Predefined.h"

QString joinRunParams(const QString &itemParams, const QString &extraParams)
{
    if (itemParams.isEmpty() && extraParams.isEmpty())
        return {};
    // With empty item parameters the result still starts with the blank: "" and "x" give " x".
    return itemParams + QLatin1Char(' ') + extraParams;
}

RunDecision decideRun(const LaunchItem *found, const RunRequest &request)
{
    RunDecision d;
    if (found) {
        d.action = RunDecision::Action::CatalogueItem;
        d.file = found->AppName;
        d.params = joinRunParams(found->AppParams, request.extraParams);
        d.beep = true;
        d.close = request.closeOnRun;
        d.clearFields = true;
        return d;
    }
    // This option also governs the typed-file case below, so with it off an unknown code does
    // nothing.
    if (!request.usePredefined)
        return d;
    if (const int row = findPredefinedCombination(request.code); row >= 0) {
        d.action = RunDecision::Action::Predefined;
        d.file = QLatin1String(PredefinedCombinations()[std::size_t(row)].file);
        d.clearFields = true;
        return d;
    }
    if (!request.code.isEmpty()) {
        d.action = RunDecision::Action::TypedFile;
        d.file = request.code;
        d.params = request.extraParams;
    }
    return d;
}
