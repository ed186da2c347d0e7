# Sourced by run.sh: the spkrtool readers' target.
build spkrtool_readers_fuzz "$here/spkrtool_readers_fuzz.cc" "$top"/spkrtool/{convert,csv,driver_lists,units}.cc \
  "${common[@]}"
