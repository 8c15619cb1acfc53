#!/bin/sh
# shellcheck shell=sh disable=SC2034,SC2154 # variables shared with the adapters
# Shared part of the bundled adapters. Each adapter sets adapter (its name) and fold
# (yes when member names are to be lower-cased, as its tool writes them) and reads this
# file with "."; it reads the command line in "$@" and leaves:
#   mode     x (extract with the stored paths) or e (extract ignoring them)
#   archive  the archive, an existing plain file
#   "$@"     the member names to extract, none for all
# Nothing of the command line is ever evaluated: every word is plain text.
# Run on its own, it only reports a missing archive.

: "${adapter:=common.sh}" "${fold:=no}"
IFS=' 	
'
# Nothing an adapter runs may wait for an answer.
exec </dev/null

die() {
  printf '%s: %s\n' "$adapter" "$1" >&2
  exit 1
}

# True for a DOS-style switch (/X, /m1): a slash and a word without a further slash,
# which is not the host path of an existing file (/B0000012.LZH may be one).
dos_switch() {
  case $1 in
    /*/*) return 1 ;;
    /*) [ ! -e "$1" ] ;;
    *) return 1 ;;
  esac
}

mode=x
archive=
found=no
# Every word is taken off the front once; the member names are put back at the end.
words=$#
while [ "$words" -gt 0 ]; do
  word=$1
  shift
  words=$((words - 1))
  if [ "$found" = no ]; then
    case $word in
      '') ;;
      [xX] | [-/][xX]) mode=x ;;
      [eE] | [-/][eE]) mode=e ;;
      [a-zA-Z]) die "unsupported command: $word" ;;
      -*) ;;
      *)
        if ! dos_switch "$word"; then
          archive=$word
          found=yes
        fi
        ;;
    esac
  else
    case $word in
      '' | -*) ;;
      *)
        if ! dos_switch "$word"; then
          if [ "$fold" = yes ]; then
            # ASCII letters only: the bytes of other characters stay as they are.
            # shellcheck disable=SC2018,SC2019
            word=$(printf '%s' "$word" | LC_ALL=C tr 'A-Z' 'a-z')
          fi
          set -- "$@" "$word"
        fi
        ;;
    esac
  fi
done

[ "$found" = yes ] || die "no archive given"
[ -f "$archive" ] || die "$archive: no such archive"

# True when $1 is a whole LZH archive (LHarc, LArc, LHA): the member headers follow one
# another from the start of the file to the end mark, a zero byte, and no member runs
# past the end of the file. lhasa stops without complaint at a header that is cut
# short, so a truncated archive would otherwise pass for a good one.
lzh_whole() {
  size=$(wc -c <"$1") || return 1
  size=$((size + 0))
  offset=0
  while [ "$offset" -lt "$size" ]; do
    header=$(od -An -v -tu1 -j "$offset" -N 21 -- "$1") || return 1
    # shellcheck disable=SC2086 # the bytes are split into positional parameters
    set -- "$1" $header
    # Byte k of the header is now ${k+2}.
    [ "$2" -eq 0 ] && return 0
    [ "$#" -eq 22 ] || return 1
    [ "$4" -eq 45 ] && [ "$8" -eq 45 ] || return 1
    packed=$(($9 + ${10} * 256 + ${11} * 65536 + ${12} * 16777216))
    case ${22} in
      0 | 1) offset=$((offset + $2 + 2 + packed)) ;;
      2) offset=$((offset + $2 + $3 * 256 + packed)) ;;
      *) return 0 ;;
    esac
  done
  return 1
}

# A symbolic link in the folder the archive goes into would let a member's write land
# wherever it points, out of the restore drive. DOS archives hold no links and DOS
# folders none either, so such a folder is refused.
[ -z "$(find . -type l -print 2>/dev/null | head -n 1)" ] ||
  die "the folder to extract into holds a symbolic link"

# True when the listing on standard input names a symbolic link member (a permission
# field beginning with "l"), which a DOS archive never holds and which could lead later
# writes out of the restore drive.
lists_link() {
  grep -q '^l[r-][w-][xsStT-]'
}
