/*
 * Implements the document pickers over the VDOC view. The base picker keeps an owner kind, an
 * owner id and a party, turns them into the list's condition, and stamps them on new documents.
 * The remittance and party variants only fix the owner. Free functions open the right picker for
 * an owner, wire a list's documents button to it, and register the windows by name.
 */
#include "TFBuscarDoc.h"

#include "ListPictures.h"
#include "TFCarpetas.h"
#include "TFDoc.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/TFBusqueda.h"
#include "core/Documents.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

namespace {

// Reaches documents through the data module's document dataset and finds them by their ID.
PickerSetup documentSetup()
{
    return {QStringLiteral("VDOC"),
            QStringLiteral("TFDoc"),
            QStringLiteral("ID"),
            QStringLiteral("ID"),
            [] { return &datos().ZDoc; },
            [](const QVariant &id) { return buscaDoc(id.toInt()); },
            428};
}

// Splits at colons and converts each piece, and a piece that is not a number becomes 0. So "4:57"
// gives [4, 57] and "x" gives [0].
QList<int> numbers(const QString &argument)
{
    QList<int> out;
    for (const QString &part : argument.split(QLatin1Char(':')))
        out << part.trimmed().toInt();
    return out;
}

} // namespace

TFBuscarDoc::TFBuscarDoc(QWidget *parent) : TFBuscarDoc(parent, QStringLiteral("FBuscarDoc")) {}

TFBuscarDoc::TFBuscarDoc(QWidget *parent, const QString &name) : TFBuscar(parent, name, documentSetup()) { setUp(); }

void TFBuscarDoc::setUp()
{
    setWindowTitle(QStringLiteral("544"));
    resize(760, 420);
    // No choosing here: Enter and a double click open the document's file.
    button(QStringLiteral("btSelect"))->hide();
    button(QStringLiteral("btSelect"))->setDefault(false);
    QPushButton *refresh = button(QStringLiteral("btRefresh"));
    const QKeySequence f5 = refresh->shortcut();
    refresh->setText(QStringLiteral("433")); // (a new text drops the key)
    refresh->setShortcut(f5);
    refresh->setMinimumWidth(96);
    m_view = addButton(QStringLiteral("btView"), QStringLiteral("333"), QStringLiteral("document-open"), 4407);
    m_view->setDefault(true);
    connect(m_view, &QPushButton::clicked, this, guarded(this, &TFBuscarDoc::btViewClick));
    searchBox()->setPlaceholderText(txt(4406));
    ZBusca().sortBy(QStringLiteral("FECHA"), Qt::DescendingOrder); // the latest first

    // The first column: the picture of the file's kind instead of its extension.
    grid()->cellHook = [this](int row, const QString &field, int role) -> QVariant {
        if (field != QLatin1String("EXT"))
            return {};
        const Field *ext = ZBusca().findField(field);
        if (!ext)
            return {};
        // The extension is read from the view row, so the picture follows the list's order. An
        // extension with no picture keeps its plain text.
        const QString value = ZBusca().viewValue(row, ext->index()).toString();
        const QPixmap picture = documentPicture(value);
        if (picture.isNull())
            return {};
        switch (role) {
        case Qt::DecorationRole:
            return picture;
        case Qt::DisplayRole:
            return QString();
        case Qt::ToolTipRole:
            return value;
        default:
            return {};
        }
    };
    // Called again now that m_view exists, because the check in this method skips every button
    // update until then.
    ActiveSourceDataChange();
}

void TFBuscarDoc::adjustColumns(QList<RecordGridColumn> &columns)
{
    // The picture column needs no title and only the picture's width.
    for (RecordGridColumn &c : columns) {
        if (c.field == QLatin1String("EXT")) {
            c.title = QStringLiteral(" ");
            c.width = 30;
        }
    }
}

void TFBuscarDoc::setOwner(int ownerKind, int ownerId, int partyId)
{
    m_kind = ownerKind;
    // A party owner keeps no owner id and a remittance keeps no party. So setOwner(kParty, 57, 12)
    // stores owner 0 and party 12.
    m_owner = ownerKind == doc::kParty ? 0 : ownerId;
    m_party = ownerKind == doc::kRemittance ? 0 : partyId;
    // The condition is stored at once, but the list reloads only when the picker is already
    // visible. Otherwise showEvent applies it.
    FCondicion = condition();
    if (isVisible())
        btRefreshClick();
}

