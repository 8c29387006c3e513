#pragma once

#include <QDialog>

class QLabel;

namespace quorvel {

// The About window: title, picture, web link, version and build date, and the producer who
// distributes the program with its responsible declaration.
class TFAcerca : public QDialog
{
    Q_OBJECT
public:
    explicit TFAcerca(QWidget *parent = nullptr);
    QString versionLine() const;
    // "Productor: name (NIF …)", or that none is set up and records are not sent.
    QString producerLine() const;
    QString declaration() const;
    void showDeclaration();

    // "dd/mm/yyyy" of the executable's file date; the zero date when it cannot be read.
    static QString executableDate(const QString &path);

private:
    QLabel *m_version;
    QLabel *m_producer;
};

} // namespace quorvel
