# Every outside library the project uses, found once here so that modules
# only name the imported targets.
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(Threads REQUIRED)

pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(DUKTAPE REQUIRED IMPORTED_TARGET duktape)

if(VELTO_APP)
  pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg DBus)
  pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst x11)
  # The program's allocator: a frame builds and frees thousands of small
  # elements, which mimalloc serves in about a fifth less time than the C
  # library's. Sanitized builds keep the C library's, which the sanitizers
  # replace with their own.
  if(NOT VELTO_SANITIZE)
    find_package(mimalloc 2 REQUIRED)
  endif()
endif()

if(VELTO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VELTO_BENCH)
  find_package(benchmark REQUIRED)
endif()
