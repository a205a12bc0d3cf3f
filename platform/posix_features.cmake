# Extras of glibc and Linux that the POSIX implementation uses where the
# system has them. Each one found is passed to pfr_platform's sources as
# PFR_HAVE_<NAME>=1; without it the code takes a path of plain POSIX (2008)
# that keeps the same promises. PFR_PORTABLE_ONLY pretends that none is
# there, so that those paths are built and tested on Linux too.
include(CheckCXXSourceCompiles)
include(CheckCXXSymbolExists)

option(PFR_PORTABLE_ONLY "Use none of the glibc and Linux extras: plain POSIX paths only" OFF)

# The compile definitions of the features found; filled below.
set(pfr_posix_features)

# pfr_posix_feature(NAME SYMBOL HEADER...): NAME is there when SYMBOL (a
# function or a macro) is declared by HEADER.
function(pfr_posix_feature name symbol)
  if(PFR_PORTABLE_ONLY)
    return()
  endif()
  check_cxx_symbol_exists(${symbol} "${ARGN}" PFR_HAVE_${name})
  if(PFR_HAVE_${name})
    set(pfr_posix_features ${pfr_posix_features} PFR_HAVE_${name}=1 PARENT_SCOPE)
  endif()
endfunction()

pfr_posix_feature(SPAWN_ADDCLOSEFROM_NP posix_spawn_file_actions_addclosefrom_np spawn.h)
pfr_posix_feature(SPAWN_ADDCHDIR_NP posix_spawn_file_actions_addchdir_np spawn.h)
pfr_posix_feature(SPAWN_SETSID POSIX_SPAWN_SETSID spawn.h)
pfr_posix_feature(PIPE2 pipe2 unistd.h)
pfr_posix_feature(SIGABBREV_NP sigabbrev_np string.h)
pfr_posix_feature(STRERRORDESC_NP strerrordesc_np string.h)
pfr_posix_feature(SIGTIMEDWAIT sigtimedwait signal.h)
pfr_posix_feature(RENAMEAT2 renameat2 stdio.h fcntl.h)
pfr_posix_feature(F_SETPIPE_SZ F_SETPIPE_SZ fcntl.h)
pfr_posix_feature(MADV_HUGEPAGE MADV_HUGEPAGE sys/mman.h)
pfr_posix_feature(MKOSTEMP mkostemp stdlib.h)
pfr_posix_feature(PR_SET_CHILD_SUBREAPER PR_SET_CHILD_SUBREAPER sys/prctl.h)
pfr_posix_feature(STATX_MNT_ID STATX_MNT_ID sys/stat.h)

# /proc/self/exe, and /proc's lists of each thread's children (with every
# process's parent to fall back on), are properties of the running system,
# not of a header: they are taken wherever the target is Linux.
if(CMAKE_SYSTEM_NAME MATCHES "^(Linux|Android)$" AND NOT PFR_PORTABLE_ONLY)
  list(APPEND pfr_posix_features PFR_HAVE_PROC_SELF_EXE=1 PFR_HAVE_PROC_CHILDREN=1)
endif()

target_compile_definitions(pfr_platform PRIVATE ${pfr_posix_features})
list(JOIN pfr_posix_features " " pfr_features_text)
message(STATUS "pfr_platform POSIX extras: ${pfr_features_text}")
