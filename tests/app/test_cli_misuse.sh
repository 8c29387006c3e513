#!/bin/bash
# quorvel-cli used carelessly: each row gives the arguments, the exit code expected, words the
# message must contain, and every file of the work folder (the database among them) must be
# exactly as before. Then an interrupted createdb, which must leave nothing behind, and a new
# company, which must be empty.
# Usage: test_cli_misuse.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
cli="$build/quorvel-cli"
work=$(mktemp -d)
trap 'chattr -i "$work/locked" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

db="$work/Datos25.fdb"
cp "$build/tests/template.fdb" "$db"
chmod u+w "$db"
printf 'last month\n' >"$work/old.txt"
: >"$work/empty.fdb"
head -c 65536 /dev/urandom >"$work/random.fdb"
ln "$db" "$work/hardlink.fdb"
ln -s "$db" "$work/symlink.fdb"
mkdir "$work/locked"
locked=no
chattr +i "$work/locked" 2>/dev/null && ! [ -w "$work/locked" ] && locked=yes

# Every file's name, size, time, mode and content; with "opened", leaving out the database (and
# its hard link): the engine writes to a database it opens.
state() {
    (cd "$work" && find . -printf '%p %s %T@ %m\n' | sort && find . -type f -exec sha256sum {} + | sort) |
        if [ "${1:-}" == opened ]; then grep -v -e 'Datos25.fdb' -e 'hardlink.fdb'; else cat; fi
}

# row EXIT_CODE "WORDS" ARGS...   (row_opened: for a run that opens the database)
row() { check_row "" "$@"; }
row_opened() { check_row opened "$@"; }
check_row() {
    local mode=$1 code=$2 words=$3
    shift 3
    local before after output rc
    before=$(state $mode)
    output=$(cd "$work" && "$cli" "$@" 2>&1)
    rc=$?
    after=$(state $mode)
    local what="quorvel-cli $(printf '%q ' "$@" | cut -c1-80)"
    [ "$rc" == "$code" ] || fail "$what: exit code $rc, expected $code ($output)"
    [[ "$output" == *"$words"* ]] || fail "$what: message lacks '$words': $output"
    [ "$before" == "$after" ] || fail "$what: files changed: $(diff <(echo "$before") <(echo "$after") | head -5)"
    [[ "$output" != *"Fichero generado"* ]] || fail "$what: reported a file as made"
}

long=$(head -c 10240 /dev/zero | tr '\0' 'E')

# ---- usage and help
row 2 "Uso:"
row 2 "Orden desconocida: «foo»" foo
row 0 "quorvel-cli sepa --db RUTA" --help
row 0 "Uso:" sepa --help
# ---- createdb
row 2 "falta la ruta" createdb
row 2 "falta la ruta" createdb --demo
row 2 "opción desconocida «--x»" createdb --demo --x new.fdb
row 2 "sobra «b.fdb»" createdb a.fdb b.fdb
row 1 "«$db» ya existe; no se sobrescribe" createdb "$db"
row 1 "«$work/symlink.fdb» ya existe" createdb --demo symlink.fdb
if [ "$locked" == yes ]; then
    row 1 "no se puede escribir en la carpeta «$work/locked»" createdb locked/new.fdb
