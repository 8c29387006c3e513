#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace quorvel {

// One running copy per program folder and user: a second start asks the first to come to the
// front (over a local socket) and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &programFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first copy (and now listens); false when another copy was
    // found and asked to come to the front.
    bool claim();
    QString key() const { return m_key; }

signals:
    void activationRequested();

private:
    QString m_key;
    QLocalServer *m_server = nullptr;
};

} // namespace quorvel
