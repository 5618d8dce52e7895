# PT Sans Regular and Bold: the two faces every PDF certificate embeds whole.
#
# They come from a pinned npm package (report/fonts/package-lock.json carries its integrity
# hash), installed with `npm ci` into this build folder when the build is configured. The
# build then checks each file's SHA-256 and compiles it into the PDF writer as a byte array, so
# the program never reads a font file at run time and no font file is ever committed.
#
# Include this file after the gas_report_pdf target exists.

find_package(Freetype REQUIRED)
find_program(GAS_NPM NAMES npm npm.cmd REQUIRED)

set(gas_font_package ${CMAKE_CURRENT_LIST_DIR}/../fonts)
set(gas_font_root ${CMAKE_CURRENT_BINARY_DIR}/fonts)
set(gas_font_dir ${gas_font_root}/node_modules/@expo-google-fonts/pt-sans)
set(GAS_FONT_REGULAR ${gas_font_dir}/400Regular/PTSans_400Regular.ttf)
set(GAS_FONT_BOLD ${gas_font_dir}/700Bold/PTSans_700Bold.ttf)
set(GAS_FONT_LICENCE ${gas_font_dir}/LICENSE_FONT)
set(GAS_FONT_REGULAR_SHA256 23b91352992c21de231c39dd77441f7c5c3f3e684f4a06e31b65c63d33427560)
set(GAS_FONT_BOLD_SHA256 6233f84e139f226690649b3105c077b0f87ec24a23ca4a18ada298c962a06f4f)

# The copies make a change of the package files configure the build again.
configure_file(${gas_font_package}/package.json ${gas_font_root}/package.json COPYONLY)
configure_file(${gas_font_package}/package-lock.json ${gas_font_root}/package-lock.json COPYONLY)

file(SHA256 ${gas_font_root}/package-lock.json gas_font_lock_hash)
set(gas_font_stamp ${gas_font_root}/installed.stamp)
set(gas_font_installed "")
if(EXISTS ${gas_font_stamp})
  file(READ ${gas_font_stamp} gas_font_installed)
endif()
if(NOT gas_font_installed STREQUAL gas_font_lock_hash OR NOT EXISTS ${GAS_FONT_REGULAR}
   OR NOT EXISTS ${GAS_FONT_BOLD})
  # Two configures of one build folder must not install over each other.
  file(LOCK ${gas_font_root}/install.lock GUARD PROCESS TIMEOUT 600)
  message(STATUS "Installing the PT Sans fonts (npm ci)")
  # No package scripts: nothing downloaded is ever run.
  execute_process(
    COMMAND ${GAS_NPM} ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error
    WORKING_DIRECTORY ${gas_font_root}
    RESULT_VARIABLE gas_font_npm_result)
  if(NOT gas_font_npm_result EQUAL 0)
    message(FATAL_ERROR "npm ci of the PT Sans fonts failed (${gas_font_npm_result})")
  endif()
  file(WRITE ${gas_font_stamp} ${gas_font_lock_hash})
  file(LOCK ${gas_font_root}/install.lock RELEASE)
endif()

set(gas_font_source ${CMAKE_CURRENT_BINARY_DIR}/generated/pt_sans_data.cpp)
add_custom_command(
  OUTPUT ${gas_font_source}
  COMMAND ${CMAKE_COMMAND}
          -DREGULAR=${GAS_FONT_REGULAR} -DREGULAR_SHA256=${GAS_FONT_REGULAR_SHA256}
          -DBOLD=${GAS_FONT_BOLD} -DBOLD_SHA256=${GAS_FONT_BOLD_SHA256}
          -DOUT=${gas_font_source}
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_fonts.cmake
  DEPENDS ${GAS_FONT_REGULAR} ${GAS_FONT_BOLD} ${CMAKE_CURRENT_LIST_DIR}/embed_fonts.cmake
  COMMENT "Embedding PT Sans Regular and Bold"
  VERBATIM)
target_sources(gas_report_pdf PRIVATE ${gas_font_source})
target_link_libraries(gas_report_pdf PRIVATE Freetype::Freetype)

# The tests compare the compiled-in bytes with the installed files.
if(TARGET gas_report_tests)
  target_compile_definitions(gas_report_tests PRIVATE GAS_FONT_REGULAR_FILE="${GAS_FONT_REGULAR}"
                                                     GAS_FONT_BOLD_FILE="${GAS_FONT_BOLD}")
endif()
