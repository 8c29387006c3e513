#pragma once

#include "browse/RecordGrid.h"
#include "core/VatCauses.h"

#include <QHash>
#include <QStyledItemDelegate>

class QCompleter;

namespace quorvel {

// The line grid of the sales documents: the lines typed in place, by keyboard first. Enter moves
// on like Tab; a product code followed by Enter fills the line and goes to its quantity; Enter
// after the last column of the last line adds a line; entering the grid of a document without
// lines starts its first one. The product code and the description carry a pick button (F4 in
// the cell): the product picker and the long text of the line.
class LineGrid : public RecordGrid
{
    Q_OBJECT
public:
    explicit LineGrid(QWidget *parent = nullptr);

    // The document's columns with their shares of the width.
    void setLineColumns();
    // Lines may be added and typed into (false while the document is locked).
    void setLinesEditable(bool on);
    bool linesEditable() const { return m_linesEditable; }
    // The VAT column alone read-only (a customer who pays no VAT).
    void setVatReadOnly(bool on);
    void setVatRates(const QStringList &rates);
    const QStringList &vatRates() const { return m_vatRates; }
    // The causes a line without VAT may be given (its cause column).
    void setVatCauses(const QList<VatCause> &causes);
    const QList<VatCause> &vatCauses() const { return m_vatCauses; }
    // Some line shows a cause other than the one it is stored with: a line without VAT none yet,
    // a taxed one the cause it had at 0 % (the database settles both when the line is saved).
    bool causesPending() const;

    // Moves to the next cell as Enter does; adds a line after the last one.
    void advance();
    // A new line after the current one (or the first); the cursor on its product code.
    void addLine();
    // Goes to a column of the current row by field name.
    void goToField(const QString &field);
    int columnOfField(const QString &field) const;
    QString currentFieldName() const;

    bool editing() const { return state() == QAbstractItemView::EditingState; }
    // Closes an open cell editor without writing what it holds.
    void dropEditor();

    // Called by the cell pick buttons: the window opens the chooser for the current line.
    std::function<void(const QString &field)> pickRequested;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void pressKey(QKeyEvent *event); // keyPressEvent within the error boundary
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void applyWidths();
    bool lineIsBlank() const;
    QVariant lineValue(int row, const QString &field) const;
    bool lineWithoutVat(int row) const;

    QStringList m_vatRates;
    QList<VatCause> m_vatCauses;
    QHash<QString, QString> m_causeWords;
    bool m_linesEditable = true;
    bool m_vatReadOnly = false;
    bool m_resetFocus = false;
    int m_resetColumn = -1;
};

} // namespace quorvel
