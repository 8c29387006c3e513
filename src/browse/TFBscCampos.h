#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvel {

// The merge-field picker: a tree of the fields a template may name; on OK the caller reads the
// chosen field's name from Etiqueta ("Parent.Field").
class TFBscCampos : public QDialog
{
    Q_OBJECT
public:
    explicit TFBscCampos(QWidget *parent = nullptr);
    void carga(); // reads VFIELDS
    QString etiqueta() const;
    QTreeWidget *ArbolPlan() const { return m_tree; }

private:
    QTreeWidget *m_tree;
    QLabel *m_etiqueta;
    QPushButton *m_ok;
};

} // namespace quorvel
