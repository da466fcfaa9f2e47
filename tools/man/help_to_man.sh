#!/bin/sh
# Renders a program's own --help text as its manual page, so that the two cannot disagree.
# usage: help_to_man.sh PROGRAM OUTPUT
#
# The help text is read as a manual already laid out in plain text:
# - a line of capitals in the first column heads a section (NAME, SYNOPSIS, OPTIONS...);
# - a line indented by four that starts with an option or with a number followed by two
#   blanks (an exit status) starts a tagged item; what follows the tag after two blanks,
#   and the lines indented deeper, describe it;
# - a line indented by four that starts with "- " is a point of a list;
# - other lines are running text, a blank line ends a paragraph; a line set in by eight or
#   more is shown as it is;
# - SYNOPSIS lines are one usage each, EXAMPLES lines are kept as they are.
set -eu
program=$1
output=$2

help=$("$program" --help)
version=$("$program" --version)
name=${version%% *}
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
else
  date=$(date -u +%Y-%m-%d)
fi

printf '%s\n' "$help" | awk -v name="$name" -v version="$version" -v date="$date" '
# Roff takes a backslash, a leading dot and some ASCII marks as its own: the page must show
# the characters a user types, so an apostrophe stays an apostrophe and -- stays two minus
# signs that a reader can copy.
function esc(s,    out, i, c, before, after, option) {
  out = ""; option = 0
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    before = i > 1 ? substr(s, i - 1, 1) : ""; after = substr(s, i + 1, 1)
    if (c == "-" && before !~ /[A-Za-z0-9-]/) option = 1  # a word that is an option
    else if (c !~ /[A-Za-z0-9-]/) option = 0
    if (c == "\\") c = "\\e"
    else if (c == "\047") c = "\\(aq"
    else if (c == "`") c = "\\(ga"
    else if (c == "^") c = "\\(ha"
    else if (c == "~") c = "\\(ti"
    else if (c == "-" && (option || before !~ /[A-Za-z]/ || after !~ /[A-Za-z]/)) c = "\\-"
    out = out c
  }
  return out
}

# One word of a usage or an item tag: options in bold, placeholders in italics, the
# brackets and commas around them in roman.
function word(w, first,    lead, trail, core, eq) {
  lead = w; sub(/[^[(|]*$/, "", lead)
  core = substr(w, length(lead) + 1)
  trail = core; sub(/^[^])|,.]*/, "", trail)
  if (trail ~ /^\.\.\./ && core !~ /^[A-Z]/) trail = ""  # "PATH..." keeps its dots outside
  core = substr(core, 1, length(core) - length(trail))
  if (core == "") return esc(w)
  if (first || core ~ /^-/) {
    eq = index(core, "=")
    if (eq > 0)
      return esc(lead) "\\fB" esc(substr(core, 1, eq)) "\\fI" esc(substr(core, eq + 1)) "\\fR" esc(trail)
    return esc(lead) "\\fB" esc(core) "\\fR" esc(trail)
  }
  if (core ~ /^[A-Z][A-Z_]*$/) return esc(lead) "\\fI" esc(core) "\\fR" esc(trail)
  return esc(w)
}

function words(s, first_bold,    n, parts, i, out) {
  n = split(s, parts, " ")
  out = ""
  for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") word(parts[i], first_bold && i == 1)
  return out
}

# Running text is gathered into one paragraph and written out, broken at blanks into lines
# of at most 80 bytes, before the next macro.
function text(s) {
  sub(/^ +/, "", s)
  pending = pending (pending == "" ? "" : " ") esc(s)
}

function flush() {
  if (pending != "") emit(pending)
  pending = ""
}

function macro(m) {
  flush()
  print m
}

function emit(s,    cut) {
  while (length(s) > 80) {
    cut = 81
    while (cut > 1 && substr(s, cut, 1) != " ") cut--
    if (cut == 1) break
    put_line(substr(s, 1, cut - 1))
    s = substr(s, cut + 1)
  }
  put_line(s)
}

function put_line(s) {
  if (s ~ /^\./) s = "\\&" s
  print s
}

function indent(s) { match(s, /^ */); return RLENGTH }

BEGIN {
  print ".\\\" Generated from the output of \"" name " --help\"; edit the help text, not this file."
  printf ".TH %s 1 %s \"%s\" \"User Commands\"\n", toupper(name), date, version
  print ".nh"  # an option or a path broken at a hyphen could not be copied from the page
  section = ""; started = 0; paragraph = 0; in_item = 0; pending = ""
}

/^[A-Z][A-Z0-9 ]*[A-Z0-9]$/ || /^[A-Z]$/ {
  if (section == "EXAMPLES" && started) { print ".fi"; print ".RE" }
  section = $0
  macro(section ~ / / ? ".SH \"" section "\"" : ".SH " section)
  started = 0; paragraph = 0; in_item = 0
  next
}

/^[ \t]*$/ { paragraph = 1; in_item = 0; next }

section == "" { next }

section == "EXAMPLES" {
  if (!started) { print ".RS 4"; print ".nf"; started = 1 }
  else if (paragraph) print ".sp"
  paragraph = 0
  example = $0; sub(/^    /, "", example)
  put_line(esc(example))
  next
}

section == "SYNOPSIS" {
  if (started) macro(".br")
  usage = $0; sub(/^ +/, "", usage)
  emit(words(usage, 1))
  started = 1; paragraph = 0
  next
}

# A point of a list: "- " at the first indent, its text going on two columns further in.
/^    - / {
  macro(".IP \\(bu 2")
  text(substr($0, 7))
  started = 1; paragraph = 0; in_item = 1
  next
}

# A tagged item: an option or an exit status at the first indent.
/^    -[^ ]/ || /^    [0-9]+  / {
  item = substr($0, 5)
  gap = match(item, /  +/)
  tag = gap ? substr(item, 1, RSTART - 1) : item
  rest = gap ? substr(item, RSTART + RLENGTH) : ""
  # A long option may leave one blank before its text: the tag is then its options and
  # the names of their values in capitals, and the text starts at the first other word.
  if (item ~ /^-/) {
    n = split(tag, parts, " ")
    for (i = 1; i <= n && parts[i] ~ /^(-|\[|[A-Z][A-Z_]*(\.\.\.)?\]?,?$)/; i++) ;
    if (i <= n) {
      tag = parts[1]
      for (j = 2; j < i; j++) tag = tag " " parts[j]
      head = parts[i]
      for (j = i + 1; j <= n; j++) head = head " " parts[j]
      rest = rest == "" ? head : head "  " rest
    }
  }
  macro(".TP")
  emit(words(tag, 0))
  if (rest != "") text(rest)
  started = 1; paragraph = 0; in_item = 1
  next
}

in_item && indent($0) > 4 { text($0); next }

# A line set deeper into running text is shown as it is: a message, a command.
indent($0) >= 8 {
  macro(".RS 4")
  print ".nf"
  shown = $0; sub(/^ +/, "", shown)
  put_line(esc(shown))
  print ".fi"
  print ".RE"
  started = 1
  next
}

{
  if (started && (paragraph || in_item)) macro(".PP")
  text($0)
  started = 1; paragraph = 0; in_item = 0
}

END {
  flush()
  if (section == "EXAMPLES" && started) { print ".fi"; print ".RE" }
}
' > "$output.tmp"
mv "$output.tmp" "$output"
