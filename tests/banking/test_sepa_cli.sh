#!/bin/bash
# quorvel-cli's banking commands end to end: bank identifiers, and the direct-debit files of every
# remittance in a copy of the template database (the demo data's and one of our own), the flat
# file checked record by record (sorted by debit reference, created today) and the XML against
# the pain.008.001.02 and pain.008.001.08 schemas and those totals; a remittance with one bad
# IBAN gives no file in any format.
# Usage: test_sepa_cli.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/quorvel-cli"
xsd="$here/pain.008.001.02.xsd"
xsd8="$here/pain.008.001.08.xsd"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expect() { # what actual expected
    [ "$2" == "$3" ] || fail "$1: expected '$3', got '$2'"
}

# ---- identifiers ------------------------------------------------------------------------------
expect "iban" "$("$cli" iban ES 2100-0418-45-0200051332)" "ES9121000418450200051332"
expect "iban, default country" "$("$cli" iban '' 2100-0418-45-0200051332)" "ES9121000418450200051332"
expect "creditor id, tax id cleaned" "$("$cli" creditor-id b-12.345.678 ES)" "ES97000B12345678"
expect "creditor id with business code" "$("$cli" creditor-id B12345678 ES 001)" "ES97001B12345678"
expect "bic" "$("$cli" bic 0049)" "BSCHESMMXXX"

# ---- remittance files -------------------------------------------------------------------------
db="$work/Datos25.fdb"
cp "$build/tests/template.fdb" "$db"
chmod u+w "$db"

isql-fb -q -ch UTF8 "$db" <<'SQL'
INSERT INTO CUENTAS (ID, CUENTA, IBAN) VALUES (900101, '2100-0418-45-0200051332', 'ES9121000418450200051332');
INSERT INTO REMESA (ID, FECHA, DESCRIPCION, CUENTA, SUFIJO) VALUES (900101, '2025-03-20', 'Prueba', 900101, '001');
INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, NOMBRE, CUENTA, CIF, DOMICILIO, CDPOSTAL, POBLACION, PROVINCIA, PAIS, TOTAL, REMESA)
  VALUES (900101, 'FV', 'A-900101', '2025-03-01', 'Peña y Compañía', 'ES3300490001500000000000', 'B11111111',
          'Calle Ñandú, 3', '08001', 'Barcelona', 8, '724', 121.0, 900101);
INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, NOMBRE, CUENTA, CIF, POBLACION, PAIS, TOTAL, REMESA)
  VALUES (900102, 'FV', 'A-900102', '2025-03-02', 'Cliente Dos', 'PT50000201231234567890154', '', 'Lisboa', '620', 0.01, 900101);
-- A customer without tax id is debited on a mandate of its own.
-- (one-off, like the debit made before mandates were kept: the XML has one payment block)
INSERT INTO MANDATOS (ID, REFERENCIA, CLIENTE, IBAN, F_FIRMA, TIPO) VALUES (900101, 'CDOS-1', 900102, 'PT50000201231234567890154', '2024-05-01', 'OOFF');
UPDATE VENTAS SET MANDATO = 'CDOS-1' WHERE ID = 900102;
COMMIT;
SQL

ids=$(isql-fb -q "$db" <<'SQL' | awk '/^ *[0-9]+ *$/ { print $1 }'
SET HEADING OFF;
SELECT R.ID FROM REMESA R WHERE EXISTS (SELECT 1 FROM VENTAS V WHERE V.REMESA = R.ID AND V.TIPO = 'FV') ORDER BY R.ID;
SQL
)
[[ " $(echo $ids) " == *" 900101 "* ]] || fail "the test remittance was not stored (found: $ids)"

