# The engine is reached from outside its folder through its public face alone: nothing under
# tools/, bench/, fuzz/ or src/ but the engine includes another of its headers, and the
# engine itself never names the module's map, which is the frame's.
# usage: public_face_test.sh SOURCE_DIR
set -u
root=$1
engine=src/plugins/plug_cut_comments/engine
cd "$root" || exit 1
status=0
inside=$(grep -rnE '#include "plugins/plug_cut_comments/engine/' tools bench fuzz src |
  grep -vE "^$engine/" | grep -vE 'engine/(engine|engine_testing)\.h"')
if [ -n "$inside" ]; then
  echo "engine internals included from outside the engine:"
  echo "$inside"
  status=1
fi
named=$(grep -rn IARRAYINDEXQUOTES "$engine")
if [ -n "$named" ]; then
  echo "the engine names the module's map:"
  echo "$named"
  status=1
fi
exit $status
