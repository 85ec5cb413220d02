#pragma once
// velmoran-cli run as a process, as scripts run it: the program named by
// $VELMORAN_CLI (set by the test build).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmoran::test {

struct CliOutcome {
    int status = -1;
    QString out, err;
};

// Runs the program with `args`, `input` on its standard input, and waits for
// it; status -1 and a reason on stderr when it does not finish in a minute.
CliOutcome runCli(const QStringList& args, const QByteArray& input = {});

// Runs `script` with bash in `folder`, the program as "$CLI".
CliOutcome runScript(const QString& folder, const QString& script);

}  // namespace velmoran::test
