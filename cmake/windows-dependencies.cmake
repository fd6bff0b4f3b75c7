# The libraries of the Windows build (configured with --toolchain cmake/mingw-w64.cmake). libcurl
# and libyaml are the static builds in the prefix that scripts/build-windows-deps fills; fmt and
# nlohmann-json are header-only. The services that OpenSSL and libidn2 give the Linux build
# (SHA-256, wiping memory, international host names) come from Windows itself, so the targets
# of those names stand for the system libraries that provide them here.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
link_libraries(bcrypt advapi32 shell32 normaliz ws2_32 crypt32 secur32 wldap32 iphlpapi)

find_package(Threads REQUIRED)
find_package(CURL REQUIRED CONFIG)
find_package(yaml REQUIRED CONFIG)
find_path(TOLV_HEADER_ONLY_INCLUDE_DIR nlohmann/json.hpp REQUIRED)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${TOLV_HEADER_ONLY_INCLUDE_DIR})
add_library(tolv-fmt INTERFACE)
target_include_directories(tolv-fmt INTERFACE ${TOLV_HEADER_ONLY_INCLUDE_DIR})
target_compile_definitions(tolv-fmt INTERFACE FMT_HEADER_ONLY)

add_library(PkgConfig::YAML INTERFACE IMPORTED)
target_link_libraries(PkgConfig::YAML INTERFACE yaml)
target_compile_definitions(PkgConfig::YAML INTERFACE YAML_DECLARE_STATIC)
# The fake server of the tests: cpp-httplib in its single-header form.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${TOLV_HEADER_ONLY_INCLUDE_DIR})
add_library(PkgConfig::IDN2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::IDN2 INTERFACE normaliz)
add_library(OpenSSL::Crypto INTERFACE IMPORTED)
target_link_libraries(OpenSSL::Crypto INTERFACE bcrypt)

# Each library keeps the sources of its own platform: the *_posix.cpp and *_openssl.cpp files
# are the Linux forms of what *_windows.cpp does here.
function(tolv_platform_sources list_name)
  list(FILTER ${list_name} EXCLUDE REGEX "_(posix|openssl)\\.cpp$")
  set(${list_name} ${${list_name}} PARENT_SCOPE)
endfunction()
