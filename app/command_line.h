#pragma once
// The program's command line: `velmoran [FILE]`, `--help`, `--version`.

#include <QString>
#include <QStringList>

namespace velmoran {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString file;   // picture to open at start, made absolute; empty for none
    QString error;  // what is wrong with the arguments (Action::Error)
};

// The arguments after the program's name, every byte of a file name kept
// (names need not be UTF-8; see imaging/file_names.h).
QStringList argumentsOf(int argc, const char* const* argv);

// Reads `args`, the arguments after the program's name. A request for help or
// the version wins over anything else on the line; "--" ends the options.
CommandLine parseCommandLine(const QStringList& args);

// `args` without the toolkit's own options (-platform NAME, -style=NAME,
// -reverse ...), which the toolkit takes out itself once it has started: the
// line can then be checked before it starts, which needs a display.
QStringList withoutToolkitOptions(const QStringList& args);

// The text of `velmoran --help`.
QString commandLineUsage();

}  // namespace velmoran