QString TFBuscarDoc::condition() const { return pickerCondition(m_kind, m_kind == doc::kParty ? m_party : m_owner); }

void TFBuscarDoc::abreRegistro(const QString &argument)
{
    const QList<int> n = numbers(argument);
    // Missing parts read as 0 through value(), so "4:57" gives owner 57 of kind 4 with party 0.
    setOwner(n.value(0), n.value(1), n.value(2));
}

void TFBuscarDoc::showEvent(QShowEvent *event)
{
    // Rebuilt before the base class shows and loads the list, so the list always reflects the
    // current owner.
    FCondicion = condition();
    TFBuscar::showEvent(event);
}

void TFBuscarDoc::ActiveSourceDataChange()
{
    TFBuscar::ActiveSourceDataChange();
    if (!m_view)
        return; // still being built
    const bool open = ZBusca().isActive();
    const bool rows = open && !ZBusca().isEmpty();
    // Add needs only an open list, while edit, delete and view need a current row.
    button(QStringLiteral("btAdd"))->setEnabled(open);
    button(QStringLiteral("btEdit"))->setEnabled(rows);
    button(QStringLiteral("btDel"))->setEnabled(rows);
    m_view->setEnabled(rows);
}

void TFBuscarDoc::editDocument()
{
    // Modal. The caller has already put the document dataset in insert or edit state, and
    // afterEdit follows once the window closes.
    ModalDialog<TFDoc> window(this);
    window.exec();
    afterEdit();
}

void TFBuscarDoc::btAddClick()
{
    // The document is started and stamped inside attempt, so a failure skips the window.
    const bool made = attempt([this] {
        nuevoDoc();
        Dataset &d = datos().ZDoc;
        const auto set = [&d](const char *column, int value) { d.field(QLatin1String(column)).setValue(value); };
        // A party document gets ORIGEN 0 and the party, and a remittance document gets REMESA and
        // no party. Any other kind gets its owner in ORIGEN; for example, kind 4, owner 57 and
        // party 12 give ORIGEN 57, TIPO 4 and ID_FICHA 12.
        switch (m_kind) {
        case doc::kParty:
            set("ORIGEN", 0);
            set("TIPO", doc::kParty);
            set("ID_FICHA", m_party);
            break;
        case doc::kRemittance:
            set("REMESA", m_owner);
            set("TIPO", doc::kRemittance);
            set("ID_FICHA", 0);
            break;
        default:
            set("ORIGEN", m_owner);
            set("TIPO", m_kind);
            set("ID_FICHA", m_party);
            break;
        }
    });
    if (made)
        editDocument();
}

void TFBuscarDoc::btEditClick()
{
    const QVariant key = chosenKey();
    if (!key.isValid())
        return;
    bool found = false;
    attempt([&] {
        found = buscaDoc(key.toInt());
        if (found)
            datos().ZDoc.edit();
    });
    // A document that is no longer found refreshes the list instead, which drops the stale row.
    if (found)
        editDocument();
    else
        btRefreshClick();
}

void TFBuscarDoc::btDelClick()
{
    const QVariant key = chosenKey();
    if (!key.isValid() || !Confirm(txt(31)))
        return;
    // The row goes, and its file once the deletion is committed.
    const StoreResult r = deleteDocument(datos().db(), key.toInt());
    // An error is shown, but the list is refreshed either way, so it matches what the database now
    // holds.
    if (!r.ok)
        mensaje(r.error);
    btRefreshClick();
}

