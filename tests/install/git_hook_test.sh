# The plain git pre-commit hook in a throwaway repository: a commit whose staged sources hold
# comments is refused with each such file named; a clean one goes through.
# usage: git_hook_test.sh PROGRAM HOOK
source "$(dirname "$0")/test_support.sh"
program=$(realpath "$1")
hook=$(realpath "$2")
need git
make_scratch
mkdir "$scratch/bin"
ln -s "$program" "$scratch/bin/cutcomments"
export PATH="$scratch/bin:$PATH" HOME=$scratch GIT_CONFIG_NOSYSTEM=1
repo=$scratch/repo
git init -q "$repo"
cd "$repo"
git config user.name tester
git config user.email tester@example.invalid
cp "$hook" .git/hooks/pre-commit

# commit_refused MESSAGE: the commit fails, HEAD stays, the hook's output is in $out.
commit_refused() {
  local head_before
  head_before=$(git rev-parse -q --verify HEAD || true)
  if out=$(git commit -q -m "$1" 2>&1); then fail "commit '$1' went through"; fi
  [ "$(git rev-parse -q --verify HEAD || true)" = "$head_before" ] || fail "HEAD moved on '$1'"
}
commit_passes() {
  out=$(git commit -q -m "$1" 2>&1) || fail "commit '$1' refused: $out"
}

printf 'print "it'"'"'s kept"\n' > clean.bas
printf "x = 1 ' a comment\n" > notes.txt  # not a source of the host's language
git add clean.bas notes.txt
commit_passes "clean sources"

printf "a = 1 ' note\n" > dirty.bas
mkdir 'sub dir'
printf "/' block '/ b = 2\n" > 'sub dir/decl.bi'
printf "REM x ' shout\n" > LOUD.BAS
git add dirty.bas 'sub dir/decl.bi' LOUD.BAS
commit_refused "sources with comments"
grep -q '^dirty.bas: ' <<<"$out" || fail "dirty.bas not named: $out"
grep -q '^LOUD.BAS: ' <<<"$out" || fail "LOUD.BAS not named: $out"
grep -q '^sub dir/decl.bi: ' <<<"$out" || fail "sub dir/decl.bi not named: $out"
grep -q 'clean.bas' <<<"$out" && fail "clean.bas named: $out"

# What counts is what is staged, not what the working tree holds.
printf "a = 1\n" > dirty.bas
printf "b = 2\n" > 'sub dir/decl.bi'
printf "x = 0\n" > LOUD.BAS
git add dirty.bas 'sub dir/decl.bi' LOUD.BAS
printf "a = 1 ' added after staging\n" > dirty.bas
commit_passes "staged clean, working tree not"

printf "c = 3 ' staged\n" > clean.bas
git add clean.bas
printf "c = 3\n" > clean.bas
commit_refused "staged comment, working tree clean"
grep -q '^clean.bas: ' <<<"$out" || fail "clean.bas not named: $out"
git checkout -q -- clean.bas 2>/dev/null || true
git reset -q

# Nothing of the host's language staged: the hook has nothing to check.
printf 'y\n' >> notes.txt
git add notes.txt
commit_passes "no sources staged"
echo "git hook: ok"
