#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a floor above its own.
# The floors follow the libraries of src/CMakeLists.txt; tests and test
# helpers keep the rule of their folder, as they link only its library.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each floor and the floors it may include besides itself.
floors='
rt_core
rt_text rt_core
rt_io rt_core
rt_expr rt_core rt_text
rt_table rt_core rt_text rt_io rt_expr
rt_term rt_core rt_text
rt_ui rt_core rt_text rt_io rt_expr rt_table rt_term
shell_base rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui
store rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base
doc_print rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store
master rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store doc_print
shell_params rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store
fiscal rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store doc_print master tools
documents rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store doc_print master tools fiscal
maintenance rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store doc_print master tools fiscal documents
settlements rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store doc_print master tools fiscal documents
tax rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store doc_print master tools fiscal documents settlements
ksef rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store doc_print master tools fiscal documents settlements tax
shell rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store doc_print master tools shell_params fiscal documents maintenance settlements tax ksef
tools rt_core rt_text rt_io rt_expr rt_table rt_term rt_ui shell_base store master
'

# Wrong-way includes that stay for now, one a line: file, header, reason.
exceptions='
'

grep -rnE --include='*.cpp' --include='*.h' --include='*.inc' --include='*.def' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src |
  awk -v floors="$floors" -v exceptions="$exceptions" '
    function floor_of(p) {
      if (p ~ /^rt\/[a-z]+\//) { split(p, d, "/"); return "rt_" d[2] }
      if (p ~ /^shell\/base\//) return "shell_base"
      if (p ~ /^shell\/params\//) return "shell_params"
      if (p ~ /^shell\//) return "shell"
      if (p ~ /^documents\/print\//) return "doc_print"
      if (p ~ /^(fiscal|documents|maintenance|settlements|tax|ksef)\//) { split(p, d, "/"); return d[1] }
      if (p ~ /^(store|master|tools)\//) { split(p, d, "/"); return d[1] }
      return ""
    }
    BEGIN {
      n = split(floors, lines, "\n")
      for (i = 1; i <= n; i++) {
        k = split(lines[i], w, " ")
        for (j = 1; j <= k; j++) may[w[1] " " w[j]] = 1
      }
      n = split(exceptions, lines, "\n")
      for (i = 1; i <= n; i++)
        if (split(lines[i], w, " ") >= 2) allowed[w[1] " " w[2]] = 1
    }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      inc = rest; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
      rel = substr(file, 5)
      from = floor_of(rel); to = floor_of(inc)
      if (from == "" || to == "" || (from " " to) in may || (rel " " inc) in allowed) next
      printf "%s:%s: %s includes %s (%s)\n", file, line, from, inc, to > "/dev/stderr"
      bad = 1
    }
    END {
      if (bad) {
        print "wrong-way includes: a floor includes only the floors below it" > "/dev/stderr"
        exit 1
      }
    }'