void TFBuscarDoc::btViewClick()
{
    Dataset &rows = ZBusca();
    if (!rows.isActive() || rows.isEmpty())
        return;
    DocumentRow row;
    row.id = rows.field(QStringLiteral("ID")).asInteger();
    row.fecha = rows.field(QStringLiteral("FECHA")).asDate();
    row.ext = rows.field(QStringLiteral("EXT")).asString();
    // The stored file is named by the row's ID and extension; the name column only says so.
    const QString path = documentPath(row);
    // When no stored path is found, the trimmed NOMBRE column is used instead. An empty name shows
    // a message and stops.
    const QString name =
        path.isEmpty() ? rows.field(QStringLiteral("NOMBRE")).asString().trimmed() : QFileInfo(path).fileName();
    if (name.isEmpty()) {
        mensaje(txt(4420));
        return;
    }
    // The file is opened under the year of the row's date as text, and a row with no valid date
    // uses today's year.
    const QDate date = row.fecha.isValid() ? row.fecha : QDate::currentDate();
    QString message;
    if (!abreDoc(QString::number(date.year()), name, &message))
        mensaje(message);
}

TFBuscarDocRem::TFBuscarDocRem(QWidget *parent) : TFBuscarDoc(parent, QStringLiteral("FBuscarDocRem"))
{
    setRemittance(0);
}

void TFBuscarDocRem::abreRegistro(const QString &argument) { setRemittance(argument.trimmed().toInt()); }

TFBuscarDocFic::TFBuscarDocFic(QWidget *parent) : TFBuscarDoc(parent, QStringLiteral("FBuscarDocFic")) { setParty(0); }

void TFBuscarDocFic::abreRegistro(const QString &argument) { setParty(argument.trimmed().toInt()); }

int openDocumentPicker(QWidget *parent, int ownerKind, int ownerId, int partyId)
{
    // Party and remittance owners go to their own pickers, which fix the kind themselves.
    if (ownerKind == doc::kParty)
        return openPartyDocuments(parent, partyId);
    if (ownerKind == doc::kRemittance)
        return openRemittanceDocuments(parent, ownerId);
    ModalDialog<TFBuscarDoc> picker(parent);
    picker->setOwner(ownerKind, ownerId, partyId);
    return picker.exec();
}

int openRemittanceDocuments(QWidget *parent, int remittanceId)
{
    ModalDialog<TFBuscarDocRem> picker(parent);
    picker->setRemittance(remittanceId);
    return picker.exec();
}

int openPartyDocuments(QWidget *parent, int partyId)
{
    ModalDialog<TFBuscarDocFic> picker(parent);
    picker->setParty(partyId);
    return picker.exec();
}

void connectDocumentButton(TFBusqueda &list, QAbstractButton *button, int ownerKind, const QString &partyField)
{
    QObject::connect(button, &QAbstractButton::clicked, &list, [&list, ownerKind, partyField] {
        // The list is captured by reference. Because the connection's context is the list, Qt
        // disconnects the connection when the list is destroyed.
        const Dataset &rows = list.ZBusca;
        // Nothing opens unless the list is open, has a row and has an ID column; a missing party
        // column gives party 0.
        const Field *id = rows.isActive() && !rows.isEmpty() ? rows.findField(QStringLiteral("ID")) : nullptr;
        if (!id)
            return;
        const QVariant key = id->value();
        const Field *party = rows.findField(partyField);
        const int partyId = party ? party->asInteger() : 0;
        if (ownerKind == doc::kParty)
            openPartyDocuments(&list, partyId);
        else
            openDocumentPicker(&list, ownerKind, key.toInt(), partyId);
        // The row is re-read by its key after the modal picker closes, so the document data it
        // shows follows any changes.
        list.recargaFila(key);
    });
}

void registerDocumentStoreWindows()
{
    registerModuleWindow(QStringLiteral("TFBuscarDoc"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFBuscarDoc(parent); });
    registerModuleWindow(QStringLiteral("TFBuscarDocRem"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFBuscarDocRem(parent); });
    registerModuleWindow(QStringLiteral("TFBuscarDocFic"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFBuscarDocFic(parent); });
    registerModuleWindow(QStringLiteral("TFDoc"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFDoc(parent); });
    registerModuleWindow(QStringLiteral("TFCarpetas"), OpenKind::DialogFresh,
                         [](QWidget *parent) -> QWidget * { return new TFCarpetas(parent); });
}

} // namespace quorvel
