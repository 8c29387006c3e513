/*
 * Signs a Facturae invoice with an enveloped XAdES-EPES signature. firmaFacturae reads the PKCS#12
 * file and uses OpenSSL to take the certificate's SHA-256 digest, issuer and serial. It splices a
 * signature template holding these and the policy data in just before the closing root tag. The
 * result is parsed with libxml2 and its Id attributes are registered so the template's "#…"
 * references resolve. xmlsec, set up once per process, then fills in both digests, the signature
 * value and the certificate, using the key loaded from the same PKCS#12 bytes. A failure at any
 * step throws DatasetError.
 */
#include "FacturaeSignature.h"

#include "base/Texts.h"
#include "data/DatasetErrors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <mutex>

namespace quorvel::verifactu {

namespace {

const char *const kNsDsig = "http://www.w3.org/2000/09/xmldsig#";

// The library and its crypto engine, set up once for the process and never torn down (other
// threads may sign later).
void initXmlSec()
{
    // ok keeps the result of the single setup run, so if any step failed, this call and every
    // later one throws with no retry.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        xmlInitParser();
        ok = xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecCryptoAppInit(nullptr) >= 0 &&
             xmlSecCryptoInit() >= 0;
    });
    if (!ok)
        throw DatasetError(txt(4721).arg(QStringLiteral("libxmlsec1")));
}

// What the signing-certificate property names of the certificate.
struct DatosCertificado
{
    QString digest; // SHA-256 of its DER form, base64
    QString emisor; // issuer name, RFC 2253
    QString serie;  // serial number in decimal
};

DatosCertificado leeCertificado(const QByteArray &p12, const CertificadoFirma &c)
{
    DatosCertificado d;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(p12.constData(), int(p12.size())), BIO_free);
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> pkcs(d2i_PKCS12_bio(bio.get(), nullptr), PKCS12_free);
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *ca = nullptr;
    // A file that does not parse, a wrong password or a bundle without a certificate all throw.
    // Whatever PKCS12_parse had already handed back is freed first.
    if (!pkcs || PKCS12_parse(pkcs.get(), c.clave.constData(), &key, &cert, &ca) != 1 || !cert) {
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(ca, X509_free);
        throw DatasetError(txt(4720).arg(c.fichero));
    }
    unsigned char *der = nullptr;
    // i2d_X509 allocates the DER buffer itself; if encoding fails, the digest is left empty.
    const int len = i2d_X509(cert, &der);
    if (len > 0)
        d.digest = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(der), len), QCryptographicHash::Sha256)
                .toBase64());
    OPENSSL_free(der);
    std::unique_ptr<BIO, decltype(&BIO_free)> name(BIO_new(BIO_s_mem()), BIO_free);
    X509_NAME_print_ex(name.get(), X509_get_issuer_name(cert), 0, XN_FLAG_RFC2253);
    char *text = nullptr;
    // A memory BIO's data is not NUL-terminated, so its length is passed along with the pointer.
    const long size = BIO_get_mem_data(name.get(), &text);
    d.emisor = QString::fromUtf8(text, int(size));
    // The serial may be longer than any machine integer, so it goes through a BIGNUM to decimal
    // text. If that conversion fails, the serial stays empty.
    if (BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(cert), nullptr)) {
        char *dec = BN_bn2dec(bn);
        d.serie = QString::fromLatin1(dec);
        OPENSSL_free(dec);
        BN_free(bn);
    }
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    return d;
}

// Escapes the characters that XML markup gives a meaning to, for values such as issuer names and
// policy texts that go into the template as element text.
QString esc(const QString &s) { return s.toHtmlEscaped(); }

// The signature element before signing: its references, an empty value and certificate for the
// library to fill, and our qualifying properties, which the second reference signs.
QString plantilla(const QString &id, const DatosCertificado &cert, const QDateTime &momento)
{
    const QString sha256 = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256");
    // The first arg call fills nine placeholders. The policy hash, %10, is then the lowest one
    // left, and the second call fills it. The first reference (URI "") covers the whole document
    // without the signature, through the enveloped transform. The reference and signed-properties
    // Ids are built from %1.
    return QStringLiteral(
               "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"%1\">"
               "<ds:SignedInfo>"
               "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
               "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
               "<ds:Reference Id=\"%1-Reference\" URI=\"\">"
               "<ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
               "</ds:Transforms>"
               "<ds:DigestMethod Algorithm=\"%2\"/><ds:DigestValue/></ds:Reference>"
               "<ds:Reference URI=\"#%1-SignedProperties\" Type=\"http://uri.etsi.org/01903#SignedProperties\">"
               "<ds:DigestMethod Algorithm=\"%2\"/><ds:DigestValue/></ds:Reference>"
               "</ds:SignedInfo>"
               "<ds:SignatureValue/>"
               "<ds:KeyInfo><ds:X509Data><ds:X509Certificate/></ds:X509Data></ds:KeyInfo>"
               "<ds:Object>"
               "<xades:QualifyingProperties xmlns:xades=\"%3\" Target=\"#%1\">"
               "<xades:SignedProperties Id=\"%1-SignedProperties\">"
               "<xades:SignedSignatureProperties>"
               "<xades:SigningTime>%4</xades:SigningTime>"
               "<xades:SigningCertificate><xades:Cert>"
               "<xades:CertDigest><ds:DigestMethod Algorithm=\"%2\"/><ds:DigestValue>%5</ds:DigestValue>"
               "</xades:CertDigest>"
               "<xades:IssuerSerial><ds:X509IssuerName>%6</ds:X509IssuerName>"
               "<ds:X509SerialNumber>%7</ds:X509SerialNumber></xades:IssuerSerial>"
               "</xades:Cert></xades:SigningCertificate>"
               "<xades:SignaturePolicyIdentifier><xades:SignaturePolicyId>"
               "<xades:SigPolicyId><xades:Identifier>%8</xades:Identifier>"
               "<xades:Description>%9</xades:Description></xades:SigPolicyId>"
               "<xades:SigPolicyHash>"
               "<ds:DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
               "<ds:DigestValue>%10</ds:DigestValue></xades:SigPolicyHash>"
               "</xades:SignaturePolicyId></xades:SignaturePolicyIdentifier>"
               "<xades:SignerRole><xades:ClaimedRoles><xades:ClaimedRole>emisor</xades:ClaimedRole>"
               "</xades:ClaimedRoles></xades:SignerRole>"
               "</xades:SignedSignatureProperties>"
               "<xades:SignedDataObjectProperties>"
               "<xades:DataObjectFormat ObjectReference=\"#%1-Reference\">"
               "<xades:Description>Factura electrónica</xades:Description>"
               "<xades:MimeType>text/xml</xades:MimeType>"
               "</xades:DataObjectFormat>"
               "</xades:SignedDataObjectProperties>"
               "</xades:SignedProperties>"
               "</xades:QualifyingProperties>"
               "</ds:Object>"
               "</ds:Signature>")
        .arg(id, sha256, kNsXades, momento.toUTC().toString(Qt::ISODate), cert.digest, esc(cert.emisor), cert.serie,
             esc(kPoliticaFirma), esc(kDescripcionPoliticaFirma))
        .arg(kHashPoliticaFirma);
}

