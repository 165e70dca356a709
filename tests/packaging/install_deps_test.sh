#!/usr/bin/env bash
# scripts/install-deps against stand-ins for apt-get, id and sudo: what it asks apt for, as
# root, through sudo and with neither, and what it says then. The stand-in apt-get logs every
# call; a simulation (-s) lists the packages named in MISSING (build-dep) or MISSING_EXTRA
# (install), or fails when NO_LISTS is set, as apt does before its first update.
# Run as: install_deps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

tools=$scratch/tools
mkdir "$tools" "$scratch/sudo"
for tool in bash env dirname sed sort paste cat; do ln -s "$(command -v "$tool")" "$tools/$tool"; done
cat >"$tools/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$LOG"
[ "$1" = -s ] || exit 0
[ -z "${NO_LISTS:-}" ] || exit 100
case "$2" in
  build-dep) packages=${MISSING:-} ;;
  install) packages=${MISSING_EXTRA:-} ;;
esac
for package in $packages; do echo "Inst $package (1.0 Debian:12/stable [amd64])"; done
EOF
cat >"$tools/id" <<'EOF'
#!/usr/bin/env bash
echo "$USER_ID"
EOF
cat >"$scratch/sudo/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo:" >>"$LOG"
exec "$@"
EOF
chmod +x "$tools"/* "$scratch/sudo/sudo"

failures=0
# check NAME STATUS EXPECTED_CALLS EXPECTED_STDERR [VARIABLE=VALUE...] -- [ARGUMENT...]
check() {
  local name=$1 status=$2 calls=$3 errors=$4
  shift 4
  local settings=()
  while [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  local log=$scratch/$name.log
  : >"$log"
  local actual=0
  env -i PATH="$tools" LOG="$log" USER_ID=1000 "${settings[@]}" \
    "$source_dir/scripts/install-deps" "$@" >"$scratch/out" 2>"$scratch/err" || actual=$?
  local problems=()
  [ "$actual" -eq "$status" ] || problems+=("exit status $actual, not $status")
  [ "$(cat "$log")" = "$calls" ] || problems+=("apt-get calls:"$'\n'"$(cat "$log")")
  [ "$(cat "$scratch/err")" = "$errors" ] || problems+=("standard error: $(cat "$scratch/err")")
  [ ! -s "$scratch/out" ] || problems+=("standard output: $(cat "$scratch/out")")
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    printf '%s: FAILED\n' "$name"
    printf '  %s\n' "${problems[@]}"
  fi
}

dir=$source_dir/
build_only="build-dep -y --no-install-recommends -P nocheck $dir"
everything="build-dep -y --no-install-recommends $dir"
as_root="run: apt-get update && apt-get install -y --no-install-recommends"

check nothing-missing 0 "apt-get -s $build_only" "" \
  --
check nothing-missing-with-the-tests 0 "apt-get -s $everything" "" \
  -- --tests
check root-installs-what-building-needs 0 "apt-get -s $build_only
apt-get update -qq
apt-get -qq $build_only" "" \
  USER_ID=0 MISSING=cmake --
check root-installs-the-test-libraries-too 0 "apt-get -s $everything
apt-get update -qq
apt-get -qq $everything" "" \
  USER_ID=0 MISSING=libgtest-dev -- --tests
check root-installs-further-packages 0 "apt-get -s $everything
apt-get -s install -y --no-install-recommends valgrind
apt-get update -qq
apt-get -qq $everything
apt-get -qq install -y --no-install-recommends valgrind" "" \
  USER_ID=0 MISSING_EXTRA=valgrind -- --tests valgrind
check a-user-installs-through-sudo 0 "apt-get -s $build_only
sudo:
apt-get update -qq
sudo:
apt-get -qq $build_only" "" \
  PATH="$scratch/sudo:$tools" MISSING=cmake --
check without-sudo-the-command-names-the-packages 1 "apt-get -s $everything
apt-get -s install -y --no-install-recommends clang-14" \
  "install-deps: packages are missing; as root, $as_root clang-14 cmake libgtest-dev" \
  MISSING="libgtest-dev cmake" MISSING_EXTRA="clang-14 cmake" -- --tests clang-14
check without-package-lists-the-command-is-apts-own 1 "apt-get -s $build_only" \
  "install-deps: packages are missing; as root, run: apt-get update && apt-get $build_only && apt-get install -y --no-install-recommends lintian" \
  NO_LISTS=1 -- lintian
check root-updates-the-package-lists-first 0 "apt-get -s $build_only
apt-get update -qq
apt-get -qq $build_only" "" \
  USER_ID=0 NO_LISTS=1 --
check an-unknown-option-is-refused 2 "" "usage: scripts/install-deps [--tests] [PACKAGE...]" \
  -- --test

[ "$failures" -eq 0 ] || exit 1
echo "install-deps: every case passed"
