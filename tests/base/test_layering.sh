#!/usr/bin/env bash
# Each folder of src/ includes only itself and the folders below it:
#   base < data < core, banking, verifactu, tax, mail < reports < documents, browse < windows
#   < shell < app
# Folders on one level do not include each other; a lower folder reaches a higher one through a
# hook or registry it owns. The one exception is data using the pure bank identifier routines,
# which include nothing of the program themselves.
# Every include of a program file is checked, whatever way it is written: "folder/File.h",
# "File.h" (which must then be a file beside the one including it) and "../folder/File.h".
set -uo pipefail
src="$(cd "$(dirname "$0")/../../src" && pwd)"

declare -A allowed
allowed[base]="base"
allowed[data]="base data"
for f in core banking verifactu tax mail; do allowed[$f]="base data $f"; done
middle="base data core banking verifactu tax mail"
allowed[reports]="$middle reports"
allowed[documents]="$middle reports documents"
allowed[browse]="$middle reports browse"
allowed[windows]="$middle reports documents browse windows"
allowed[shell]="$middle reports documents browse windows shell"
allowed[app]="$middle reports documents browse windows shell app"

fail=0
report() { echo "$1"; fail=1; }

for dir in "$src"/*/; do
  folder=$(basename "$dir")
  [ -n "${allowed[$folder]+set}" ] || report "src/$folder is in no layer: give it its place in $0"
done

# Prints "file:line:target folder:include as written" for every quoted include under src/.
includes() {
  find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 grep -nE '^\s*#\s*include\s+"[^"]+"' /dev/null |
    while IFS= read -r hit; do
      file=${hit%%:*}
      rest=${hit#*:}
      line=${rest%%:*}
      name=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"$rest")
      case "$name" in
      */*)
        if [[ "$name" == ./* || "$name" == ../* ]]; then
          target=$(realpath -m "$(dirname "$file")/$name")
        else
          target="$src/$name"
        fi
        ;;
      *)
        target="$(dirname "$file")/$name"
        if [ ! -e "$target" ]; then
          echo "${file#"$src"/}:$line:?:$name"
          continue
        fi
        ;;
      esac
      case "$target" in
      "$src"/*) rel=${target#"$src"/}; echo "${file#"$src"/}:$line:${rel%%/*}:$name" ;;
      *) echo "${file#"$src"/}:$line:?:$name" ;;
      esac
    done
}

while IFS=: read -r file line target name; do
  folder=${file%%/*}
  if [ "$target" = "?" ]; then
    report "src/$file:$line: includes \"$name\", which is no file of the program beside it: name its folder"
    continue
  fi
  [ "$folder" = data ] && [ "$target" = banking ] && [[ "$name" == */BankIds.h ]] && continue
  if [[ " ${allowed[$folder]-} " != *" $target "* ]]; then
    report "src/$file:$line: $folder includes \"$name\" from $target, which is not below it"
  fi
done < <(includes)

# The bank identifier routines include nothing of the program but base (data relies on that).
bad=$(grep -nE '^\s*#\s*include\s+"' "$src/banking/BankIds.h" "$src/banking/BankIds.cpp" | grep -vE '"((banking/)?BankIds\.h|base/[A-Za-z0-9_]+\.h)"' || true)
[ -z "$bad" ] || report "Bank identifier routines include the program:"$'\n'"$bad"

[ $fail -eq 0 ] && echo "Layering holds."
exit $fail
