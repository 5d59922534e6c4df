# Finds the Debian 12 packages the shell builds on. The package names are in packages.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(nlohmann_json 3.11 CONFIG REQUIRED)  # nlohmann_json::nlohmann_json
find_package(SQLite3 REQUIRED)                    # SQLite::SQLite3 (CMake module)
find_package(fmt CONFIG REQUIRED)                 # fmt::fmt
find_package(spdlog CONFIG REQUIRED)              # spdlog::spdlog, built against the external fmt
find_package(CLI11 CONFIG REQUIRED)               # CLI11::CLI11, header only: include it in one file

if(PUSHER_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)             # GTest::gtest GTest::gmock GTest::gtest_main
  include(GoogleTest)
endif()
if(PUSHER_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)         # benchmark::benchmark
endif()

find_package(CURL REQUIRED)                                      # CURL::libcurl (CMake module)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)        # not find_package(libzip): it needs zipcmp
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)  # keeps its OPENSSL/ZLIB/BROTLI defines
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)         # PkgConfig::NETTLE (DES-CBC for CryptUtil)

# LuaJIT and the Lua C modules the scripts load. The modules are linked as files: their
# lua5.1-*.pc files would add -llua5.1 and /usr/include/lua5.1 (the other Lua 5.1) beside LuaJIT,
# and with --as-needed the binary would end up bound to the wrong machine.
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)        # PkgConfig::LUAJIT
foreach(mod lpeg socket cjson)
  find_library(LUAMOD_${mod} NAMES lua5.1-${mod} REQUIRED)
endforeach()
add_library(dep_lua INTERFACE)
target_link_libraries(dep_lua INTERFACE PkgConfig::LUAJIT ${LUAMOD_lpeg} ${LUAMOD_socket} ${LUAMOD_cjson})
find_package(Protobuf REQUIRED)                                  # protobuf::libprotobuf (CMake module)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)        # PkgConfig::BULLET (single precision; see deps gotcha 7)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)              # PkgConfig::STB: prebuilt libstb, no *_IMPLEMENTATION
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)      # PkgConfig::SNDFILE (WAV and Ogg Vorbis)

# Drawing, sound and windows: SDL2 (window, events, audio output, clipboard), OpenGL 3.3 core
# through libepoxy (works under GLX and under SDL's EGL offscreen driver), FreeType for text and
# tinygltf for meshes in asset bundles.
find_package(SDL2 CONFIG REQUIRED)                               # SDL2::SDL2
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)          # PkgConfig::EPOXY
find_package(Freetype REQUIRED)                                  # Freetype::Freetype
find_package(TinyGLTF CONFIG REQUIRED)                           # TinyGLTF::TinyGLTF
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)           # PkgConfig::PNG (screenshots)

# The game socket's client runs on standalone Asio (header only, no CMake config).
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(dep_asio INTERFACE)
target_include_directories(dep_asio INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(dep_asio INTERFACE ASIO_STANDALONE)
target_link_libraries(dep_asio INTERFACE Threads::Threads)
# Asio's headers use std::atomic_thread_fence, which g++ warns about under ThreadSanitizer
# (-Wtsan); the warning is about the sanitizer's model, not our code, and would stop a
# -Werror build of the tsan preset.
target_compile_options(dep_asio INTERFACE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-tsan>)

# Desktop notifications over D-Bus, and line editing for the console client.
pkg_check_modules(NOTIFY REQUIRED IMPORTED_TARGET libnotify)     # PkgConfig::NOTIFY
pkg_check_modules(LIBEDIT REQUIRED IMPORTED_TARGET libedit)      # PkgConfig::LIBEDIT
