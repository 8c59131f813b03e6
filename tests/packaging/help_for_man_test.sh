#!/bin/sh
# packaging/man/help-for-man: each case is a --help text and what help2man
# must be given for it. Run by CTest; prints the difference on failure.
set -eu
filter="$(dirname "$0")/../../packaging/man/help-for-man"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME: the --help text is in $work/in, the expected text in $work/want.
check() {
  printf '#!/bin/sh\ncat "%s"\n' "$work/in" >"$work/program"
  chmod +x "$work/program"
  if "$filter" "$work/program" --help >"$work/got" && cmp -s "$work/want" "$work/got"; then
    echo "ok    $1"
  else
    echo "FAIL  $1"
    diff -u "$work/want" "$work/got" || true
    failures=$((failures + 1))
  fi
}

cat >"$work/in" <<'IN'
usage: prog [--a] [--b]
            [--c]
       prog --view [M]
            [--d]

Text.
IN
cat >"$work/want" <<'WANT'
Usage: prog [--a] [--b] [--c]
  or:  prog --view [M] [--d]

Text.
WANT
check "a wrapped usage on one line, a second form after or:"

cat >"$work/in" <<'IN'
usage: prog DIR
  --long FILE  text
  --x          text

Keys:
  any key         one thing
  Alt+Enter, F11  another
Shift alone is not a key.

More keys:
  Left, Right    turn
  Alt+Enter, F11 full screen
    deeper line  kept as it is
  Pause          hold
IN
cat >"$work/want" <<'WANT'
Usage: prog DIR
  --long FILE  text
  --x          text

*Keys*
  any key         one thing
  Alt+Enter, F11  another
Shift alone is not a key.

More keys:
  Left, Right    turn
  Alt+Enter, F11
                    full screen
                    deeper line  kept as it is
  Pause          hold
WANT
check "Keys: as a section; a tag that fills its column has its text below"

cat >"$work/in" <<'IN'
usage: prog IN OUT

Exit status:
  0    done
  2    bad command line

Exit status: 0 written; 1 not written;
2 bad command line.

Example: prog a b && prog c
IN
cat >"$work/want" <<'WANT'
Usage: prog IN OUT

*Exit status*
  0    done
  2    bad command line

*Exit status*
0 written; 1 not written;
2 bad command line.

Examples:
  $ prog a b && prog c
WANT
check "exit statuses as a section, as a table or a sentence; a one-line example"

cat >"$work/in" <<'IN'
usage: prog [--a]

  --scale N      text
  --video-format FORMAT
                 its text,
                 two lines
  --aspect-correct
                 more text
  --last
IN
cat >"$work/want" <<'WANT'
Usage: prog [--a]

  --scale N      text
  --video-format FORMAT
                    its text,
                    two lines
  --aspect-correct
                    more text
  --last
WANT
check "an option alone on its line: its text moved to column 20"

cat >"$work/in" <<'IN'
usage: prog

  --data DIR     text
  --still P,A[,D] one frame, a tag
                 one past its column,
                 three lines
  --depth        text
IN
cat >"$work/want" <<'WANT'
Usage: prog

  --data DIR     text
  --still P,A[,D]
                    one frame, a tag
                    one past its column,
                    three lines
  --depth        text
WANT
check "a tag past its column by one: its text below, with the lines that follow"

# A program that fails gives no page.
printf '#!/bin/sh\necho "usage: prog"\nexit 1\n' >"$work/program"
if "$filter" "$work/program" --help >/dev/null 2>&1; then
  echo "FAIL  a failing program fails the filter"
  failures=$((failures + 1))
else
  echo "ok    a failing program fails the filter"
fi

[ "$failures" -eq 0 ]
