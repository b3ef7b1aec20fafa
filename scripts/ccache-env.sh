# Sourced by the build scripts (and by hand before a bare `cmake --build`):
# the compiler cache settings that let every checkout share one cache.
# $1: the project root of the checkout being built.
export QT_HASH_SEED=0   # repc output is reproducible only with a fixed seed
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$1"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# The working folder is left out of the hash (debug info then names the folder
# that compiled first), and so are Qt Test's per-folder macros, which the
# build undefines again.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_IGNOREOPTIONS="${CCACHE_IGNOREOPTIONS:--DQT_TESTCASE_SOURCEDIR=* -DQT_TESTCASE_BUILDDIR=*}"
