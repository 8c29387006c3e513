#pragma once

#include <QDialog>

class QListWidget;

namespace quorvel {

// The column chooser: one ticked item per grid column. Ends with Accepted (apply the ticks),
// Rejected, or Restablecer (show every column again).
class TFFields : public QDialog
{
    Q_OBJECT
public:
    enum { Restablecer = 2 };
    explicit TFFields(QWidget *parent = nullptr);
    QListWidget *Campos() const { return m_list; }
    void addCampo(const QString &title, bool checked);
    bool isChecked(int row) const;

private:
    QListWidget *m_list;
};

} // namespace quorvel
