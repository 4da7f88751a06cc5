#!/bin/sh
# moc for the tests, on the project's own include folders only. A slot
# under an #ifdef of a macro from one of the project's headers is seen only
# when moc reads that header. Given Qt's and the system's folders as well,
# moc follows every #include through all of Qt to write its dependency list,
# over three seconds a test against a tenth of a second without; those
# headers hold nothing a test's own class needs.
# Arguments: moc, the source folder, the build folder, then moc's own.
moc="$1"
source_dir="$2"
build_dir="$3"
shift 3
for arg in "$@"; do
  case "$arg" in
  -I"$source_dir" | -I"$source_dir"/* | -I"$build_dir" | -I"$build_dir"/*) set -- "$@" "$arg" ;;
  -I*) ;;
  *) set -- "$@" "$arg" ;;
  esac
  shift
done
exec "$moc" "$@"
