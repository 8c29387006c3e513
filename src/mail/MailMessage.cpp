// GMime's GLib headers come before any Qt header: Qt's keyword macros break them.
#include <gmime/gmime.h>

#include "MailMessage.h"

#include "MailError.h"
#include "base/Texts.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <mutex>

namespace quorvel::mail {

namespace {

// Runs g_mime_init exactly once per process, whichever thread builds the first message.
void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Owns one GObject reference for a scope.
template <class T> struct Ref
{
    T *p;
    // Takes over a reference the caller already holds; the destructor releases it, so a MailError
    // thrown part way through still drops it.
    explicit Ref(T *ptr) : p(ptr) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    // A copy would release the same reference twice.
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
};

QByteArray utf8(const QString &s) { return s.toUtf8(); }

void addMailbox(GMimeMessage *message, GMimeAddressType type, const QString &name, const QString &address)
{
    // The display name is flattened with oneLine so it stays on the From or To line; the unref
    // below releases only this function's reference, and the address list keeps its own.
    InternetAddress *mailbox = internet_address_mailbox_new(utf8(oneLine(name)).constData(), utf8(address).constData());
    internet_address_set_charset(mailbox, "utf-8");
    internet_address_list_add(g_mime_message_get_addresses(message, type), mailbox);
    g_object_unref(mailbox);
}

QString domainOf(const QString &address)
{
    const int at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QStringLiteral("localhost") : address.mid(at + 1);
}

void requireAddress(const QString &address)
{
    if (!isSingleAddress(address))
        throw MailError(txt(4520).arg(address));
}

GMimeObject *textPart(const QString &body)
{
    GMimeTextPart *text = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_charset(text, "utf-8");
    g_mime_text_part_set_text(text, utf8(body).constData());
    // Quoted-printable keeps mostly-ASCII text readable while letting every UTF-8 byte through as
    // 7-bit text.
    g_mime_part_set_content_encoding(GMIME_PART(text), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    g_mime_object_set_disposition(GMIME_OBJECT(text), "inline");
    return GMIME_OBJECT(text);
}

GMimeObject *filePart(const QString &path)
{
    QFile file(path);
    // The whole file is read into memory; a file that cannot be opened throws with its path.
    if (!file.open(QIODevice::ReadOnly))
        throw MailError(txt(4521).arg(path));
    const QByteArray bytes = file.readAll();
    const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
    const QStringList type = mime.split(QLatin1Char('/'));
    // The type is split at '/'. The fallbacks apply only when the name has no second part, giving
    // application/octet-stream.
    GMimePart *part = g_mime_part_new_with_type(utf8(type.value(0, QStringLiteral("application"))).constData(),
                                                utf8(type.value(1, QStringLiteral("octet-stream"))).constData());
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    Ref<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.p, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.p);
    // Base64 so that any byte of the file travels as plain text.
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
    g_mime_part_set_filename(part, utf8(oneLine(QFileInfo(path).fileName())).constData());
    // The name in UTF-8 like the rest of the message (GMime would pick Latin-1 where it fits).
    for (GMimeParamList *list :
         {g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(GMIME_OBJECT(part))),
          g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(part)))}) {
        // The same charset is set on the disposition's filename and on the content type's name,
        // since readers may take either.
        for (const char *name : {"filename", "name"})
            if (GMimeParam *param = g_mime_param_list_get_parameter(list, name))
                g_mime_param_set_charset(param, "utf-8");
    }
    return GMIME_OBJECT(part);
}

} // namespace

QString oneLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t\\x{2028}\\x{2029}\\x{85}\\v\\f]+"));
    // Each run of CR, LF, tab, vertical tab, form feed, NEL or Unicode line or paragraph
    // separators becomes one blank, and then the ends are trimmed: "Offer\r\n\tMay " gives "Offer
    // May".
    return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
}

bool isSingleAddress(const QString &address)
{
    // One bare address: a dot-atom local part and a domain of labels; nothing that a mail
    // program or a header parser could read as a second address, a name or an option.
    static const QRegularExpression bare(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~][A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]*"
                       "@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return address.size() <= 254 && !address.startsWith(QLatin1Char('-')) && bare.match(address).hasMatch() &&
           !address.contains(QLatin1String(".."));
}

QByteArray buildMessage(const OutgoingMail &mail)
{
    // Both addresses are checked before GMime is touched, so a bad one throws with nothing built.
    requireAddress(mail.fromAddress);
    requireAddress(mail.toAddress);
    initGMime();

    Ref<GMimeMessage> message(g_mime_message_new(TRUE));
    addMailbox(message.p, GMIME_ADDRESS_TYPE_FROM, mail.fromName, mail.fromAddress);
    addMailbox(message.p, GMIME_ADDRESS_TYPE_TO, mail.toName, mail.toAddress);
    g_mime_message_set_subject(message.p, utf8(oneLine(mail.subject)).constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(message.p, now);
    g_date_time_unref(now);
    // The message keeps its own Message-ID, so the generated string is freed right after it is
    // set.
    char *id = g_mime_utils_generate_message_id(utf8(domainOf(mail.fromAddress)).constData());
    g_mime_message_set_message_id(message.p, id);
    g_free(id);

    // A text and its attachment side by side: multipart/mixed, as every mail program reads it.
    Ref<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    // Each Ref releases only this function's reference; the multipart keeps the parts added to it.
    Ref<GMimeObject> text(textPart(mail.body));
    g_mime_multipart_add(mixed.p, text.p);
    if (!mail.attachment.isEmpty()) {
        Ref<GMimeObject> file(filePart(mail.attachment));
        g_mime_multipart_add(mixed.p, file.p);
    }
    g_mime_message_set_mime_part(message.p, GMIME_OBJECT(mixed.p));

    GMimeFormatOptions *options = g_mime_format_options_new();
    // CRLF line ends give the wire form that SMTP expects. RFC 2231 encoding lets the UTF-8
    // attachment name go out as an encoded parameter.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.p), options, out.p);
    g_mime_format_options_free(options);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    // The array belongs to the stream, so its bytes are copied into the QByteArray before out's
    // Ref releases the stream.
    return QByteArray(reinterpret_cast<const char *>(bytes->data), int(bytes->len));
}

} // namespace quorvel::mail
