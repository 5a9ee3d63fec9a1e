#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace SwayConfig {

// What a configuration text is read with beyond itself.
struct Context
{
    // The file the text is sway's main configuration from; its folder is
    // where relative include paths start. Empty when unknown: includes are
    // then not followed.
    QString path;
    // sway's environment, for "~" and "$NAME" in include paths.
    QHash<QString, QString> environment;
    // The key name (sway's, a keysym's: "q") that an XKB key code gives in
    // the keymap's first layout, for bindcode lines; empty when unknown.
    std::function<QString(quint32 keycode)> keyOfCode;
    // A file's text; none when it cannot be read. From the disk by default.
    std::function<std::optional<QString>(const QString &path)> read;
};

// True when a sway configuration binds the key combination (sway's form,
// "Ctrl+Mod1+q") in its default mode, so that binding it again would replace
// the user's own binding. Variables ("set $mod Mod4") are expanded, modifier
// names compared by meaning ("Alt" is "Mod1"), the key ignoring letter case;
// bindcode lines count by the key their code gives, and included files are
// read as sway reads them, at their place in the text. Bindings that sway
// keeps apart (on release, on a window border, for one device, while locked
// or inhibited) and other modes do not count.
bool bindsCombination(const QString &config, const QString &combination,
                      const Context &context = {});

// The files an include line names, as sway finds them: the words of the
// argument (config variables already replaced), "~" and "$NAME" from the
// environment, a relative path from `folder`, wildcards matched, in order.
QStringList includedPaths(const QString &argument, const QString &folder,
                          const QHash<QString, QString> &environment);

// The environment of a process (/proc/<pid>/environ); empty when unreadable.
QHash<QString, QString> environmentOf(qint64 pid);

// The file a running sway read the configuration text from: its -c option,
// else the first of sway's default places that holds that text (else the
// first that exists, which is sway's own choice). Empty when none is found.
QString mainConfigPath(const QString &config, qint64 swayPid,
                       const QHash<QString, QString> &environment);

} // namespace SwayConfig