today=$(date +%Y%m%d)
for id in $ids; do
    flat="$work/remesa$id.txt"
    xml="$work/remesa$id.xml"
    xml8="$work/remesa$id.v8.xml"
    "$cli" sepa --db "$db" --remesa "$id" --out "$flat" >/dev/null 2>"$work/messages" ||
        fail "remittance $id: flat file refused: $(cat "$work/messages")"
    [ ! -s "$work/messages" ] || fail "remittance $id: missing data: $(cat "$work/messages")"
    # Created today (not on the collection date), debits sorted by their reference.
    first=$(head -n 1 "$flat")
    expect "remittance $id: creation date" "${first:115:8}" "$today"
    expect "remittance $id: file id date" "${first:126:8}" "$today"
    grep '^03' "$flat" | cut -c11-45 >"$work/refs"
    LC_ALL=C sort -c "$work/refs" || fail "remittance $id: debits not sorted by reference"
    [ "$(sort -u "$work/refs" | wc -l)" == "$(wc -l <"$work/refs")" ] || fail "remittance $id: repeated reference"

    # Every record is 600 characters and CR LF; the counts of the totals records hold.
    size=$(stat -c %s "$flat")
    ((size % 602 == 0)) || fail "remittance $id: file of $size bytes is not made of 602-byte records"
    records=$((size / 602))
    awk -v id="$id" 'length($0) != 601 || substr($0, 601, 1) != "\r" { print "remittance " id ": record " NR " malformed"; exit 1 }' "$flat" ||
        fail "remittance $id: bad record"
    LC_ALL=C grep -q '[^ -~]' <(tr -d '\r\n' <"$flat") && fail "remittance $id: characters outside the banks' set"
    last=$(tail -n 1 "$flat")
    expect "remittance $id: last record" "${last:0:2}" "99"
    debits=$((10#${last:19:8}))
    expect "remittance $id: records in the 99 record" "$((10#${last:27:10}))" "$records"
    expect "remittance $id: debit records" "$(grep -c '^03' "$flat")" "$debits"
    cents=$((10#${last:2:17}))

    "$cli" sepa --db "$db" --remesa "$id" --out "$xml" --format pain008 >/dev/null || fail "remittance $id: XML refused"
    xmllint --noout --schema "$xsd" "$xml" 2>"$work/xmllint" || fail "remittance $id: $(cat "$work/xmllint")"
    count=$(xmllint --xpath "string(//*[local-name()='GrpHdr']/*[local-name()='NbOfTxs'])" "$xml")
    sum=$(xmllint --xpath "string(//*[local-name()='GrpHdr']/*[local-name()='CtrlSum'])" "$xml")
    expect "remittance $id: NbOfTxs" "$count" "$debits"
    expect "remittance $id: CtrlSum" "$sum" "$(printf '%d.%02d' $((cents / 100)) $((cents % 100)))"
    # Each run makes new references; the invoice part of them (date and ID) is the same.
    expect "remittance $id: XML in the flat file's order" \
        "$(xmllint --xpath "//*[local-name()='EndToEndId']/text()" "$xml" | cut -c1-18 | paste -sd,)" \
        "$(cut -c1-18 "$work/refs" | paste -sd,)"

    "$cli" sepa --db "$db" --remesa "$id" --out "$xml8" --format pain008v8 >/dev/null || fail "remittance $id: v8 refused"
    xmllint --noout --schema "$xsd8" "$xml8" 2>"$work/xmllint" || fail "remittance $id: $(cat "$work/xmllint")"
done

# Our remittance in detail: its two debits, Spanish letters converted, the foreign bank without BIC.
flat="$work/remesa900101.txt"
expect "test remittance: totals" "$(tail -n 1 "$flat" | cut -c3-37)" "00000000000012101000000020000000007"
grep -q '^03.*BSCHESMMXXXPena y Compania  ' "$flat" || fail "test remittance: debtor name or BIC"
expect "test remittance: foreign bank" "$(sed -n 4p "$flat" | cut -c108-118)" "           "

# ---- a remittance with one bad IBAN: no file in any format, the invoice named ----------------------
isql-fb -q "$db" <<'SQL'
UPDATE VENTAS SET CUENTA = 'ES0021000418450200051332' WHERE ID = 900102;
COMMIT;
SQL
for format in norma1914 pain008 pain008v8; do
    out="$work/bad.$format"
    set +e
    "$cli" sepa --db "$db" --remesa 900101 --out "$out" --format "$format" >"$work/stdout" 2>"$work/messages"
    rc=$?
    set -e
    [ "$rc" != 0 ] || fail "bad IBAN ($format): exit code 0"
    grep -q 'A-900102' "$work/messages" || fail "bad IBAN ($format): the invoice is not named: $(cat "$work/messages")"
    grep -q 'no es un IBAN' "$work/messages" || fail "bad IBAN ($format): no reason: $(cat "$work/messages")"
    ! grep -q 'Fichero generado' "$work/stdout" || fail "bad IBAN ($format): reported as generated"
    [ -z "$(ls -A "$work" | grep "^bad\.")" ] || fail "bad IBAN ($format): a file was left: $(ls "$work")"
done

# ---- refusals ---------------------------------------------------------------------------------
if "$cli" sepa --db "$db" --remesa 899999 --out "$work/none.txt" >/dev/null 2>&1; then
    fail "an unknown remittance gave a file"
fi
[ ! -e "$work/none.txt" ] || fail "an unknown remittance left a file"
set +e
"$cli" sepa --db "$db" --remesa 900101 --out "$work/x" --format csv >/dev/null 2>&1
rc=$?
set -e
expect "unknown format is a usage error" "$rc" "2"

echo "PASS"
