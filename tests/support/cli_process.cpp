/*
 * Starts a program as a child process, blocks until it ends and returns its exit code with both
 * output streams decoded as UTF-8.
 */
#include "tests/support/cli_process.h"

#include <QProcess>

namespace velmoran::test {

CliOutcome runCli(const QStringList& args, const QByteArray& input) {
    QProcess cli;
    cli.start(qEnvironmentVariable("VELMORAN_CLI"), args);
    cli.write(input);
    // Ends the child's input after the bytes queued above; a program that reads to end of file
    // would otherwise wait until the timeout.
    cli.closeWriteChannel();
    if (!cli.waitForFinished(60000)) {
        // Also reached when the program could not be started, since waitForFinished returns false
        // then too.
        cli.kill();
        cli.waitForFinished();
        return {-1, QString(), QStringLiteral("velmoran-cli did not finish: ") + args.join(' ')};
    }
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

CliOutcome runScript(const QString& folder, const QString& script) {
    QProcess bash;
    bash.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CLI", qEnvironmentVariable("VELMORAN_CLI"));
    bash.setProcessEnvironment(env);
    bash.start("/bin/bash", {"-c", script});
    if (!bash.waitForFinished(60000)) {
        bash.kill();
        bash.waitForFinished();
        return {-1, {}, "did not finish: " + script};
    }
    return {bash.exitCode(), QString::fromUtf8(bash.readAllStandardOutput()),
            QString::fromUtf8(bash.readAllStandardError())};
}

}  // namespace velmoran::test
