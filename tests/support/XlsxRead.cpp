/*
 * Reads an .xlsx by running a python script over the zip package and parsing the JSON it prints.
 * It also finds a cell within one row of that JSON by the column letters of its reference.
 */
#include "XlsxRead.h"

#include <QJsonDocument>
#include <QProcess>

QJsonObject readXlsx(const QString &file, const QString &sheet)
{
    const char *script = R"PY(
import sys, zipfile, json, re
import xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
sheet = ET.fromstring(z.read('xl/worksheets/' + sys.argv[2] + '.xml'))
rows = []
for r in sheet.find('m:sheetData', ns).findall('m:row', ns):
    cells = []
    for c in r.findall('m:c', ns):
        t = c.get('t', 'n'); v = c.find('m:v', ns); f = c.find('m:f', ns)
        val = v.text if v is not None else ''
        if t == 's': val = shared[int(val)]
        cells.append({'ref': c.get('r'), 't': t, 'v': val, 'formula': f is not None})
    rows.append(cells)
print(json.dumps({'rows': rows}))
)PY";
    QProcess p;
    // The sheet name is joined into xl/worksheets/<sheet>.xml. Without python3, with a bad file or
    // sheet, or past the 30 s wait, stdout holds no JSON and the result is an empty object.
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file, sheet});
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}


QJsonObject xlsxCell(const QJsonArray &row, int column)
{
    for (const QJsonValue &c : row) {
        int col = 0;
        // Column letters are read up to the first non-letter, in base 26 with A = 1: "AB3" gives
        // 1*26 + 2 = 28.
        for (const QChar ch : c.toObject().value(QStringLiteral("ref")).toString()) {
            if (!ch.isLetter())
                break;
            col = col * 26 + (ch.unicode() - 'A' + 1);
        }
        // The sum counts from 1, so "AB3" matches column 27. With no matching reference, the loop
        // falls through to an empty object.
        if (col - 1 == column)
            return c.toObject();
    }
    return {};
}
