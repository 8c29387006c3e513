// The start-up settings read from config.ini and quorvel.ini: a quorvel.ini that holds the
// database password and that other users can read is named, so that the program can warn.
#include "base/Globals.h"

#include <QtTest>

using namespace quorvel;

class TstStartupSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the [GENERAL] text, an octal mode for quorvel.ini and the expected result. A
    // non-empty password counts as exposed when the group or other users may read the file. A file
    // with no password, or an empty one, is never named, whatever the mode.
    void exposedPassword_data()
    {
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("exposed");
        const QByteArray withPassword = "ServerIP=127.0.0.1\nPassword=secreta\n";
        QTest::newRow("password, readable by all") << withPassword << 0644 << true;
        QTest::newRow("password, readable by the group") << withPassword << 0640 << true;
        QTest::newRow("password, owner only") << withPassword << 0600 << false;
        QTest::newRow("no password, readable by all") << QByteArray("ServerIP=10.0.0.5\n") << 0644 << false;
        QTest::newRow("empty password, readable by all") << QByteArray("Password=\n") << 0644 << false;
    }

    void exposedPassword()
    {
        QFETCH(QByteArray, general);
        QFETCH(int, mode);
        QFETCH(bool, exposed);
        // readStartupSettings gets only the program folder. Its config.ini points Datos at a
        // subfolder, and quorvel.ini is looked for there, so both files are needed.
        QTemporaryDir program;
        const QString data = program.filePath(QStringLiteral("Datos"));
        QVERIFY(QDir().mkpath(data));
        QFile config(program.filePath(QStringLiteral("config.ini")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[QUORVEL]\nDatos=" + data.toUtf8() + "\n");
        config.close();
        const QString localPath = data + QStringLiteral("/quorvel.ini");
        QFile local(localPath);
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("[GENERAL]\n" + general);
        local.close();
        QFileDevice::Permissions permissions;
        const QFileDevice::Permission bits[] = {QFileDevice::ReadOwner, QFileDevice::WriteOwner,
                                                QFileDevice::ReadGroup, QFileDevice::WriteGroup,
                                                QFileDevice::ReadOther, QFileDevice::WriteOther};
        // Each octal bit maps to the Qt flag at the same index. For example, 0640 sets 0400, 0200
        // and 040, which gives ReadOwner, WriteOwner and ReadGroup. Execute bits are not carried
        // over.
        const int octal[] = {0400, 0200, 040, 020, 04, 02};
        for (int i = 0; i < 6; ++i)
            if (mode & octal[i])
                permissions |= bits[i];
        QVERIFY(QFile::setPermissions(localPath, permissions));

        const StartupSettings s = readStartupSettings(program.path());
        // When exposed, the field holds the full path of quorvel.ini; otherwise it is empty.
        QCOMPARE(s.exposedPasswordFile, exposed ? localPath : QString());
        // The password itself is still the one the file gives.
        if (general.contains("Password=secreta"))
            QCOMPARE(s.databasePassword, QStringLiteral("secreta"));
    }
};

QTEST_GUILESS_MAIN(TstStartupSettings)
#include "tst_startupsettings.moc"
