#pragma once

#include <QHash>
#include <QString>
#include <QVector>

class QWidget;

namespace quorvel {

// The interface text table: ids (short strings of digits) and the text shown for each, loaded
// from the resource file the company record names. Lookups ignore letter case.
class TextTable
{
public:
    struct Row
    {
        QString recurso; // at most 10 characters
        QString texto;   // at most 250 characters
    };

    // Reads a resource file (an XML data packet of ROW elements with Recurso and Texto
    // attributes). Throws std::runtime_error with a readable message when it cannot.
    void load(const QString &fileName);
    void clear();
    bool isLoaded() const { return m_loaded; }
    int size() const { return m_rows.size(); }
    const QVector<Row> &rows() const { return m_rows; }

    // The translation of text when it is a known id with a non-empty text, else text itself.
    QString lookup(const QString &text) const;

private:
    QVector<Row> m_rows;
    QHash<QString, int> m_index; // lower-cased id -> first row with it
    bool m_loaded = false;
};

// The process's text table (held by the data module once it exists).
TextTable &textTable();

QString buscaTraduccion(const QString &text);
inline QString txt(int id) { return buscaTraduccion(QString::number(id)); }

// Translates a window's caption and the texts of the widgets, actions and items it holds.
void traduce(QWidget *window);

} // namespace quorvel