// Marks the Id attributes of the signature's elements as IDs, so that "#…" references resolve.
void registraIds(xmlDocPtr doc, xmlNodePtr node)
{
    // Walks siblings and, recursively, children. Parsed without a DTD, the document has no
    // attribute typed ID, so xmlsec could not find the element a "#…" URI names. Each Id value is
    // registered once; if two elements share a value, the first in document order keeps it.
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlAttrPtr attr = xmlHasProp(n, BAD_CAST "Id")) {
            xmlChar *value = xmlNodeListGetString(doc, attr->children, 1);
            if (value && !xmlGetID(doc, value))
                xmlAddID(nullptr, doc, value, attr);
            xmlFree(value);
        }
        registraIds(doc, n->children);
    }
}

} // namespace

QByteArray firmaFacturae(const QByteArray &xml, const CertificadoFirma &certificado, const QDateTime &momento)
{
    QFile f(certificado.fichero);
    if (!f.open(QIODevice::ReadOnly))
        throw DatasetError(txt(4720).arg(certificado.fichero));
    const QByteArray p12 = f.readAll();
    f.close();
    // The certificate is read and checked before the library is set up, so an unreadable file or a
    // wrong password fails without touching xmlsec.
    const DatosCertificado cert = leeCertificado(p12, certificado);
    initXmlSec();

    const QString id = QStringLiteral("Signature-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray closing = QByteArrayLiteral("</fe:Facturae>");
    // The template goes before the last "</fe:Facturae>", and a document whose root closes any
    // other way is refused. The whole buffer is then parsed as UTF-8.
    const qsizetype at = xml.lastIndexOf(closing);
    if (at < 0)
        throw DatasetError(txt(4721).arg(QStringLiteral("Facturae")));
    QByteArray unsignedDoc = xml;
    unsignedDoc.insert(at, plantilla(id, cert, momento).toUtf8());

    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(unsignedDoc.constData(), int(unsignedDoc.size()), nullptr, "UTF-8", XML_PARSE_NONET), xmlFreeDoc);
    if (!doc)
        throw DatasetError(txt(4721).arg(QStringLiteral("XML")));
    registraIds(doc.get(), xmlDocGetRootElement(doc.get()));
    xmlNodePtr node = xmlSecFindNode(xmlDocGetRootElement(doc.get()), xmlSecNodeSignature, BAD_CAST kNsDsig);
    if (!node)
        throw DatasetError(txt(4721).arg(QStringLiteral("Signature")));

    std::unique_ptr<xmlSecDSigCtx, decltype(&xmlSecDSigCtxDestroy)> ctx(xmlSecDSigCtxCreate(nullptr),
                                                                        xmlSecDSigCtxDestroy);
    if (!ctx)
        throw DatasetError(txt(4721).arg(QStringLiteral("xmlSecDSigCtxCreate")));
    // The key and certificate are loaded again, this time into xmlsec, from the same PKCS#12 bytes
    // and password. The library writes that certificate into the empty X509Certificate element.
    ctx->signKey = xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte *>(p12.constData()),
                                                static_cast<xmlSecSize>(p12.size()), xmlSecKeyDataFormatPkcs12,
                                                certificado.clave.constData(), nullptr, nullptr);
    if (!ctx->signKey)
        throw DatasetError(txt(4720).arg(certificado.fichero));
    // Signing computes the digest of each reference, fills the DigestValue elements and signs
    // SignedInfo into SignatureValue. The second reference depends on the Ids registered above.
    if (xmlSecDSigCtxSign(ctx.get(), node) < 0)
        throw DatasetError(txt(4721).arg(QStringLiteral("xmlSecDSigCtxSign")));

    xmlChar *buffer = nullptr;
    int size = 0;
    // The signed tree is written out as UTF-8 and copied into a QByteArray before libxml's buffer
    // is freed.
    xmlDocDumpMemoryEnc(doc.get(), &buffer, &size, "UTF-8");
    const QByteArray out(reinterpret_cast<const char *>(buffer), size);
    xmlFree(buffer);
    return out;
}

} // namespace quorvel::verifactu
