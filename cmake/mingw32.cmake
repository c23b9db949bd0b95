# 32-bit Windows.
set(MINGW_TARGET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
# Doubles in SSE registers, as on x86-64, so that every double is rounded
# where the code stores it; long double stays the x87 extended format.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
