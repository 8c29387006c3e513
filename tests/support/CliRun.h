#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// quorvel-cli of this build run to its end: its exit code and everything it wrote (both outputs).
struct CliRun
{
    int exitCode = -1; // -1: it did not finish
    QString output;
};

CliRun runCli(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
