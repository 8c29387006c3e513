#!/bin/bash
# quorvel-cli pdf end to end on a copy of the template database: an invoice's PDF read back with
# pdftotext; an invoice with a registration record carries the tax agency's QR code (decoded
# from the rendered page) and one without carries none; an existing file or the database itself
# is never written over; every invoice, one file each.
# Usage: test_cli_pdf.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
cli="$build/quorvel-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

db="$work/Datos25.fdb"
cp "$build/tests/template.fdb" "$db"
chmod u+w "$db"

# The demo registers its invoices: A-00001's record is taken out, so it stands for an invoice
# without one, while A-00002 keeps its own.
isql-fb -q -ch UTF8 "$db" <<'SQL'
ALTER TRIGGER VF_REGISTRO_NO_BORRA INACTIVE;
COMMIT;
DELETE FROM VF_REGISTRO WHERE VENTA = (SELECT ID FROM VENTAS WHERE TIPO = 'FV' AND NUMDOCU = 'A-00001');
COMMIT;
ALTER TRIGGER VF_REGISTRO_NO_BORRA ACTIVE;
COMMIT;
SQL

# ---- one invoice ----------------------------------------------------------------------------
"$cli" pdf --db "$db" --invoice A-00001 --out "$work/a1.pdf" >/dev/null || fail "A-00001 not written"
pdftotext -layout "$work/a1.pdf" - | grep -q "A-00001" || fail "A-00001 not in its PDF"

# ---- the QR code of a registered invoice, and none on the other --------------------------------
"$cli" pdf --db "$db" --invoice A-00002 --out "$work/a2.pdf" >/dev/null || fail "A-00002 not written"
pdftoppm -r 200 -png -f 1 -l 1 "$work/a2.pdf" "$work/a2"
qr=$(zbarimg -q --raw "$work"/a2-*.png || true)
echo "$qr" | grep -q "numserie=A-00002" || fail "the registered invoice has no QR with its number: '$qr'"
echo "$qr" | grep -q "nif=" || fail "QR without the issuer's tax id: '$qr'"
pdftoppm -r 200 -png -f 1 -l 1 "$work/a1.pdf" "$work/a1"
if zbarimg -q --raw "$work"/a1-*.png >/dev/null 2>&1; then fail "an invoice without a record has a QR"; fi

# ---- nothing is written over -------------------------------------------------------------------
before=$(md5sum <"$work/a1.pdf")
if "$cli" pdf --db "$db" --invoice A-00002 --out "$work/a1.pdf" 2>"$work/err"; then
    fail "an existing file was replaced without --overwrite"
fi
grep -q -- "--overwrite" "$work/err" || fail "the refusal does not say how to replace: $(cat "$work/err")"
[ "$(md5sum <"$work/a1.pdf")" == "$before" ] || fail "the existing file changed"
"$cli" pdf --db "$db" --invoice A-00002 --out "$work/a1.pdf" --overwrite >/dev/null || fail "--overwrite refused"
[ "$(md5sum <"$work/a1.pdf")" != "$before" ] || fail "--overwrite did not replace the file"
if "$cli" pdf --db "$db" --invoice A-00001 --out "$db" --overwrite 2>/dev/null; then
    fail "the database was written over"
fi
ln -s "$db" "$work/link.pdf"
if "$cli" pdf --db "$db" --invoice A-00001 --out "$work/link.pdf" --overwrite 2>/dev/null; then
    fail "the database was written over through a link"
fi
# (the engine itself writes to the file on every attachment: what matters is that it is still the
# database)
[ "$(head -c 4 "$db" | tr -d '\0')" != "%PDF" ] || fail "the database became a PDF"
isql-fb -q -ch UTF8 "$db" <<<"SELECT COUNT(*) FROM VENTAS;" >/dev/null || fail "the database no longer opens"

# ---- every invoice ------------------------------------------------------------------------------
invoices=$(isql-fb -q -ch UTF8 "$db" <<<"SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV';" | grep -o '[0-9]\+' | tail -1)
"$cli" pdf --db "$db" --all-invoices --out "$work/all" >/dev/null || fail "--all-invoices failed"
written=$(find "$work/all" -name '*.pdf' | wc -l)
[ "$written" -eq "$invoices" ] || fail "--all-invoices wrote $written files for $invoices invoices"
echo "quorvel-cli pdf: all checks passed"
