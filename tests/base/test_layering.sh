#!/usr/bin/env bash
# Each layer includes only layers below it: base includes nothing of the program; data nothing
# above it but the pure bank identifier routines; banking's identifier routines nothing at all.
set -uo pipefail
src="$(cd "$(dirname "$0")/../../src" && pwd)"
fail=0
check() { # folder, allowed include prefixes (regex)
  local folder="$1" allowed="$2" bad
  bad=$(grep -rnE '^\s*#\s*include\s+"[^"]+/' "$src/$folder" | grep -vE "#\s*include\s+\"($allowed)" || true)
  if [ -n "$bad" ]; then
    echo "Layering broken in src/$folder:"; echo "$bad"; fail=1
  fi
}
check base 'base/'
check data 'base/|data/|banking/BankIds\.h'
bad=$(grep -nE '^\s*#\s*include\s+"' "$src/banking/BankIds.h" "$src/banking/BankIds.cpp" | grep -vE '"BankIds\.h"' || true)
[ -z "$bad" ] || { echo "Bank identifier routines include the program:"; echo "$bad"; fail=1; }
check core 'base/|data/|core/'
check banking 'base/|data/|banking/'
[ $fail -eq 0 ] && echo "Layering holds."
exit $fail