fi
# ---- identifiers
row 2 "la cuenta está vacía" iban ES ""
row 2 "la cuenta «ñ0049» contiene «ñ»" iban ES ñ0049
row 2 "el país «EEEE" iban "$long" 2100-0418-45-0200051332
row 2 "un IBAN tiene como mucho 34" iban ES "$(printf '1%.0s' {1..70})"
row 2 "debe tener 20 cifras" iban ES 1234
row 2 "no tiene cifras" iban ES '    -    -  -          '
row 1 "no es un IBAN válido: sus dígitos de control no cuadran" iban ES ES0021000418450200051332
row 2 "el sufijo «1» no es válido; deben ser tres cifras" creditor-id B12345678 ES 1
row 2 "el sufijo «1000» no es válido" creditor-id B12345678 ES 1000
row 2 "falta el NIF" creditor-id "" ES
row 2 "el país «ESP» no es un código ISO" creditor-id B12345678 ESP
row 2 "contiene «Ñ»" creditor-id Ñ1234567 ES
row 2 "demasiado largo" creditor-id "B$(printf '1%.0s' {1..40})" ES
row 2 "se esperan el NIF, el país" creditor-id B12345678
row 2 "no tiene cuatro cifras" bic 49
row 1 "la entidad 1234 no está en la tabla de BIC" bic 1234
# ---- grow-invoices
row 2 "la cantidad «x» no es un número entero" grow-invoices "$db" x
row 1 "no existe la base de datos «$work/nope.fdb»" grow-invoices nope.fdb 1
# ---- sepa: never the database, never an existing file without --overwrite
row 1 "«$db» es la propia base de datos" sepa --db "$db" --remesa 1 --out "$db"
row 1 "es la propia base de datos" sepa --db "$db" --remesa 1 --out "$db" --overwrite --format pain008
row 1 "es la propia base de datos" sepa --db "$db" --remesa 1 --out hardlink.fdb --overwrite
row 1 "es la propia base de datos" sepa --db "$db" --remesa 1 --out symlink.fdb --overwrite
row 1 "es la propia base de datos" sepa --db symlink.fdb --remesa 1 --out "$db" --overwrite
row 1 "«$work/old.txt» ya existe; no se sustituye (use --overwrite" sepa --db "$db" --remesa 1 --out old.txt
row 1 "ya existe" sepa --db "$db" --remesa 1 --out old.txt --format pain008v8
row 1 "es una carpeta" sepa --db "$db" --remesa 1 --out locked --overwrite
row 1 "la carpeta «/nonexistent/folder» no existe" sepa --db "$db" --remesa 1 --out /nonexistent/folder/r.txt
if [ "$locked" == yes ]; then
    row 1 "no se puede escribir en la carpeta «$work/locked»" sepa --db "$db" --remesa 1 --out locked/r.txt
fi
row 2 "el número de remesa «abc» no es un número entero positivo" sepa --db "$db" --remesa abc --out r.txt
row 2 "el número de remesa «0»" sepa --db "$db" --remesa 0 --out r.txt
row 2 "formato desconocido «csv»; use norma1914, pain008 o pain008v8" sepa --db "$db" --remesa 1 --out r.txt --format csv
row 2 "falta --db RUTA" sepa --remesa 1 --out r.txt
row 2 "falta --out FICHERO" sepa --db "$db" --remesa 1
row 2 "falta el valor de --out" sepa --db "$db" --remesa 1 --out
row 2 "opción desconocida «--bogus»" sepa --db "$db" --remesa 1 --out r.txt --bogus x
row 2 "la opción --db se ha dado dos veces" sepa --db "$db" --db "$db" --remesa 1 --out r.txt
row 1 "no existe la base de datos «$work/nope.fdb»" sepa --db nope.fdb --remesa 1 --out r.txt
row 1 "no es un fichero de base de datos" sepa --db locked --remesa 1 --out r.txt
row 1 "El fichero está vacío" sepa --db empty.fdb --remesa 1 --out r.txt
row 1 "no es una base de datos de Quorvel" sepa --db random.fdb --remesa 1 --out r.txt
row_opened 1 "La remesa 899999 no existe" sepa --db "$db" --remesa 899999 --out r.txt

# --overwrite replaces a file that is not the database, whole.
out=$(cd "$work" && "$cli" sepa --db "$db" --remesa 1 --out old.txt --overwrite 2>&1) || fail "--overwrite: $out"
[ $(($(stat -c %s "$work/old.txt") % 602)) == 0 ] || fail "--overwrite: old.txt is not a flat file"
[ -z "$(ls -A "$work" | grep '\.part$')" ] || fail "a temporary file was left: $(ls -A "$work")"

# ---- createdb interrupted: nothing is left, and the next run makes the database
mkdir "$work/new"
"$cli" createdb --demo "$work/new/Datos25.fdb" >/dev/null 2>&1 &
pid=$!
sleep 1.5
kill -INT "$pid"
wait "$pid"
rc=$?
[ "$rc" == 130 ] || fail "interrupted createdb: exit code $rc"
[ -z "$(ls -A "$work/new")" ] || fail "interrupted createdb left: $(ls -A "$work/new")"
out=$("$cli" createdb "$work/new/Datos25.fdb" 2>&1) || fail "createdb after an interruption: $out"
[ -z "$(ls -A "$work/new" | grep -v '^Datos25.fdb$')" ] || fail "createdb left more than its file: $(ls -A "$work/new")"

# A company made without --demo has no demo name, tax id or address.
company=$(isql-fb -q "$work/new/Datos25.fdb" <<'SQL'
SET LIST ON;
SELECT '[' || COALESCE(NOMBRE, '') || '|' || COALESCE(CIF, '') || '|' || COALESCE(DOMICILIO, '') || '|' || COALESCE(POBLACION, '') || ']' AS C FROM EMPRESA;
SQL
)
[[ "$company" == *"[|||]"* ]] || fail "a new company is not empty: $company"

if [ "$failures" != 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo PASS
