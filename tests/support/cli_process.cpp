#include "tests/support/cli_process.h"

#include <QProcess>

namespace velmoran::test {

CliOutcome runCli(const QStringList& args, const QByteArray& input) {
    QProcess cli;
    cli.start(qEnvironmentVariable("VELMORAN_CLI"), args);
    cli.write(input);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        cli.waitForFinished();
        return {-1, QString(), QStringLiteral("velmoran-cli did not finish: ") + args.join(' ')};
    }
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

}  // namespace velmoran::test
