# Reads config/app.json, checks what must parse (the version and the
# development-server address, the site host and the updater key when given)
# and writes the header of constants that the host compiles in.
#
# qv_read_app_config(json_file): sets QV_VERSION, QV_IDENTIFIER and the other
# QV_APP_* variables in the caller's scope; fails the configure step on a bad value.
# qv_write_app_config_header(out_file): writes the header from those variables.

# A C++ string literal holding `value`.
function(qv_cxx_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Fails unless `version` is a semantic version MAJOR.MINOR.PATCH with an
# optional pre-release and build part (semver.org 2.0.0).
function(qv_check_semver version)
  set(num "(0|[1-9][0-9]*)")
  set(ident "(0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)")
  set(pre "(-${ident}(\\.${ident})*)?")
  set(build "(\\+[0-9A-Za-z-]+(\\.[0-9A-Za-z-]+)*)?")
  if(NOT version MATCHES "^${num}\\.${num}\\.${num}${pre}${build}$")
    message(FATAL_ERROR "config/app.json: version \"${version}\" is not a semantic version "
                        "(MAJOR.MINOR.PATCH)")
  endif()
endfunction()

# Fails unless `url` parses as scheme://host[:port][/path] with a port of 1 to 65535.
function(qv_check_url what url)
  if(NOT url MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:([0-9]+))?(/[^ \t\r\n]*)?$")
    message(FATAL_ERROR "config/app.json: ${what} \"${url}\" is not a valid address")
  endif()
  if(CMAKE_MATCH_4 AND (CMAKE_MATCH_4 GREATER 65535 OR CMAKE_MATCH_4 LESS 1))
    message(FATAL_ERROR "config/app.json: ${what} \"${url}\" has a port out of range")
  endif()
endfunction()

macro(qv_app_json_get var)
  string(JSON ${var} ERROR_VARIABLE _qv_json_error GET "${_qv_app_json}" ${ARGN})
  if(_qv_json_error)
    message(FATAL_ERROR "config/app.json: ${_qv_json_error}")
  endif()
endmacro()

macro(qv_read_app_config json_file)
  file(READ "${json_file}" _qv_app_json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json_file}")
  qv_app_json_get(QV_APP_NAME name)
  qv_app_json_get(QV_IDENTIFIER identifier)
  qv_app_json_get(QV_APP_FORMER_IDENTIFIER formerIdentifier)
  qv_app_json_get(QV_VERSION version)
  qv_app_json_get(QV_APP_IMPORTER_VERSION importerVersion)
  qv_app_json_get(QV_APP_PROTOCOL_VERSION protocolVersion)
  qv_app_json_get(QV_APP_SCHEMA_VERSION schemaVersion)
  qv_app_json_get(QV_APP_WINDOW_LABEL window label)
  qv_app_json_get(QV_APP_WINDOW_PAGE window page)
  qv_app_json_get(QV_APP_WINDOW_TITLE window title)
  qv_app_json_get(QV_APP_WINDOW_WIDTH window width)
  qv_app_json_get(QV_APP_WINDOW_HEIGHT window height)
  qv_app_json_get(QV_APP_WINDOW_MIN_WIDTH window minWidth)
  qv_app_json_get(QV_APP_WINDOW_MIN_HEIGHT window minHeight)
  qv_app_json_get(QV_APP_POLICY policy)
  qv_app_json_get(_qv_site_host siteHost)
  qv_app_json_get(_qv_updater_pubkey updaterPubkey)
  qv_app_json_get(QV_APP_FRONTEND_DIST build frontendDist)
  qv_app_json_get(QV_APP_DEV_URL build devUrl)
  qv_app_json_get(QV_APP_PACKAGE_NAME package name)
  qv_app_json_get(QV_APP_PACKAGE_AUTHORS package authors)
  qv_app_json_get(QV_APP_PACKAGE_DESCRIPTION package description)

  # The site host and the updater key are build settings; the file holds their defaults.
  if(CMAKE_SCRIPT_MODE_FILE)
    set(QV_SITE_HOST "${_qv_site_host}")
    set(QV_UPDATER_PUBKEY "${_qv_updater_pubkey}")
  else()
    set(QV_SITE_HOST "${_qv_site_host}" CACHE STRING
        "Host name of the maker's site (update feed, update manifest, problem report); empty: none")
    set(QV_UPDATER_PUBKEY "${_qv_updater_pubkey}" CACHE STRING
        "Base64 of the minisign public-key file that verifies update archives; empty: none")
  endif()

  qv_check_semver("${QV_VERSION}")
  qv_check_url("development-server address" "${QV_APP_DEV_URL}")
  if(NOT QV_SITE_HOST STREQUAL "" AND NOT QV_SITE_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*(:[0-9]+)?$")
    message(FATAL_ERROR "QV_SITE_HOST \"${QV_SITE_HOST}\" is not a host name")
  endif()
  if(NOT QV_UPDATER_PUBKEY STREQUAL "")
    string(LENGTH "${QV_UPDATER_PUBKEY}" _qv_key_length)
    if(NOT _qv_key_length EQUAL 152 OR NOT QV_UPDATER_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
      message(FATAL_ERROR "QV_UPDATER_PUBKEY must be the 152-character Base64 form of a "
                          "minisign public-key file")
    endif()
  endif()
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" _qv_core "${QV_VERSION}")
  set(QV_VERSION_CORE "${_qv_core}")
  set(QV_APP_VERSION_MAJOR "${CMAKE_MATCH_1}")
  set(QV_APP_VERSION_MINOR "${CMAKE_MATCH_2}")
  set(QV_APP_VERSION_PATCH "${CMAKE_MATCH_3}")
endmacro()

function(qv_write_app_config_header out_file)
  set(site_host "${QV_SITE_HOST}")
  if(site_host STREQUAL "")
    set(feed_url "")
    set(updater_endpoint "")
  else()
    set(feed_url "https://${site_host}/latest.json")
    set(updater_endpoint "https://${site_host}/update.json")
  endif()
  foreach(pair
      "NAME;${QV_APP_NAME}" "IDENTIFIER;${QV_IDENTIFIER}"
      "FORMER_IDENTIFIER;${QV_APP_FORMER_IDENTIFIER}" "VERSION;${QV_VERSION}"
      "IMPORTER_VERSION;${QV_APP_IMPORTER_VERSION}" "WINDOW_LABEL;${QV_APP_WINDOW_LABEL}"
      "WINDOW_PAGE;${QV_APP_WINDOW_PAGE}" "WINDOW_TITLE;${QV_APP_WINDOW_TITLE}"
      "POLICY;${QV_APP_POLICY}" "SITE_HOST;${site_host}" "UPDATER_PUBKEY;${QV_UPDATER_PUBKEY}"
      "FEED_URL;${feed_url}" "UPDATER_ENDPOINT;${updater_endpoint}"
      "FRONTEND_DIST;${QV_APP_FRONTEND_DIST}" "DEV_URL;${QV_APP_DEV_URL}"
      "PACKAGE_NAME;${QV_APP_PACKAGE_NAME}" "PACKAGE_AUTHORS;${QV_APP_PACKAGE_AUTHORS}"
      "PACKAGE_DESCRIPTION;${QV_APP_PACKAGE_DESCRIPTION}")
    # Split at the first ";" only: values (the policy) hold semicolons of their own.
    string(FIND "${pair}" ";" split)
    string(SUBSTRING "${pair}" 0 ${split} key)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${pair}" ${split} -1 value)
    qv_cxx_string(literal "${value}")
    string(APPEND body "inline constexpr std::string_view ${key} = ${literal};\n")
  endforeach()
  foreach(pair
      "VERSION_MAJOR;${QV_APP_VERSION_MAJOR}" "VERSION_MINOR;${QV_APP_VERSION_MINOR}"
      "VERSION_PATCH;${QV_APP_VERSION_PATCH}" "PROTOCOL_VERSION;${QV_APP_PROTOCOL_VERSION}"
      "SCHEMA_VERSION;${QV_APP_SCHEMA_VERSION}" "WINDOW_WIDTH;${QV_APP_WINDOW_WIDTH}"
      "WINDOW_HEIGHT;${QV_APP_WINDOW_HEIGHT}" "WINDOW_MIN_WIDTH;${QV_APP_WINDOW_MIN_WIDTH}"
      "WINDOW_MIN_HEIGHT;${QV_APP_WINDOW_MIN_HEIGHT}")
    list(GET pair 0 key)
    list(GET pair 1 value)
    if(NOT value MATCHES "^[0-9]+$")
      message(FATAL_ERROR "config/app.json: ${key} \"${value}\" is not a whole number")
    endif()
    string(APPEND body "inline constexpr int ${key} = ${value};\n")
  endforeach()
  set(content "// Generated by CMake from config/app.json; do not edit.\n#pragma once\n\n#include <string_view>\n\nnamespace qv::config {\n\n${body}\n}  // namespace qv::config\n")
  # Written only when it changes, so a configure run does not rebuild the host.
  if(EXISTS "${out_file}")
    file(READ "${out_file}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${out_file}" "${content}")
  endif()
endfunction()

# The page build's arguments: its output folder and the build's site host,
# so that the page shows the problem report's button exactly when the host
# has a report address.
function(qv_web_build_arguments out_var out_dir)
  set(${out_var} --out "${out_dir}" --site-host "${QV_SITE_HOST}" PARENT_SCOPE)
endfunction()
