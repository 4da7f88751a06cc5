#!/bin/sh
# moc for the tests: the test's own class needs nothing from the headers a
# test includes, but given the include path moc follows every #include
# through all of Qt to write its dependency list, over three seconds a test
# against a tenth of a second without. The meta-object code is the same.
moc="$1"
shift
for arg in "$@"; do
  case "$arg" in
  -I*) ;;
  *) set -- "$@" "$arg" ;;
  esac
  shift
done
exec "$moc" "$@"
