// quorvel: the desktop program.
#include "data/fb/Connection.h"
#include "data/fb/Statement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    fb::ConnectionParams params;
    params.database = QDir::current().absoluteFilePath(QStringLiteral("Data/Datos25.fdb"));
    QString company;
    fb::Connection connection;
    try {
        connection.open(params);
        company = fb::queryValue(connection, QStringLiteral("SELECT FIRST 1 NOMBRE FROM EMPRESA")).toString();
    } catch (const fb::DbError &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorvel"), e.message());
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel - %1").arg(company));
    window.setCentralWidget(new QLabel(company));
    window.showMaximized();
    return app.exec();
}
