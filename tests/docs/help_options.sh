# shellcheck shell=bash
# Sourced by the tests here: what `vexo --help` and `vexo COMMAND --help`
# name. Every function takes the vexo program as its first argument and runs
# it against a scratch base folder, $scratch/base/, which the test makes.
: "${scratch:?}"
# The help's English headings and columns are read, whatever the language.
export LC_ALL=C LANGUAGE=

# The commands of the overview, one a line.
vexo_commands() {
  VEXOSAFE=$scratch/base/ "$1" --help |
    awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }'
}

# The options of an option table ("  -o OUT   text", "  -h, --help   text"),
# one a line.
vexo_table_options() {
  VEXOSAFE=$scratch/base/ "$1" "$2" --help |
    awk '/^  -/ { sub(/   .*/, ""); gsub(/,/, " "); for (i = 1; i <= NF; i++) if ($i ~ /^-/) print $i }'
}

# The options that the usage line of `vexo keys ACTION` shows in brackets.
vexo_keys_options() {
  VEXOSAFE=$scratch/base/ "$1" keys --help |
    awk -v action="$2" '$0 ~ "vexo keys " action "( |$)" {
      for (i = 1; i <= NF; i++) if ($i ~ /^\[-/) { gsub(/[][]/, "", $i); print $i } }'
}

# The exit codes of the overview's list, one a line.
vexo_exit_codes() {
  VEXOSAFE=$scratch/base/ "$1" --help |
    awk '/^Exit codes:/ { on = 1; next } on && !/^  [0-9]/ { exit }
         on { sub(/  [^0-9,].*/, ""); gsub(/,/, " "); for (i = 1; i <= NF; i++) print $i }'
}
