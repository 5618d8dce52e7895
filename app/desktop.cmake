# The desktop program. Its platform-free half is part of gas_app (start-up, page files, shell
# operations, self-updater); the window is platform/gtk, the only code that sees GTK or
# WebKit. The product executable `calvetrum-gas` joins the two with the page files.

pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(CURL REQUIRED)
target_sources(gas_app PRIVATE
  src/lib.cpp src/desktop/config.cpp src/desktop/desktop.cpp src/desktop/page_files.cpp
  src/desktop/shell_ops.cpp src/desktop/startup.cpp
  src/updater/minisign.cpp src/updater/updater.cpp src/updater/version.cpp)
target_link_libraries(gas_app PUBLIC PkgConfig::BROTLI_DEC PkgConfig::SODIUM CURL::libcurl)

# Built-in settings of the self-updater. The key is the Base64 of the signing tool's public
# key file; builds for release set the maker's own key.
set(GAS_UPDATER_ENDPOINT "https://updates.calvetrum.ru/api/gas/updates/latest.json"
    CACHE STRING "HTTPS address of the update manifest")
set(GAS_UPDATER_PUBLIC_KEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTEyMEVDNEJFQUYyNjdERQpSV1RlWi9McVMrd2dvVUhJTUIrTEJsQVN0cU8raE1HbWdzU2JRbCtKNUkvby9WUHpoZVErRkdBago="
    CACHE STRING "Base64 of the minisign public key file that update packages are signed with")
# Debug builds only: load the page from a development server (e.g. http://localhost:5183).
set(GAS_DEV_SERVER "" CACHE STRING "Debug builds only: origin of a page development server")
set_property(SOURCE src/desktop/config.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  GAS_UPDATER_ENDPOINT="${GAS_UPDATER_ENDPOINT}" GAS_UPDATER_PUBLIC_KEY="${GAS_UPDATER_PUBLIC_KEY}")
set_property(SOURCE src/lib.cpp APPEND PROPERTY COMPILE_DEFINITIONS GAS_DEV_SERVER="${GAS_DEV_SERVER}")

# ---- page files ----------------------------------------------------------------------------
add_executable(embed_pages tools/embed_pages.cpp)
target_link_libraries(embed_pages PRIVATE PkgConfig::BROTLI_ENC)
gas_warnings(embed_pages)

# gas_page_set(TARGET FUNCTION ROOT): an object library defining gas_app::pages::FUNCTION()
# with every file below ROOT.
function(gas_page_set target function root)
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS ${root}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND embed_pages ${out} ${function} ${root}
    DEPENDS embed_pages ${page_files}
    COMMENT "Compressing the page files of ${root}")
  add_library(${target} OBJECT ${out})
  target_link_libraries(${target} PRIVATE gas_app)
endfunction()

# The built front end when there is one, else our placeholder page.
set(GAS_UI_DIST ${PROJECT_SOURCE_DIR}/ui/dist CACHE PATH "The built front end embedded in the program")
if(EXISTS ${GAS_UI_DIST}/index.html)
  set(product_pages_root ${GAS_UI_DIST})
else()
  set(product_pages_root ${CMAKE_CURRENT_SOURCE_DIR}/pages/placeholder)
endif()
message(STATUS "Page files of the program: ${product_pages_root}")
gas_page_set(gas_pages_product product_pages ${product_pages_root})

add_subdirectory(platform/gtk)

# The resources read at run time from the executable's folder: the shipped texts and, when the
# build makes it, the overview map in "maps".
function(gas_copy_resources target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${CMAKE_CURRENT_SOURCE_DIR}/resources/EULA-ru.txt ${CMAKE_CURRENT_SOURCE_DIR}/resources/THIRD-PARTY.md
      $<TARGET_FILE_DIR:${target}>)
  if(TARGET overview_map)
    add_dependencies(${target} overview_map)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/maps
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/resources/maps/overview.pmtiles
        $<TARGET_FILE_DIR:${target}>/maps/)
  endif()
endfunction()

add_executable(calvetrum-gas src/main.cpp)
target_link_libraries(calvetrum-gas PRIVATE gas_desktop_gtk gas_pages_product gas_app)
gas_warnings(calvetrum-gas)
gas_copy_resources(calvetrum-gas)

if(GAS_BUILD_TESTS)
  # Test-only: the same start-up with a test page that drives the real window.
  gas_page_set(gas_pages_selftest selftest_pages ${CMAKE_CURRENT_SOURCE_DIR}/pages/selftest)
  gas_page_set(gas_pages_placeholder placeholder_pages ${CMAKE_CURRENT_SOURCE_DIR}/pages/placeholder)
  add_executable(gas_selftest tools/gas_selftest.cpp)
  target_link_libraries(gas_selftest PRIVATE
    gas_desktop_gtk gas_pages_selftest gas_pages_placeholder gas_pages_product gas_app PkgConfig::BROTLI_ENC)
  gas_warnings(gas_selftest)
  gas_copy_resources(gas_selftest)
endif()

if(TARGET gas_app_tests)
  target_sources(gas_app_tests PRIVATE
    tests/desktop/desktop_test.cpp tests/desktop/page_files_test.cpp tests/desktop/shell_ops_test.cpp
    tests/desktop/startup_test.cpp tests/updater/updater_test.cpp)
  # The page-file tests compare the program's table with the files it was made from.
  target_link_libraries(gas_app_tests PRIVATE gas_pages_product PkgConfig::BROTLI_ENC)
  target_compile_definitions(gas_app_tests PRIVATE GAS_PAGES_ROOT="${product_pages_root}")
endif()
