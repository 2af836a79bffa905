#!/usr/bin/awk -f
# Writes a template of the Mini Help files given: each paragraph (a run of
# non-empty lines) is one message, its lines joined by "\n" without the last.
function flush() {
  if (para == "") return
  gsub(/\\/, "\\\\", para); gsub(/"/, "\\\"", para); gsub(/\t/, "\\t", para)
  gsub(/\n/, "\\n", para)
  printf "#: %s\n#, no-c-format\nmsgid \"%s\"\nmsgstr \"\"\n\n", FILENAME_AT_START, para
  para = ""
}
BEGIN {
  print "msgid \"\""
  print "msgstr \"\""
  print "\"Content-Type: text/plain; charset=UTF-8\\n\""
  print ""
}
FNR == 1 { flush(); FILENAME_AT_START = FILENAME }
{
  if ($0 == "") { flush(); next }
  para = (para == "" ? $0 : para "\n" $0)
  FILENAME_AT_START = FILENAME
}
END { flush() }
