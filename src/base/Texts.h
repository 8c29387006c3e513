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
    void setRows(QVector<Row> rows);
    void clear();
    bool isLoaded() const { return m_loaded; }
    int size() const { return m_rows.size(); }
    const QVector<Row> &rows() const { return m_rows; }
    // The language of the texts, from the name of the file they came from ("en.xml" is English);
    // Spanish for the built-in texts and for a file whose name says none.
    QString language() const;

    // The translation of text when it is a known id with a non-empty text, else text itself.
    QString lookup(const QString &text) const;
    // The text of id when the table holds it with a non-empty text.
    bool find(const QString &id, QString *text) const;

private:
    QVector<Row> m_rows;
    QHash<QString, int> m_index; // lower-cased id -> first row with it
    bool m_loaded = false;
    QString m_fileName;
};

// The process's text table (held by the data module once it exists).
TextTable &textTable();

// The Spanish text file the program carries built in.
const TextTable &builtinTexts();

QString buscaTraduccion(const QString &text);

// A text the code asks for by id: the loaded text file's wording; while no file is loaded (early
// start-up, headless tools) or when it lacks the id (an older file), the built-in Spanish one, so
// a message never reads as a bare number.
QString txt(int id);

// Translates a window's caption and the texts of the widgets, actions and items it holds. A
// combo box shows its first item afterwards unless keepComboSelection is set or it is bound to
// data (its "dataBound" property). Widgets whose "keepText" property is set hold values shown at
// run time, not ids, and are left alone.
void traduce(QWidget *window, bool keepComboSelection = false);

} // namespace quorvel
