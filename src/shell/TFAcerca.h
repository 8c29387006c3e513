#pragma once

#include <QDialog>

class QLabel;

namespace quorvel {

// The About window: title, picture, web link, version and build date.
class TFAcerca : public QDialog
{
    Q_OBJECT
public:
    explicit TFAcerca(QWidget *parent = nullptr);
    QString versionLine() const;

    // "dd/mm/yyyy" of the executable's file date; the zero date when it cannot be read.
    static QString executableDate(const QString &path);

private:
    QLabel *m_version;
};

} // namespace quorvel
